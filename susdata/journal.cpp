/*
 * Reads journals line by line and turns each valid line into table cells, a check of its stored
 * fit, or a chart. The forEachJournalLine() functions parse a line, hand it to a callback and
 * count what had to be skipped; the JournalLine they pass points at locals and must not be kept
 * after the callback. hasBlock() decides whether a line carries block words, and Refit::line() and
 * blockChartOf() work from those words. journalCells() depends on having the same order as
 * journalColumns().
 */
#include "susdata/journal.h"

#include <bit>
#include <istream>
#include <streambuf>
#include <cfloat>
#include <cmath>
#include <limits>

#include "susdata/input_host.h"
#include "susdata/numbers.h"
#include "susdata/records.h"
#include "susdata/text.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/journal/journal_schema.h"
#include "tevrak/link/block_transfer.h"
#include "tevrak/link/block_words.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

using nlohmann::json;
namespace journal = tevrak::journal;

// An instrument name that matches no bridge model gives no family.
std::optional<Family> familyOf(const std::string& instrument) {
    const tevrak::BridgeModel* m = tevrak::bridgeModelNamed(instrument);
    return m ? std::optional<Family>(m->family) : std::nullopt;
}

// ---- cells, by the type of the line's member ----

void setEmpty(Cell& c) {
    c.type = Cell::Type::empty;
    c.text.clear();
}

void setFloat(Cell& c, float x) {
    c.type = Cell::Type::number;
    c.number = x;
    c.text = decimalText(x);
}

void setWhole(Cell& c, long n) {
    c.type = Cell::Type::number;
    c.number = static_cast<float>(n);
    // The text is made from the integer, not from the float, which holds whole numbers exactly
    // only up to 2^24: 16777217 keeps its text although the number becomes 16777216.
    c.text = std::to_string(n);
}

// This overload set also decides which line fields become cells, since journalCells() tests
// whether a setCell() call compiles for the field's type. Adding an overload can therefore add a
// cell and shift those after it, and the column names must follow.
void setCell(Cell& c, const std::string& text) { setText(c, text); }
void setCell(Cell& c, bool b) { setText(c, b ? "true" : "false"); }
void setCell(Cell& c, float x) { setFloat(c, x); }
void setCell(Cell& c, long n) { setWhole(c, n); }
void setCell(Cell& c, int n) { setWhole(c, n); }
void setCell(Cell& c, std::int16_t n) { setWhole(c, n); }
void setCell(Cell& c, journal::Measured m) { setText(c, journal::nameOf(m)); }
void setCell(Cell& c, journal::Outcome o) { setText(c, journal::nameOf(o)); }
template <class T>
void setCell(Cell& c, const std::optional<T>& v) {
    if (v)
        setCell(c, *v);
    else
        setEmpty(c);
}

const std::string* typedValue(const journal::JournalLine& l, const char* key) {
    // The pointer leads into the line's own list and lasts only as long as the line does; a key
    // that was not typed gives null.
    for (const auto& [k, v] : l.typed)
        if (k == key) return &v;
    return nullptr;
}

// ---- refit ----

bool sameFloat(const std::optional<float>& stored, float refitted) {
    // A value that is not finite is written as null.
    if (!stored) return !std::isfinite(refitted);
    // The bits are compared, so the refit has to reproduce the stored value exactly: there is no
    // tolerance, and 0 and -0 count as different.
    return std::bit_cast<std::uint32_t>(*stored) == std::bit_cast<std::uint32_t>(refitted);
}

std::string floatText(float x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return decimalText(x);
}

std::string storedText(const std::optional<float>& v) { return v ? floatText(*v) : "null"; }

// The specimen, as a cell shows it: the refit's lines go to a terminal.
std::string whoOf(const journal::JournalLine& line) {
    // A line without a specimen is shown by what was measured, in parentheses.
    if (line.specimen) return cellText(*line.specimen);
    return std::string("(") + journal::nameOf(line.measured) + ")";
}

const journal::BlockRaw* blockOf(const JournalLine& l) {
    // Null for any other family, and also when a line of this family holds another kind of raw
    // data. Callers that dereference the result must have checked hasBlock() first.
    return l.family == Family::qmb5 ? std::get_if<journal::BlockRaw>(&l.line->raw) : nullptr;
}

}  // namespace

bool hasBlock(const JournalLine& l) {
    const journal::BlockRaw* b = blockOf(l);
    return b && !b->words.empty();
}

