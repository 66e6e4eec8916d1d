/*
 * Condenses measurement records into one row per series and lays the rows out as a table. The
 * Summary constructor reads the files once, updating each series' first, last and extreme readings
 * as records arrive, and keeps labels as numbers handed out by States. Messages about repeats,
 * unread labels and values too large for a float are given during construction, so that row only
 * formats what is stored. alignedTable can therefore ask for the same row again for each block it
 * prints.
 */
#include "susdata/summary.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "susdata/numbers.h"
#include "susdata/series.h"
#include "susdata/treatment.h"
#include "susdata/text.h"

namespace susdata {
namespace {

Cell text(const std::string& t) {
    Cell c;
    setText(c, t);
    return c;
}

// The text is that of the float nearest to v, so 4.0 / 10 shows as 0.4. v has to be within a
// float's range; the overload for floats below sorts out infinity and NaN first.
Cell number(double v) {
    const float f = static_cast<float>(v);
    return {Cell::Type::number, decimalText(f), f};
}

}  // namespace

// The order is shared with Summary::row, which fills its cells by position, and alignedTable takes
// the first two as the names of a row. A column added or moved here has to be changed there as
// well.
const std::vector<std::string>& summaryColumns() {
    static const std::vector<std::string> columns{
        "file",           "specimen",       "quantity",       "unit",          "states",          "first_state",
        "first_value",    "max_state",      "max_value",      "min_state",     "min_value",       "last_state",
        "last_value",     "last_over_first", "first_sd",      "max_sd",        "min_sd",          "last_sd",
        "first_anisotropy", "max_anisotropy", "min_anisotropy", "last_anisotropy"};
    return columns;
}

namespace {

// The labels and states of a run, each kept once: a series holds their
// numbers only.
class States {
public:
    struct State {
        Step step;
        std::uint32_t unknownOrder;  // labels naming no treatment: as they came
    };
    // Labels and states are numbered separately: a second spelling of a known step gets a new
    // label number but the old state number. Each number is the map's count before the insertion,
    // so it is also the index of the entry pushed next; the maps and vectors have to grow
    // together.
    std::uint32_t labelId(const std::string& label) {
        const auto l = labels_.try_emplace(label, static_cast<std::uint32_t>(labelTexts_.size()));
        if (l.second) {
            labelTexts_.push_back(label);
            const auto s = states_.try_emplace(stateKey(label), static_cast<std::uint32_t>(stateInfo_.size()));
            // The counter advances for known treatments too; only the relative order of the
            // unknown ones is used.
            if (s.second) stateInfo_.push_back({stepOf(label), unknowns_++});
            stateOfLabel_.push_back(s.first->second);
        }
        return l.first->second;
    }
    std::uint32_t stateOf(std::uint32_t label) const { return stateOfLabel_[label]; }
    // The reference holds until labelId adds another label, which may move the texts.
    const std::string& text(std::uint32_t label) const { return labelTexts_[label]; }
    // Whether the state of label `a` comes before that of `b` in the order of treatment.
    bool before(std::uint32_t a, std::uint32_t b) const {
        const State& x = stateInfo_[stateOfLabel_[a]];
        const State& y = stateInfo_[stateOfLabel_[b]];
        if (treatedBefore(x.step, y.step)) return true;
        if (treatedBefore(y.step, x.step)) return false;
        // Two spellings of one step are before each other in neither direction. The constructor
        // relies on this to recognise a tie.
        return x.step.kind == Step::unknown && x.unknownOrder < y.unknownOrder;
    }

private:
    std::unordered_map<std::string, std::uint32_t> labels_, states_;
    std::vector<std::string> labelTexts_;
    std::vector<std::uint32_t> stateOfLabel_;
    std::vector<State> stateInfo_;
    std::uint32_t unknowns_ = 0;
};

struct Reading {
    std::uint32_t label = 0;
    std::uint32_t record = 0;
    float value = 0;
    // .SU3; none is NaN, beyond a float infinity.
    float sd = NAN, anisotropy = NAN;
};

// Infinity marks a value too large for a float, whatever its sign, and NaN marks none. Both end as
// an empty cell, but only infinity is told on overflows.
float held(double v) { return finiteFloat(v).value_or(INFINITY); }

// Empty for none and for what no float holds (told when the rows were read).
Cell number(float v) { return std::isfinite(v) ? number(static_cast<double>(v)) : Cell{}; }

// Divided as doubles, since two floats can have a quotient no float holds, such as 1e30 / 1e-30.
// Callers check that the first value is not 0.
double ratioOf(const Reading& last, const Reading& first) { return static_cast<double>(last.value) / first.value; }

struct SeriesSummary {
    std::uint32_t file;
    std::string specimen;
    bool bulk;
    Reading first, most, least, last;
    // A label of each state measured, by the state's number, with the
    // record it came in.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
};

}  // namespace

struct Summary::Data {
    std::vector<std::string> files;
    States states;
    std::vector<SeriesSummary> series;
};

// Defined here, where Data is complete, because the unique_ptr needs its full type to delete it.
Summary::~Summary() = default;

std::size_t Summary::rows() const { return data_->series.size(); }

Summary::Summary(const std::vector<Input>& inputs, std::ostream& err, std::int64_t& skipped,
                 Overflows& overflows)
    : data_(std::make_unique<Data>()) {
    for (const Input& in : inputs) data_->files.push_back(in.name);
    States& states = data_->states;
    std::vector<SeriesSummary>& series = data_->series;
    UnreadLabels unread;
    std::unordered_map<std::string, std::size_t> inFile;  // specimen and quantity: its series in this file
    std::string key;
    Row row;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        DataFile data(inputs[f].name, inputs[f].kind, err);
        // Series do not run across files: the same specimen in the next file starts a new one.
        inFile.clear();
        while (data.next(row)) {
            unread.note(data.name(), row.state, row.record);
            Reading r{states.labelId(row.state), static_cast<std::uint32_t>(row.record), row.susc[0]};
            if (data.kind() == Kind::su3) {
                r.sd = held(directionsSd(row));
                if (const auto a = anisotropyOf(row)) r.anisotropy = held(*a);
            }
            key = row.specimen;
            // The last byte holds the quantity, so keys are equal only when both name and quantity
            // are, whatever bytes the name contains.
            key += row.bulkQuantity ? '\0' : '\1';
            const auto s = inFile.try_emplace(key, series.size());
            if (s.second) {
                // The first record of a series stands for all four readings until a later one
                // displaces it.
                series.push_back({static_cast<std::uint32_t>(f), row.specimen, row.bulkQuantity, r, r, r, r, {}});
                series.back().seen.emplace_back(r.label, static_cast<std::uint32_t>(row.record));
                continue;
            }
            SeriesSummary& ss = series[s.first->second];
            // Ties keep the earlier step, and for first the earlier record.
            if (states.before(r.label, ss.first.label)) ss.first = r;
            // A repeat of the last state replaces it, as neither is before the other. With NRM,
            // T200, T100 read in that order, T100 is before T200 and last stays T200.
            if (!states.before(r.label, ss.last.label)) ss.last = r;
            // Values from repeated measurements all compete: T100 read as 12 and then as 6 can
            // still give the maximum 12.
            if (r.value > ss.most.value || (r.value == ss.most.value && states.before(r.label, ss.most.label))) ss.most = r;
            if (r.value < ss.least.value || (r.value == ss.least.value && states.before(r.label, ss.least.label))) ss.least = r;
            const std::pair<std::uint32_t, std::uint32_t> seen{r.label, static_cast<std::uint32_t>(row.record)};
            const std::uint32_t state = states.stateOf(r.label);
            // seen is kept sorted by state number, which follows first appearance in the run and
            // not treatment, so one binary search finds both a repeat and the place for a new
            // state.
            const auto at = std::lower_bound(ss.seen.begin(), ss.seen.end(), state,
                                             [&](const auto& a, std::uint32_t b) { return states.stateOf(a.first) < b; });
            if (at != ss.seen.end() && states.stateOf(at->first) == state) {
                err << "susdata: " << data.name() << ": " << (row.specimen.empty() ? "(no name)" : row.specimen)
                    << " was measured twice in the state ";
                // With one spelling the label is named once; with two, the state's key is named
                // and each label is given with its own record.
                if (at->first == r.label)
                    err << "\"" << row.state << "\" (records " << at->second << " and " << row.record << ")";
                else
                    err << stateKey(row.state) << " (\"" << states.text(at->first) << "\", record " << at->second
                        << ", and \"" << row.state << "\", record " << row.record << ")";
                // The entry then takes the later label and record, so a third measurement is told
                // against the second, while the number of states stays the same.
                err << "; both are kept, the later one counts\n";
                *at = seen;
            } else {
                ss.seen.insert(at, seen);
            }
        }
        skipped += data.skipped();
    }
    // Told after the last file, so that the records of one label can be gathered into one message.
    unread.tell(err, "a state of its own, after the treatments");
    for (SeriesSummary& s : series) {
        s.seen.shrink_to_fit();
        const std::string& file = data_->files[s.file];
        // Told here and not in row, which alignedTable calls several times for the same series.
        if (s.first.value != 0)
            overflows.kept(ratioOf(s.last, s.first), file, s.first.record, "last_over_first", "left empty",
                           s.last.record);
        const Reading* const told[] = {&s.first, &s.most, &s.least, &s.last};
        const char* const sd[] = {"first_sd", "max_sd", "min_sd", "last_sd"};
        const char* const anisotropy[] = {"first_anisotropy", "max_anisotropy", "min_anisotropy", "last_anisotropy"};
        // Only the readings that ended up in the row are looked at; an overflow in a record that
        // none of the four kept is not told.
        for (int k = 0; k < 4; ++k)
            if (std::isinf(told[k]->sd)) overflows.kept(told[k]->sd, file, told[k]->record, sd[k]);
        for (int k = 0; k < 4; ++k)
            if (std::isinf(told[k]->anisotropy))
                overflows.kept(told[k]->anisotropy, file, told[k]->record, anisotropy[k]);
    }
}

