/*
 * Turns measurement rows into typed cells and cells into CSV lines. cellsOf() fills the caller's
 * cell vector in the order that columnsOf() or seriesColumns() names, so the column lists and the
 * cell indices have to change together. appendCsvLine() then guards texts that would run as
 * formulas, quotes where needed and appends to the caller's string without clearing it.
 * appendSusCsvLine() writes a .SUS line straight from the row, so a change to guarding, quoting or
 * column order belongs in both paths.
 */
#include "susdata/csv.h"

#include "susdata/numbers.h"
#include "susdata/series.h"
#include "susdata/text.h"

namespace susdata {
namespace {

bool needsQuotes(std::string_view text) {
    // A plain loop: find_first_of calls memchr once per character.
    for (char c : text)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

void appendField(std::string_view text, std::string& line) {
    if (!needsQuotes(text)) {
        line.append(text);
        return;
    }
    line += '"';
    // A quote inside a quoted field is doubled: 5" core becomes "5"" core".
    for (char c : text) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// A decimal number as a spreadsheet reads one: sign, digits with at most
// one point, an exponent.
bool numberText(std::string_view t) {
    // The position i only moves forward, and the text is a number only if the scan ends exactly at
    // its end: -1.5e3 passes, while -1-2 stops at the second minus and fails.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t n = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        n += digits();
    }
    // One digit on either side of the point is enough: +.5 and -5. pass, a lone sign or point does
    // not.
    if (n == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

void setNumber(Cell& c, float x) {
    c.type = Cell::Type::number;
    c.number = x;
    c.text = decimalText(x);
}

void setNumber(Cell& c, const std::optional<float>& x) {
    if (x) {
        setNumber(c, *x);
    } else {
        // The number member keeps its old value here, so readers must look at the type first.
        c.type = Cell::Type::empty;
        c.text.clear();
    }
}

}  // namespace

void setText(Cell& c, std::string_view text) {
    c.type = Cell::Type::text;
    assignCellText(c.text, text);
}

bool runsAsFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=': case '+': case '-': case '@': case '\t': case '\r': return !numberText(text);
        default: return false;
    }
}

const std::vector<std::string>& columnsOf(Kind kind) {
    static const std::vector<std::string> sus{"file",       "specimen", "mass_g",           "volume_cm3",
                                              "total_e6",   "bulk_e6_si", "mass_e9_m3_per_kg", "nominal_volume_cm3"};
    static const std::vector<std::string> su1{"file",           "specimen",      "quantity",       "volume_or_mass",
                                              "state",          "treatment_kind", "treatment_mT", "treatment_degC",
                                              "susceptibility", "unit"};
    static const std::vector<std::string> su3{"file",           "specimen",     "quantity",       "volume_or_mass",
                                              "state",          "treatment_kind", "treatment_mT", "treatment_degC",
                                              "mean",           "susc1",        "susc2",          "susc3",
                                              "unit",           "susc_sd"};
    switch (kind) {
        case Kind::sus: return sus;
        case Kind::su1: return su1;
        case Kind::su3: return su3;
    }
    return sus;
}

const std::vector<std::string>& seriesColumns() {
    static const std::vector<std::string> both{"file",           "specimen",       "quantity",     "volume_or_mass",
                                               "state",          "treatment_kind", "treatment_mT", "treatment_degC",
                                               "susceptibility", "mean",           "susc1",        "susc2",
                                               "susc3",          "unit",           "susc_sd"};
    return both;
}

void cellsOf(const std::string& file, Kind kind, const Row& row, std::optional<float> nominalVolume,
             std::vector<Cell>& cells, Overflows& overflows, bool bothKinds) {
    // The vector still holds the previous row's cells after the resize, so a cell this row has no
    // value for has to be emptied explicitly.
    cells.resize(bothKinds ? seriesColumns().size() : columnsOf(kind).size());
    setText(cells[0], file);
    setText(cells[1], row.specimen);
    if (kind == Kind::sus) {
        setNumber(cells[2], row.mass);
        setNumber(cells[3], row.volume);
        setNumber(cells[4], row.total);
        setNumber(cells[5], row.bulk);
        setNumber(cells[6], row.massSusceptibility);
        setNumber(cells[7], nominalVolume);
        return;
    }
    setText(cells[2], row.bulkQuantity ? "bulk" : "mass");
    setNumber(cells[3], row.volumeOrMass);
    setText(cells[4], row.state);
    // The treatment as numbers, for sorting and plotting without the label.
    const Step step = stepOf(row.state);
    setText(cells[5], kindName(step.kind));
    // An unrecognised state still shows in the state column; only its treatment cells stay empty.
    if (step.kind == Step::unknown) cells[5] = Cell{};
    setNumber(cells[6], step.kind == Step::af ? std::optional<float>(static_cast<float>(step.value)) : std::nullopt);
    setNumber(cells[7], step.kind == Step::thermal ? std::optional<float>(static_cast<float>(step.value)) : std::nullopt);
    // With both kinds in one table a .SU1 record has no mean, directions
    // and spread, and a .SU3 record no susceptibility of its own.
    std::size_t at = 8;
    // From here the index depends on the table. A .SU1 row alone puts its value in 8 and the unit
    // in 9; a .SU3 row alone has 8 to 11, then the unit in 12 and the spread in 13. With both
    // kinds the value is 8, the mean and directions 9 to 12, the unit 13 and the spread 14.
    if (kind == Kind::su1) setNumber(cells[at++], row.susc[0]);
    else if (bothKinds) cells[at++] = Cell{};
    // For a .SU3 row susc[0] is the mean and susc[1] to susc[3] are the directions, whereas a .SU1
    // row has its single value in susc[0].
    for (std::size_t i = 0; i < 4 && (kind == Kind::su3 || bothKinds); ++i)
        if (kind == Kind::su3) setNumber(cells[at++], row.susc[i]);
        else cells[at++] = Cell{};
    setText(cells[at++], row.bulkQuantity ? "E-6 SI" : "E-9 m3/kg");
    // The spread of the three directions, in the unit of the mean.
    if (kind == Kind::su3)
        setNumber(cells[at],
                  overflows.kept(directionsSd(row), file, row.record, "susc_sd, the spread of the three directions,"));
    else if (bothKinds) cells[at] = Cell{};
}

void appendCsvLine(const std::vector<Cell>& cells, std::string& line, Formulas formulas) {
    std::string guarded;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        const Cell& c = cells[i];
        // Only text cells are guarded, so a negative number cell stays a number. The apostrophe
        // goes on before the quoting and so lands inside the quotes: =A1,2 is written as "'=A1,2".
        if (formulas == Formulas::guarded && c.type == Cell::Type::text && runsAsFormula(c.text)) {
            guarded = "'" + c.text;
            appendField(guarded, line);
        } else {
            appendField(c.text, line);
        }
    }
    line += "\r\n";
}

std::string csvField(const Cell& cell, Formulas formulas) {
    std::string line;
    appendCsvLine(std::vector<Cell>{cell}, line, formulas);
    // A single cell gets no comma, so cutting the two characters of the CR LF leaves just the
    // field.
    line.resize(line.size() - 2);
    return line;
}

void appendSusCsvLine(std::string_view fileField, const Row& row, std::string_view nominalField, std::string& line,
                      Formulas formulas, std::string& scratch) {
    // Both given fields are already guarded and quoted; passing them through appendField() again
    // would double their quotes.
    line.append(fileField);
    line += ',';
    assignCellText(scratch, row.specimen);
    if (formulas == Formulas::guarded && runsAsFormula(scratch)) scratch.insert(scratch.begin(), '\'');
    appendField(scratch, line);
    for (const std::optional<float>* v : {&row.mass, &row.volume, &row.total, &row.bulk, &row.massSusceptibility}) {
        line += ',';
        // Decimal text is appended without a quoting check, and a missing value leaves its field
        // empty between the commas.
        if (*v) appendDecimalText(line, **v);
    }
    line += ',';
    line.append(nominalField);
    line += "\r\n";
}

// These texts are quoted where needed but never guarded against running as formulas.
void appendCsvLine(const std::vector<std::string>& texts, std::string& line) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) line += ',';
        appendField(texts[i], line);
    }
    line += "\r\n";
}

}  // namespace susdata