namespace {

// The source of the lines is passed in as `read`, so a stream and a list of files share the same
// parsing, warning and counting. Each warning adds one to the result, whether the reader or the
// parser raised it.
std::int64_t forEachLine(const std::string& journal, std::ostream& err, const std::function<void(const JournalLine&)>& use,
                         const std::function<void(const tevrak::journal::Warn&, const tevrak::journal::Use&)>& read) {
    std::int64_t skipped = 0;
    const tevrak::journal::Warn warn = [&](const std::string& w) {
        ++skipped;
        err << "susdata: " << w << "\n";
    };
    read(warn, [&](long number, json& text) {
        tevrak::journal::JournalLine line;
        try {
            line = tevrak::journal::journalLineOf(text);
        } catch (const tevrak::journal::BadJournalLine& bad) {
            // A bad line costs only itself: it is told with its journal and number, and reading
            // goes on with the next.
            warn(journal + ": line " + std::to_string(number) + ": " + bad.what() + " (skipped)");
            return;
        }
        // The callback runs outside the try block, so nothing it throws is mistaken for a bad
        // line.
        use({&journal, number, &line, *familyOf(line.instrument)});
    });
    return skipped;
}

}  // namespace

std::int64_t forEachJournalLine(std::istream& in, const std::string& journal, std::ostream& err,
                                const std::function<void(const JournalLine&)>& use) {
    return forEachLine(journal, err, use, [&](const tevrak::journal::Warn& warn, const tevrak::journal::Use& each) {
        tevrak::journal::readJournalLines(in, journal, warn, each);
    });
}

namespace {

// A journal read through a descriptor that host::openInput() checked, so that
// what is read is what was checked; Failure when a read fails.
class JournalBuffer : public std::streambuf {
public:
    explicit JournalBuffer(const std::string& name) : name_(name), in_(host::openInput(name)) {}
    JournalBuffer(const JournalBuffer&) = delete;
    JournalBuffer& operator=(const JournalBuffer&) = delete;

protected:
    int_type underflow() override {
        // A failed read throws and only a count of zero means the end, so an error cannot pass for
        // a short journal.
        const std::size_t n = host::readInput(in_, buf_, sizeof buf_, name_);
        if (n == 0) return traits_type::eof();
        setg(buf_, buf_, buf_ + n);
        // The conversion keeps a byte of 0xFF from looking like the end-of-file value, which a
        // plain char could turn into.
        return traits_type::to_int_type(buf_[0]);
    }

private:
    // Held by reference, so the name must outlive the buffer; readInput() needs it for its
    // message.
    const std::string& name_;
    tevrak::HostFd in_;
    char buf_[1 << 16];
};

}  // namespace

std::int64_t forEachJournalLine(const std::vector<std::string>& journals, std::ostream& err,
                                const std::function<void(const JournalLine&)>& use) {
    std::int64_t skipped = 0;
    for (const std::string& name : journals) {
        // Each journal is opened only when its turn comes, so the lines of earlier ones have
        // already been used if a later one cannot be opened.
        JournalBuffer buffer(name);
        std::istream in(&buffer);
        // Stream input functions catch what the buffer throws and merely set badbit; with badbit
        // in the mask they rethrow it, so the Failure reaches the caller.
        in.exceptions(std::ios::badbit);  // a failed read is told, not taken for the end
        skipped += forEachLine(name, err, use, [&](const tevrak::journal::Warn& warn, const tevrak::journal::Use& each) {
            tevrak::journal::readJournalLines(in, name, warn, each);
        });
    }
    return skipped;
}

const std::vector<std::string>& journalColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c;
        // The first columns take their names from the leading scalarLineKeys keys. That count has
        // to equal the number of fields for which journalCells() finds a setCell(), or the later
        // columns no longer line up with their cells.
        for (std::size_t i = 0; i < journal::scalarLineKeys; ++i) c.push_back(journal::lineKeys[i]);
        for (const char* key : journal::typedKeys) c.push_back(std::string("typed_") + key);
        // journalCells() addresses these eleven by their offset from the first, range being 0 and
        // item 10, so a name inserted here moves the offsets there.
        for (const char* key : {"range", "end_marker", "fit_model", "fit_step", "fit_drift", "fit_standard_error",
                                "susceptibility", "last_pair_reading", "last_pair_range", "pairs", "item"})
            c.push_back(key);
        return c;
    }();
    return columns;
}