void Summary::row(std::size_t i, std::vector<Cell>& cells) const {
    const SeriesSummary& s = data_->series[i];
    const auto state = [&](const Reading& r) { return text(data_->states.text(r.label)); };
    // The cells follow summaryColumns one for one. The count of states is the size of seen, which
    // has one entry per state however often it was measured.
    cells = {text(data_->files[s.file]),
             text(s.specimen),
             text(s.bulk ? "bulk" : "mass"),
             text(s.bulk ? "E-6 SI" : "E-9 m3/kg"),
             number(static_cast<double>(s.seen.size())),
             state(s.first),
             number(s.first.value),
             state(s.most),
             number(s.most.value),
             state(s.least),
             number(s.least.value),
             state(s.last),
             number(s.last.value),
             s.first.value != 0 ? number(held(ratioOf(s.last, s.first))) : Cell{},
             number(s.first.sd),
             number(s.most.sd),
             number(s.least.sd),
             number(s.last.sd),
             number(s.first.anisotropy),
             number(s.most.anisotropy),
             number(s.least.anisotropy),
             number(s.last.anisotropy)};
}

std::string alignedTable(const std::vector<std::string>& columns, const Summary& summary, std::size_t lineWidth) {
    // Widths come from the headings and the cells of all rows, so the columns line up across the
    // whole block. The rows are formatted again when printed instead of being held in memory.
    std::vector<std::size_t> width(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c) width[c] = characters(columns[c]);
    std::vector<Cell> r;
    for (std::size_t i = 0; i < summary.rows(); ++i) {
        summary.row(i, r);
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], characters(r[c].text));
    }
    // Too wide for the line, the columns go in blocks one under the other,
    // each led by the file and specimen that name the row.
    constexpr std::size_t key = 2;
    std::vector<std::vector<std::size_t>> blocks{{}};
    std::size_t used = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        // A block breaks only once it has a column beyond the key, so a column too wide for any
        // line still gets printed, over the limit. With a limit of 80 and 74 used, a column of 6
        // would need 82 and opens a new block.
        if (lineWidth > 0 && c >= key && blocks.back().size() > key && used + 2 + width[c] > lineWidth) {
            blocks.emplace_back();
            used = 0;
            for (std::size_t k = 0; k < key; ++k) {
                used += (k > 0 ? 2 : 0) + width[k];
                blocks.back().push_back(k);
            }
        }
        used += (blocks.back().empty() ? 0 : 2) + width[c];
        blocks.back().push_back(c);
    }
    auto line = [&](const std::vector<std::size_t>& block, auto text, auto right) {
        std::string out;
        for (std::size_t n = 0; n < block.size(); ++n) {
            const std::string& t = text(block[n]);
            // Counted in characters, not bytes, to line up UTF-8 text. The difference cannot go
            // below 0 because the width is the largest of the column.
            const std::string pad(width[block[n]] - characters(t), ' ');
            if (n > 0) out += "  ";
            out += right(block[n]) ? pad + t : t + pad;
        }
        // Blanks at the end are cut, including the padding of empty last cells; for a line of
        // blanks only, npos + 1 is 0 and the whole line goes.
        out.erase(out.find_last_not_of(' ') + 1);
        return out + "\n";
    };
    std::string out;
    for (const std::vector<std::size_t>& block : blocks) {
        if (!out.empty()) out += "\n";
        // Headings are set to the left even above numbers, which are set to the right.
        out += line(block, [&](std::size_t c) -> const std::string& { return columns[c]; }, [](std::size_t) { return false; });
        for (std::size_t i = 0; i < summary.rows(); ++i) {
            summary.row(i, r);
            out += line(block, [&](std::size_t c) -> const std::string& { return r[c].text; },
                        [&](std::size_t c) { return r[c].type == Cell::Type::number; });
        }
    }
    return out;
}

}  // namespace susdata
