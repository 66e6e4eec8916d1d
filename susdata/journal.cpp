/*
 * Reads journals line by line, passes on the lines that meet the format, and turns them into CSV
 * cells, refit reports or charts. The readers hand each line to a callback as a JournalLine, which
 * only points at the name and the JSON and so is for use within that call. Because problemOf() has
 * accepted the line by then, the code behind the callbacks indexes its fields without asking
 * whether they exist. hasBlock() picks the lines that can be refitted or drawn, and both of those
 * start from the stored words.
 */
#include "susdata/journal.h"

#include <unistd.h>

#include <bit>
#include <cerrno>
#include <istream>
#include <streambuf>
#include <cfloat>
#include <cmath>
#include <limits>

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
using tevrak::journal::floatOf;

// ---- the shape of a line ----

bool isFloat(const json& v) {
    if (!v.is_number()) return false;
    // A number of a float field that no float holds is damage, not a value.
    const double d = v.get<double>();
    // 1e39 is a finite double but lies above FLT_MAX, about 3.4e38, so it is refused.
    return std::isfinite(d) && std::fabs(d) <= static_cast<double>(FLT_MAX);
}

std::optional<Family> familyOf(const std::string& instrument) {
    const tevrak::BridgeModel* m = tevrak::bridgeModelNamed(instrument);
    return m ? std::optional<Family>(m->family) : std::nullopt;
}

// ---- cells ----

void setEmpty(Cell& c) {
    c.type = Cell::Type::empty;
    c.text.clear();
}

void setFloat(Cell& c, float x) {
    c.type = Cell::Type::number;
    c.number = x;
    c.text = decimalText(x);
}

// A number as the line holds it: whole numbers as they are, others as
// the single-precision values the programs keep.
void setNumber(Cell& c, const json& v) {
    // Whole numbers take their text from the 64-bit integer: 16777217 would read 16777216 after a
    // trip through float. Only c.number is rounded.
    if (v.is_number_integer()) {
        c.type = Cell::Type::number;
        c.number = v.get<float>();
        // A value above the signed 64-bit maximum fits only the unsigned type, hence the two
        // conversions.
        c.text = v.is_number_unsigned() ? std::to_string(v.get<std::uint64_t>()) : std::to_string(v.get<std::int64_t>());
    } else if (isFloat(v)) {
        // Going through float gives the short form of a stored value: 1234.56006 is shown as
        // 1234.56.
        setFloat(c, floatOf(v));
    } else {
        c.type = Cell::Type::number;
        c.number = static_cast<float>(v.get<double>());
        // A number too large for a float keeps the text of its double, so the cell still shows
        // what the line holds.
        c.text = decimalText(v.get<double>());
    }
}

void setCount(Cell& c, std::size_t n) {
    c.type = Cell::Type::number;
    c.number = static_cast<float>(n);
    c.text = std::to_string(n);
}

// A value of the line: text, number, true/false, or empty for null.
void setValue(Cell& c, const json& v) {
    // The last branch also takes arrays and objects, which become empty cells like null.
    if (v.is_string())
        setText(c, v.get_ref<const std::string&>());
    else if (v.is_number())
        setNumber(c, v);
    else if (v.is_boolean())
        setText(c, v.get<bool>() ? "true" : "false");
    else
        setEmpty(c);
}

// Gives a shared null when the object is null or lacks the key, so a caller can pass the result to
// setValue() and get an empty cell. The null is static because a reference to it is returned.
const json& member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// ---- refit ----

bool sameFloat(const json& stored, float refitted) {
    // A value that is not finite is written as null.
    if (stored.is_null()) return !std::isfinite(refitted);
    // Comparing bits makes a difference in the last place count, and tells 0 from -0, which ==
    // would take as equal.
    return std::bit_cast<std::uint32_t>(floatOf(stored)) == std::bit_cast<std::uint32_t>(refitted);
}

std::string floatText(float x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    return decimalText(x);
}

// Numbers are rounded to float before printing, so the stored and refitted sides of a message are
// written in the same way.
std::string storedText(const json& v) {
    if (v.is_null()) return "null";
    if (v.is_number()) return floatText(floatOf(v));
    return v.dump();
}

// Needs a raw object with its words, as hasBlock() establishes. The narrowing loses nothing
// because the format check refuses a word outside 16 bits, such as 40000.
std::vector<std::int16_t> wordsOf(const json& raw) {
    std::vector<std::int16_t> words;
    const json& list = raw["words"];
    words.reserve(list.size());
    for (const json& w : list) words.push_back(static_cast<std::int16_t>(w.get<std::int64_t>()));
    return words;
}

