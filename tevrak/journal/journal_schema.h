#pragma once
// A journal line as a type (docs/journal.md): the writer in the link fills
// one and turns it into JSON; susdata and bridgesim read lines back into
// the same types. The JSON's keys and their order are written here once.
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tevrak::journal {

// What a QMB-5 or QMB-5R sent for a reading: the block's words, and the
// fit and scale the link made of them.
struct BlockFitRecord {
    std::string model;  // "two-block" or "three-block"
    std::optional<float> step, drift, standardError;
};
struct BlockRaw {
    std::vector<std::int16_t> words;  // [] when no block came
    std::optional<std::int16_t> range;
    bool endMarker = false;
    std::optional<float> calibration, resultFactor;  // the factors in use
    std::optional<BlockFitRecord> fit;  // none for a block broken off
    std::optional<float> susceptibility;
};
// The reading and range items of a QMB-4 or QMB-4W, as texts.
struct ReadingPair {
    std::string reading, range;
};
struct PairsRaw {
    std::vector<ReadingPair> pairs;
};
// The item of a QMF-5.
struct ItemRaw {
    std::string item;
};
// `raw`: null (a typed reading) or what the bridge's family sends.
using Raw = std::variant<std::monostate, BlockRaw, PairsRaw, ItemRaw>;

// The keys of `typed`: what the operator may type for a step.
inline constexpr const char* typedKeys[] = {"vessel", "holder", "volume", "mass", "state", "reading"};

// What a reading was for, and what became of it; the journal's words for
// them are indexed by these.
enum class Measured { vessel, holder, specimen, count };
// `taken`: a reading whose record is written with a later step's (tivan's
// directions 1 and 2 of three); that step's line says what became of it.
enum class Outcome { stored, tooStrong, noReading, abandoned, taken, count };
inline constexpr const char* measuredNames[] = {"vessel", "holder", "specimen"};
inline constexpr const char* outcomeNames[] = {"stored", "too strong", "no reading", "abandoned", "taken"};
static_assert(std::size(measuredNames) == static_cast<std::size_t>(Measured::count));
static_assert(std::size(outcomeNames) == static_cast<std::size_t>(Outcome::count));
inline const char* nameOf(Measured m) { return measuredNames[static_cast<std::size_t>(m)]; }
inline const char* nameOf(Outcome o) { return outcomeNames[static_cast<std::size_t>(o)]; }

struct JournalLine {
    std::string time;        // ISO 8601 with milliseconds and zone
    std::string program;     // brolix or tivan
    std::string instrument;  // the model's name
    std::optional<std::string> port, device, file;
    std::optional<long> record;
    std::optional<std::string> specimen;
    Measured measured = Measured::specimen;
    std::optional<int> direction;
    Outcome outcome = Outcome::stored;
    std::optional<float> reading;
    std::optional<std::string> stored;
    std::vector<std::pair<std::string, std::string>> typed;  // of typedKeys, in the order typed
    Raw raw;
};

// What a key holds, in the words of the docs' table of a line.
enum class FieldKind { text, number, object, count };
inline constexpr const char* fieldKindNames[] = {"text", "number", "object"};
static_assert(std::size(fieldKindNames) == static_cast<std::size_t>(FieldKind::count));

// A key of the line and the member it holds. How a value is written and
// read follows from the member's type; `kind` is what the docs call it.
template <class M>
struct LineField {
    using Member = M;
    const char* key;
    M JournalLine::*member;
    FieldKind kind;
};
// Spelled out for compilers without deduction for aggregates (clang 14, the fuzz build's).
template <class M>
LineField(const char*, M JournalLine::*, FieldKind) -> LineField<M>;

// The line's keys in the format's order: the writer, the reader and the
// docs' table all come from here.
inline constexpr std::tuple lineFields{
    LineField{"time", &JournalLine::time, FieldKind::text},
    LineField{"program", &JournalLine::program, FieldKind::text},
    LineField{"instrument", &JournalLine::instrument, FieldKind::text},
    LineField{"port", &JournalLine::port, FieldKind::text},
    LineField{"device", &JournalLine::device, FieldKind::text},
    LineField{"file", &JournalLine::file, FieldKind::text},
    LineField{"record", &JournalLine::record, FieldKind::number},
    LineField{"specimen", &JournalLine::specimen, FieldKind::text},
    LineField{"measured", &JournalLine::measured, FieldKind::text},
    LineField{"direction", &JournalLine::direction, FieldKind::number},
    LineField{"outcome", &JournalLine::outcome, FieldKind::text},
    LineField{"reading", &JournalLine::reading, FieldKind::number},
    LineField{"stored", &JournalLine::stored, FieldKind::text},
    LineField{"typed", &JournalLine::typed, FieldKind::object},
    LineField{"raw", &JournalLine::raw, FieldKind::object},
};
inline constexpr std::size_t lineFieldCount = std::tuple_size_v<decltype(lineFields)>;

// Every member of a line by name, in its order. A member added to
// JournalLine and not named here fails to compile (the binding wants a
// name for each), and one named here without its row in lineFields fails
// the asserts below.
inline auto membersOf(JournalLine& l) {
    auto& [time, program, instrument, port, device, file, record, specimen, measured, direction, outcome, reading,
           stored, typed, raw] = l;
    return std::tie(time, program, instrument, port, device, file, record, specimen, measured, direction, outcome,
                    reading, stored, typed, raw);
}
using LineMembers = decltype(membersOf(std::declval<JournalLine&>()));
static_assert(std::tuple_size_v<LineMembers> == lineFieldCount, "a member of JournalLine has no row in lineFields");
template <std::size_t... I>
constexpr bool rowsHoldTheMembers(std::index_sequence<I...>) {
    return (std::is_same_v<std::remove_reference_t<std::tuple_element_t<I, LineMembers>>,
                           typename std::tuple_element_t<I, std::remove_const_t<decltype(lineFields)>>::Member> &&
            ...);
}
static_assert(rowsHoldTheMembers(std::make_index_sequence<lineFieldCount>()),
              "the rows of lineFields are not the members of JournalLine in their order");

// The keys alone, in order; the first `scalarLineKeys` hold a text, a
// number or null.
inline constexpr auto lineKeys =
    std::apply([](const auto&... f) { return std::array<const char*, sizeof...(f)>{f.key...}; }, lineFields);
inline constexpr std::size_t scalarLineKeys =
    std::apply([](const auto&... f) { return ((f.kind != FieldKind::object ? std::size_t{1} : 0) + ...); }, lineFields);

// Sets `key` of `typed` to `value`: in its place when it is there, else last.
void setTyped(std::vector<std::pair<std::string, std::string>>& typed, const std::string& key, std::string value);

void to_json(nlohmann::ordered_json& j, const JournalLine& line);
void to_json(nlohmann::ordered_json& j, const Raw& raw);

// A line that does not hold what the format says: what is wrong, in a few
// words ("raw: \"words\" holds \"8192\", not a 16-bit word").
class BadJournalLine : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The line read back; BadJournalLine when a key is missing or of the wrong
// type. `raw` is read as the family of `instrument` sends it.
JournalLine journalLineOf(const nlohmann::json& j);

}  // namespace tevrak::journal
