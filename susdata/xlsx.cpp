#include "susdata/xlsx.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <sstream>

#include "susdata/csv.h"
#include "susdata/output.h"
#include "susdata/output_host.h"
#include "susdata/text.h"
#include "susdata/treatment.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(const std::string& s, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; i < s.size() && n < count; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

bool taken(const std::vector<std::string>& used, const std::string& name) {
    return std::any_of(used.begin(), used.end(), [&](const std::string& u) { return upperAscii(u) == upperAscii(name); });
}

tevrak::Failure bookFailure(const std::string& output, lxw_error e) {
    return tevrak::Failure(output + ": " + lxw_strerror(e));
}

// A numeric cell holds the value its decimal text stands for, so that a
// spreadsheet shows 53.3 and not the float's 53.29999923706055.
double cellValue(const Cell& c) {
    double v = 0;
    std::from_chars(c.text.data(), c.text.data() + c.text.size(), v);
    return v;
}

// How a numeric column's cells are shown: every value with as many
// decimals as the longest needs, so that the points line up; values that
// need an exponent put the whole column in scientific form.
struct NumberColumn {
    bool any = false;
    bool scientific = false;
    std::size_t whole = 1, decimals = 0;  // characters before and after the point

    void take(const std::string& text) {
        any = true;
        const std::size_t e = text.find('e');
        if (e != std::string::npos) {
            scientific = true;
            return;
        }
        const std::size_t point = text.find('.');
        whole = std::max(whole, point == std::string::npos ? text.size() : point);
        if (point != std::string::npos) decimals = std::max(decimals, text.size() - point - 1);
    }
    bool isScientific() const { return scientific || decimals > 10; }
    std::string format() const {
        if (isScientific()) return "0.000000E+00";
        return decimals == 0 ? "0" : "0." + std::string(decimals, '0');
    }
    // The characters a cell shows: sign, digit, point, six decimals, exponent.
    std::size_t shown() const { return isScientific() ? 13 : whole + (decimals > 0 ? decimals + 1 : 0); }
};

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
};

}  // namespace

std::string sheetName(const std::string& file, std::vector<std::string>& used) {
    std::string base = cellText(std::filesystem::path(file).filename().string());
    for (char& c : base)
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) c = '_';
    // Excel refuses a name that begins or ends with an apostrophe.
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "Sheet";
    std::string name = firstCharacters(base, LXW_SHEETNAME_MAX);
    for (int n = 2; taken(used, name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = firstCharacters(base, LXW_SHEETNAME_MAX - suffix.size()) + suffix;
    }
    used.push_back(name);
    return name;
}

std::int64_t writeXlsx(const std::vector<Input>& inputs, const std::string& output, std::ostream& err,
                       Overflows& overflows, Sink* standardOutput, Paper paper) {
    // libxlsxwriter keeps one temporary file open for each worksheet until
    // the book is closed: a book of more files than the soft limit of open
    // files takes what the hard limit allows.
    host::allowOpenFiles(inputs.size());
    OutputFile file(output, standardOutput);
    const std::string temp = file.temporaryPath().string();
    // Rows go to disk as they are written, so a long file costs no memory.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
    if (!book) throw tevrak::Failure(output + ": the workbook cannot be made");
    struct Closer {
        lxw_workbook*& book;
        ~Closer() {
            if (book) workbook_close(book);
        }
    } closer{book};
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    std::map<std::string, lxw_format*> numberFormats;  // one per number format, shared by the sheets

    std::vector<std::string> used;
    UnreadLabels unread;
    std::vector<Cell> cells;
    std::int64_t skipped = 0;
    Row row;
    Discard discard;
    std::ostream quiet(&discard);
    Overflows toldOnce(quiet);  // the rows' second pass tells them
    for (const Input& in : inputs) {
        const std::vector<std::string>& columns = columnsOf(in.kind);
        // The columns' widths first (they come before the rows in a sheet):
        // one pass over the file, which is open only while it is read.
        std::vector<std::size_t> width(columns.size());
        std::vector<NumberColumn> numbers(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) width[c] = characters(columns[c]);
        {
            DataFile data(in.name, in.kind, quiet);
            for (lxw_row_t r = 1; r < LXW_ROW_MAX && data.next(row); ++r) {
                cellsOf(in.name, in.kind, row, data.nominalVolume(), cells, toldOnce);
                for (std::size_t c = 0; c < cells.size(); ++c) {
                    if (cells[c].type == Cell::Type::number) numbers[c].take(cells[c].text);
                    else width[c] = std::max(width[c], characters(cells[c].text));
                }
            }
        }
        lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName(in.name, used).c_str());
        if (!sheet) throw tevrak::Failure(output + ": no worksheet for " + in.name);
        std::vector<lxw_format*> formats(columns.size(), nullptr);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // Characters of the default font, a little more for the bold
            // header and the margins; numbers, aligned right, are indented
            // so that a printed page keeps them off the next column's text.
            double w = static_cast<double>(width[c]) * 1.1 + 2;
            if (numbers[c].any) {
                w = std::max(w, static_cast<double>(numbers[c].shown()) * 1.1 + 4);
                const std::string f = numbers[c].format();
                const auto known = numberFormats.find(f);
                if (known == numberFormats.end()) {
                    lxw_format* format = workbook_add_format(book);
                    format_set_num_format(format, f.c_str());
                    format_set_align(format, LXW_ALIGN_RIGHT);
                    format_set_indent(format, 1);
                    formats[c] = numberFormats.emplace(f, format).first->second;
                } else {
                    formats[c] = known->second;
                }
            }
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), std::min(255.0, w),
                                 nullptr);
        }
        // Printed across: landscape on A4 or letter, the columns fitted to
        // the page width, the header row on every page.
        worksheet_set_paper(sheet, paper == Paper::letter ? 1 : 9);
        worksheet_set_landscape(sheet);
        worksheet_fit_to_pages(sheet, 1, 0);
        worksheet_repeat_rows(sheet, 0, 0);
        for (std::size_t c = 0; c < columns.size(); ++c)
            worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), columns[c].c_str(), bold);
        worksheet_freeze_panes(sheet, 1, 0);
        DataFile data(in.name, in.kind, err);
        lxw_row_t r = 1;
        while (data.next(row)) {
            if (r == LXW_ROW_MAX) {
                err << "susdata: " << in.name << ", record " << row.record
                    << " on: beyond the last row of a worksheet; skipped\n";
                ++skipped;
                while (data.next(row)) ++skipped;
                break;
            }
            if (in.kind != Kind::sus) unread.note(in.name, row.state, row.record);
            cellsOf(in.name, in.kind, row, data.nominalVolume(), cells, overflows);
            for (std::size_t c = 0; c < cells.size(); ++c) {
                const auto col = static_cast<lxw_col_t>(c);
                if (cells[c].type == Cell::Type::number)
                    worksheet_write_number(sheet, r, col, cellValue(cells[c]), formats[c]);
                else if (cells[c].type == Cell::Type::text)
                    worksheet_write_string(sheet, r, col, cells[c].text.c_str(), nullptr);
            }
            ++r;
        }
        skipped += data.skipped();
    }
    unread.tell(err, "its treatment cells are left empty");
    const lxw_error e = workbook_close(book);
    book = nullptr;
    if (e != LXW_NO_ERROR) throw bookFailure(output, e);
    file.commit();
    return skipped;
}

}  // namespace susdata