void journalCells(const JournalLine& line, std::vector<Cell>& cells) {
    const journal::JournalLine& l = *line.line;
    cells.resize(journalColumns().size());
    std::size_t c = 0;
    // A cell for each field that holds a text, a number or null: those
    // come first in the table, as the columns do.
    auto cell = [&](const auto& field) {
        // The index advances only for a field that gets a cell; fields of other types are passed
        // over without leaving a gap.
        if constexpr (requires { setCell(cells[c], l.*field.member); }) setCell(cells[c++], l.*field.member);
    };
    // The comma fold runs from left to right, so the cells follow the order of lineFields.
    std::apply([&](const auto&... field) { (cell(field), ...); }, journal::lineFields);
    for (const char* key : journal::typedKeys) {
        const std::string* typed = typedValue(l, key);
        if (typed)
            setText(cells[c++], *typed);
        else
            setEmpty(cells[c++]);
    }
    // The vector is reused between lines, and a line fills only the columns of its own kind of raw
    // data. Emptying all of them first keeps a block's fit from showing up in a later line of
    // pairs.
    for (std::size_t i = c; i < cells.size(); ++i) setEmpty(cells[i]);
    if (const auto* b = std::get_if<journal::BlockRaw>(&l.raw)) {
        setCell(cells[c], b->range);
        setCell(cells[c + 1], b->endMarker);
        if (b->fit) {
            setCell(cells[c + 2], b->fit->model);
            setCell(cells[c + 3], b->fit->step);
            setCell(cells[c + 4], b->fit->drift);
            setCell(cells[c + 5], b->fit->standardError);
        }
        setCell(cells[c + 6], b->susceptibility);
    } else if (const auto* p = std::get_if<journal::PairsRaw>(&l.raw)) {
        // back() needs a pair to exist; without one the reading and range stay empty and the count
        // is still written as 0.
        if (!p->pairs.empty()) {
            setCell(cells[c + 7], p->pairs.back().reading);
            setCell(cells[c + 8], p->pairs.back().range);
        }
        setWhole(cells[c + 9], static_cast<long>(p->pairs.size()));
    } else if (const auto* i = std::get_if<journal::ItemRaw>(&l.raw)) {
        setCell(cells[c + 10], i->item);
    }
}

// Fits the stored words again and compares the outcome with what the journal holds. All
// differences of a line are gathered first and written as one line of text; a line that agrees
// writes nothing and only adds to the count of blocks.
void Refit::line(const JournalLine& line, Sink& out) {
    if (!hasBlock(line)) return;
    const journal::JournalLine& l = *line.line;
    const journal::BlockRaw& raw = *blockOf(line);
    ++blocks_;
    const std::vector<std::int16_t>& words = raw.words;
    std::vector<std::string> differences;
    auto differ = [&](const std::string& what, const std::string& stored, const std::string& refitted) {
        differences.push_back(what + " stored " + stored + ", refitted " + refitted);
    };

    // Without its factors a block is not fitted; the fit that is stored then differs.
    const bool factors = raw.calibration && raw.resultFactor;
    // The words are still assembled when a factor is missing, so word count, range and end marker
    // are compared in that case too. The zeros only stand in for the factors, and the branch below
    // keeps the results from being compared.
    const tevrak::link::BlockRefit r =
        tevrak::link::refitBlock(words, factors ? *raw.calibration : 0.0f, factors ? *raw.resultFactor : 0.0f, fits_);
    using End = tevrak::link::BlockWords::End;

    // Fewer words used than stored means the block ended early: 70 stored and 66 used is told as a
    // difference.
    if (r.block.used < words.size())
        differ("words", std::to_string(words.size()), std::to_string(r.block.used) + " (the end of the block)");
    if (raw.range != r.block.range)
        differ("range", raw.range ? std::to_string(*raw.range) : "null", std::to_string(r.block.range));
    if (raw.endMarker != r.block.endMarker)
        differ("endMarker", raw.endMarker ? "true" : "false", r.block.endMarker ? "true" : "false");

    // No fit can be expected from a block that is incomplete or lacks a factor, so only a stored
    // fit is a difference here. A null `why` leaves the block that was broken off, whose reason
    // comes from the break word.
    if (r.block.end != End::complete || !factors) {
        const char* why = r.block.end == End::cut        ? "none (the words end before the block)"
                          : r.block.end == End::complete ? "none (no calibration or result factor)"
                          : nullptr;
        if (raw.fit)
            differ("fit", raw.fit->model,
                   why ? std::string(why)
                       : std::string("none (broken off: ") + tevrak::link::breakReason(r.block.breakWord) + ")");
    } else if (!raw.fit) {
        differ("fit", "null", r.block.endMarker ? "two-block" : "three-block");
    } else {
        const std::string model = r.block.endMarker ? "two-block" : "three-block";
        // The end marker decides the model: with it a block is two-block, without it three-block.
        if (raw.fit->model != model) differ("model", raw.fit->model, model);
        struct Compared {
            const char* what;
            // References to the line's own values, which outlive this array; the refitted numbers
            // are copies.
            const std::optional<float>& stored;
            float refitted;
        };
        const Compared compared[] = {{"step", raw.fit->step, r.fit->A(1)},
                                     {"drift", raw.fit->drift, r.fit->A(2)},
                                     {"standardError", raw.fit->standardError, r.fit->standardError},
                                     {"susceptibility", raw.susceptibility, r.susceptibility},
                                     {"reading", l.reading, r.reading}};
        for (const Compared& c : compared)
            if (!sameFloat(c.stored, c.refitted)) differ(c.what, storedText(c.stored), floatText(c.refitted));
    }
    if (differences.empty()) return;
    ++differing_;
    std::string text = *line.journal + ", line " + std::to_string(line.number) + ", " + whoOf(l) + ": ";
    for (std::size_t i = 0; i < differences.size(); ++i) text += (i ? "; " : "") + differences[i];
    out.write(text + "\n");
}