// The specimen, as a cell shows it: the refit's lines go to a terminal.
std::string whoOf(const json& line) {
    // A line may have no specimen name; what was measured then identifies it, in parentheses to
    // set it apart from a name.
    const json& specimen = line["specimen"];
    if (specimen.is_string()) return cellText(specimen.get_ref<const std::string&>());
    return "(" + line["measured"].get<std::string>() + ")";
}

}  // namespace

bool hasBlock(const JournalLine& l) {
    // The family comes first because the raw object of the other bridges has no words. The object
    // test below comes before the lookup because raw may be null, and [] on a constant JSON value
    // needs an object that has the key.
    if (l.family != Family::qmb5) return false;
    const json& raw = (*l.json)["raw"];
    return raw.is_object() && !raw["words"].empty();
}

// What the format says a line must hold, checked by the journal's own
// schema; the first problem, or empty.
std::string problemOf(const json& line) {
    // The converted line is dropped; the conversion is run only for the exception it throws on the
    // first problem. Other exceptions pass through to the caller.
    try {
        (void)tevrak::journal::journalLineOf(line);
    } catch (const tevrak::journal::BadJournalLine& bad) {
        return bad.what();
    }
    return {};
}

namespace {

// The loop both public readers share; read supplies the lines. Lines the reader itself gives up on
// and lines that fail problemOf() are reported through the same warn, so one count covers both.
std::int64_t forEachLine(const std::string& journal, std::ostream& err, const std::function<void(const JournalLine&)>& use,
                         const std::function<void(const tevrak::journal::Warn&, const tevrak::journal::Use&)>& read) {
    std::int64_t skipped = 0;
    const tevrak::journal::Warn warn = [&](const std::string& w) {
        ++skipped;
        err << "susdata: " << w << "\n";
    };
    read(warn, [&](long number, json& line) {
        const std::string problem = problemOf(line);
        if (!problem.empty()) {
            warn(journal + ": line " + std::to_string(number) + ": " + problem + " (skipped)");
            return;
        }
        // The optional is dereferenced unchecked: problemOf() has already refused an instrument
        // that is not one of the bridges. The check must stay ahead of this call.
        use({&journal, number, &line, *familyOf(line["instrument"].get<std::string>())});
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

// A journal read through a descriptor that openInput() checked, so that
// what is read is what was checked; Failure when a read fails.
class JournalBuffer : public std::streambuf {
public:
    explicit JournalBuffer(const std::string& name) : name_(name), fd_(openInput(name)) {}
    ~JournalBuffer() override { ::close(fd_); }
    // The buffer owns its descriptor, and a copy would close it a second time.
    JournalBuffer(const JournalBuffer&) = delete;
    JournalBuffer& operator=(const JournalBuffer&) = delete;

protected:
    // The stream calls this when the buffer is used up. It refills from the start, so bytes handed
    // out earlier are overwritten.
    int_type underflow() override {
        ssize_t n;
        // A read that a signal interrupts before any data arrives is tried again instead of being
        // taken for a failure.
        do n = ::read(fd_, buf_, sizeof buf_);
        while (n < 0 && errno == EINTR);
        if (n < 0) throw systemFailure(name_, errno);
        if (n == 0) return traits_type::eof();
        setg(buf_, buf_, buf_ + n);
        // The conversion keeps a byte of 0xFF from looking like the end-of-file value.
        return traits_type::to_int_type(buf_[0]);
    }

private:
    // Only a reference, so the name must outlive the buffer; here it is an element of the caller's
    // vector.
    const std::string& name_;
    int fd_;
    char buf_[1 << 16];
};

}  // namespace

std::int64_t forEachJournalLine(const std::vector<std::string>& journals, std::ostream& err,
                                const std::function<void(const JournalLine&)>& use) {
    std::int64_t skipped = 0;
    for (const std::string& name : journals) {
        // Declared before the stream that points at it, so it is destroyed after it. The
        // descriptor closes at the end of each round, leaving one journal open at a time.
        JournalBuffer buffer(name);
        std::istream in(&buffer);
        // The stream catches what underflow() throws and sets badbit; with badbit in this mask it
        // throws the same exception on, and the Failure reaches the caller.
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
        for (std::size_t i = 0; i < tevrak::journal::scalarLineKeys; ++i) c.push_back(tevrak::journal::lineKeys[i]);
        for (const char* key : tevrak::journal::typedKeys) c.push_back(std::string("typed_") + key);
        // journalCells() fills these eleven columns by their distance from the first, range at 0
        // and item at 10. Inserting a name in the middle shifts the ones after it.
        for (const char* key : {"range", "end_marker", "fit_model", "fit_step", "fit_drift", "fit_standard_error",
                                "susceptibility", "last_pair_reading", "last_pair_range", "pairs", "item"})
            c.push_back(key);
        return c;
    }();
    return columns;
}

void journalCells(const JournalLine& line, std::vector<Cell>& cells) {
    const json& j = *line.json;
    cells.resize(journalColumns().size());
    std::size_t c = 0;
    for (std::size_t i = 0; i < tevrak::journal::scalarLineKeys; ++i) setValue(cells[c++], j[tevrak::journal::lineKeys[i]]);
    const json& typed = j["typed"];
    for (const char* key : tevrak::journal::typedKeys) setValue(cells[c++], member(typed, key));
    // A family fills only its own columns, and the vector still holds the previous line's cells,
    // so all raw columns are emptied first. c stays at the first of them.
    for (std::size_t i = c; i < cells.size(); ++i) setEmpty(cells[i]);
    const json& raw = j["raw"];
    if (raw.is_null()) return;
    switch (line.family) {
        case Family::qmb5: {
            setValue(cells[c], raw["range"]);
            setValue(cells[c + 1], raw["endMarker"]);
            // The fit is null for a block that was not fitted; member() then yields null for each
            // key and the four cells stay empty.
            const json& fit = raw["fit"];
            setValue(cells[c + 2], member(fit, "model"));
            setValue(cells[c + 3], member(fit, "step"));
            setValue(cells[c + 4], member(fit, "drift"));
            setValue(cells[c + 5], member(fit, "standardError"));
            setValue(cells[c + 6], raw["susceptibility"]);
            break;
        }
        case Family::qmb4: {
            const json& pairs = raw["pairs"];
            // The last pair is shown with the number of pairs: readings 2345 on range 5 and 234 on
            // range 6 give 234, 6 and 2. With no pairs the first two cells stay empty and the
            // count is 0; back() needs an element.
            if (!pairs.empty()) {
                setValue(cells[c + 7], pairs.back()["reading"]);
                setValue(cells[c + 8], pairs.back()["range"]);
            }
            setCount(cells[c + 9], pairs.size());
            break;
        }
        case Family::qmf5: setValue(cells[c + 10], raw["item"]); break;
    }
}

void Refit::line(const JournalLine& line, Sink& out) {
    if (!hasBlock(line)) return;
    const json& j = *line.json;
    const json& raw = j["raw"];
    // Counted before any fitting, so a block that cannot be fitted is among the blocks too.
    ++blocks_;
    const std::vector<std::int16_t> words = wordsOf(raw);
    std::vector<std::string> differences;
    auto differ = [&](const std::string& what, const std::string& stored, const std::string& refitted) {
        differences.push_back(what + " stored " + stored + ", refitted " + refitted);
    };

    const json& calibration = raw["calibration"];
    const json& resultFactor = raw["resultFactor"];
    // Without its factors a block is not fitted; the fit that is stored then differs.
    const bool factors = calibration.is_number() && resultFactor.is_number();
    // The zeros only fill the arguments when a factor is absent; the branch for that case below
    // compares no fitted value.
    const tevrak::link::BlockRefit r =
        tevrak::link::refitBlock(words, factors ? floatOf(calibration) : 0.0f,
                                 factors ? floatOf(resultFactor) : 0.0f, fits_);
    using End = tevrak::link::BlockWords::End;

    if (r.block.used < words.size())
        differ("words", std::to_string(words.size()), std::to_string(r.block.used) + " (the end of the block)");
    const json& range = raw["range"];
    // The type is tested before get(), which would throw on a null range.
    if (!(range.is_number() && range.get<std::int64_t>() == r.block.range))
        differ("range", range.dump(), std::to_string(r.block.range));
    if (raw["endMarker"].get<bool>() != r.block.endMarker)
        differ("endMarker", raw["endMarker"].dump(), r.block.endMarker ? "true" : "false");

    const json& fit = raw["fit"];
    // r.fit is read only in the last branch, where the block is complete and both factors are
    // there. Here a stored null agrees with the refit, and only a stored fit is a difference.
    if (r.block.end != End::complete || !factors) {
        const char* why = r.block.end == End::cut        ? "none (the words end before the block)"
                          : r.block.end == End::complete ? "none (no calibration or result factor)"
                          : nullptr;
        if (!fit.is_null())
            differ("fit", fit["model"].get<std::string>(),
                   why ? std::string(why)
                       : std::string("none (broken off: ") + tevrak::link::breakReason(r.block.breakWord) + ")");
    } else if (fit.is_null()) {
        differ("fit", "null", r.block.endMarker ? "two-block" : "three-block");
    } else {
        const std::string model = r.block.endMarker ? "two-block" : "three-block";
        // A wrong model name does not end the comparison; the values are still checked against the
        // refit.
        if (fit["model"] != model) differ("model", fit["model"].get<std::string>(), model);
        struct Compared {
            const char* what;
            const json& stored;
            float refitted;
        };
        // A is indexed from 1: the step, then the drift. The order here is the order in the
        // message.
        const Compared compared[] = {{"step", fit["step"], r.fit->A(1)},
                                     {"drift", fit["drift"], r.fit->A(2)},
                                     {"standardError", fit["standardError"], r.fit->standardError},
                                     {"susceptibility", raw["susceptibility"], r.susceptibility},
                                     {"reading", j["reading"], r.reading}};
        for (const Compared& c : compared)
            if (!sameFloat(c.stored, c.refitted)) differ(c.what, storedText(c.stored), floatText(c.refitted));
    }
    if (differences.empty()) return;
    ++differing_;
    std::string text = *line.journal + ", line " + std::to_string(line.number) + ", " + whoOf(j) + ": ";
    for (std::size_t i = 0; i < differences.size(); ++i) text += (i ? "; " : "") + differences[i];
    // All differences of a block go out as one line and count once in differing_.
    out.write(text + "\n");
}

// The line must satisfy hasBlock(), as the words are read without a check.
BlockChart blockChartOf(const JournalLine& l) {
    const json& j = *l.json;
    const json& raw = j["raw"];
    BlockChart c;
    tevrak::RealVector D(1, 2 * tevrak::link::blockWord::halfLength);
    const tevrak::link::BlockWords w = tevrak::link::assembleBlock(wordsOf(raw), tevrak::link::blockWord::halfLength, D);
    // D is indexed from 1 and filled only up to w.filled, so a block that stops early is drawn
    // with the samples it has.
    for (int k = 1; k <= w.filled; ++k) c.samples.push_back(D(k));
    // The fit the program stored, drawn on the design it was made with.
    const json& fit = raw["fit"];
    // The curve needs all samples, because the design has a column for each element of D. A step
    // or drift stored as null fails isFloat() and leaves the chart without a fit.
    if (fit.is_object() && isFloat(fit["step"]) && isFloat(fit["drift"]) && w.filled == D.hi()) {
        const bool two = fit["model"] == "two-block";
        const tevrak::RealMatrix X = two ? tevrak::twoBlockDesignMatrix(D.hi(), tevrak::link::blockWord::gap)
                                         : tevrak::threeBlockDesignMatrix(D.hi(), tevrak::link::blockWord::gap);
        const double a1 = floatOf(fit["step"]), a2 = floatOf(fit["drift"]);
        for (int k = 1; k <= D.hi(); ++k) {
            c.fitted.push_back(a1 * X(1, k) + a2 * X(2, k));
            c.drift.push_back(a2 * X(2, k));
        }
        c.model = fit["model"].get<std::string>();
        // The level is the mean of sample minus fit: samples 40 and 44 over fitted values 2 and 8
        // leave 38 and 36, a level of 37.
        double sum = 0;
        for (std::size_t k = 0; k < c.samples.size(); ++k) sum += c.samples[k] - c.fitted[k];
        c.level = sum / static_cast<double>(c.samples.size());
    }
    c.title = whoOf(j) + "   " + j["time"].get<std::string>() + "   ";
    const json& reading = j["reading"];
    c.title += reading.is_number() ? "reading " + decimalText(floatOf(reading)) + " E-6 SI"
                                   : j["outcome"].get<std::string>();
    if (w.end == tevrak::link::BlockWords::End::brokenOff)
        c.title += std::string(" (broken off: ") + tevrak::link::breakReason(w.breakWord) + ")";
    c.source = *l.journal + ", line " + std::to_string(l.number);
    return c;
}

BlockChart blockChartOf(const std::vector<std::string>& journals, std::int64_t n, std::ostream& err,
                        std::int64_t& skipped) {
    std::int64_t seen = 0;
    std::optional<BlockChart> chart;
    skipped = forEachJournalLine(journals, err, [&](const JournalLine& l) {
        // The order of the tests matters: only lines with a block raise the count, and none does
        // once the chart is made. Reading still goes on to the end, so skipped covers all the
        // journals. An n below 1 matches nothing.
        if (!chart && hasBlock(l) && ++seen == n) chart = blockChartOf(l);
    });
    if (!chart) {
        std::string names;
        for (const auto& name : journals) names += (names.empty() ? "" : ", ") + name;
        // No match was found, so seen is now the number of all blocks, which the message gives.
        throw tevrak::Failure("there is no QMB-5 block " + std::to_string(n) + ": " + names + " hold" +
                              (journals.size() == 1 ? "s " : " ") + std::to_string(seen) +
                              (seen == 1 ? " block" : " blocks"));
    }
    return *chart;
}

}  // namespace susdata