// The line must satisfy hasBlock(), because the block is dereferenced without a check.
BlockChart blockChartOf(const JournalLine& line) {
    const journal::JournalLine& l = *line.line;
    const journal::BlockRaw& raw = *blockOf(line);
    BlockChart c;
    tevrak::RealVector D(1, 2 * tevrak::link::blockWord::halfLength);
    const tevrak::link::BlockWords w = tevrak::link::assembleBlock(raw.words, tevrak::link::blockWord::halfLength, D);
    // D counts from 1, and only the first w.filled entries were taken from the words, so a block
    // that ended early gives a shorter curve.
    for (int k = 1; k <= w.filled; ++k) c.samples.push_back(D(k));
    // The fit the program stored, drawn on the design it was made with.
    const auto& fit = raw.fit;
    // The stored fit is drawn only over a full block, since the design matrix has a row for each
    // of the D.hi() samples and the level below pairs samples with fitted values one to one.
    if (fit && fit->step && fit->drift && w.filled == D.hi()) {
        const bool two = fit->model == "two-block";
        const tevrak::RealMatrix X = two ? tevrak::twoBlockDesignMatrix(D.hi(), tevrak::link::blockWord::gap)
                                         : tevrak::threeBlockDesignMatrix(D.hi(), tevrak::link::blockWord::gap);
        const double a1 = *fit->step, a2 = *fit->drift;
        for (int k = 1; k <= D.hi(); ++k) {
            // The fitted curve is the step and drift parts together, and the drift alone is kept
            // beside it.
            c.fitted.push_back(a1 * X(1, k) + a2 * X(2, k));
            c.drift.push_back(a2 * X(2, k));
        }
        c.model = fit->model;
        double sum = 0;
        // The level is the mean distance of the samples from the fitted curve: if each sample lies
        // 3 above it, the level is 3, the offset that brings the curve onto the data.
        for (std::size_t k = 0; k < c.samples.size(); ++k) sum += c.samples[k] - c.fitted[k];
        c.level = sum / static_cast<double>(c.samples.size());
    }
    c.title = whoOf(l) + "   " + l.time + "   ";
    // Without a reading the title names the outcome instead.
    c.title += l.reading ? "reading " + decimalText(*l.reading) + " E-6 SI" : journal::nameOf(l.outcome);
    if (w.end == tevrak::link::BlockWords::End::brokenOff)
        c.title += std::string(" (broken off: ") + tevrak::link::breakReason(w.breakWord) + ")";
    c.source = *line.journal + ", line " + std::to_string(line.number);
    return c;
}

BlockChart blockChartOf(const std::vector<std::string>& journals, std::int64_t n, std::ostream& err,
                        std::int64_t& skipped) {
    std::int64_t seen = 0;
    std::optional<BlockChart> chart;
    skipped = forEachJournalLine(journals, err, [&](const JournalLine& l) {
        // Blocks are counted from 1 across all journals in the order given. The chart is built
        // inside the callback because the line is gone afterwards. Once it is found the count
        // stops, but reading goes on to the end, so `skipped` covers every journal.
        if (!chart && hasBlock(l) && ++seen == n) chart = blockChartOf(l);
    });
    // When no block was found `seen` is the full count: asking for block 5 of two journals with 3
    // blocks between them ends in "hold 3 blocks". An n below 1 matches nothing and ends here too.
    if (!chart) {
        std::string names;
        for (const auto& name : journals) names += (names.empty() ? "" : ", ") + name;
        throw tevrak::Failure("there is no QMB-5 block " + std::to_string(n) + ": " + names + " hold" +
                              (journals.size() == 1 ? "s " : " ") + std::to_string(seen) +
                              (seen == 1 ? " block" : " blocks"));
    }
    return *chart;
}

}  // namespace susdata
