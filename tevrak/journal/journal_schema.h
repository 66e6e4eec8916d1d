#pragma once
// A journal line as a type (docs/journal.md): the writer in the link fills
// one and turns it into JSON; susdata and bridgesim read lines back into
// the same types. The JSON's keys and their order are written here once.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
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
    float calibration = 0, resultFactor = 0;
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

// The keys of a line, in the format's order; the first `scalarLineKeys`
// hold a text, a number or null.
inline constexpr const char* lineKeys[] = {"time",     "program",   "instrument", "port",    "device",
                                           "file",     "record",    "specimen",   "measured", "direction",
                                           "outcome",  "reading",   "stored",     "typed",   "raw"};
inline constexpr std::size_t scalarLineKeys = 13;

// The keys of `typed`: what the operator may type for a step.
inline constexpr const char* typedKeys[] = {"vessel", "holder", "volume", "mass", "state", "reading"};

struct JournalLine {
    std::string time;        // ISO 8601 with milliseconds and zone
    std::string program;     // brolix or tivan
    std::string instrument;  // the model's name
    std::optional<std::string> port, device, file;
    std::optional<long> record;
    std::optional<std::string> specimen;
    std::string measured;  // vessel, holder or specimen
    std::optional<int> direction;
    std::string outcome;
    std::optional<float> reading;
    std::optional<std::string> stored;
    std::vector<std::pair<std::string, std::string>> typed;  // of typedKeys, in the order typed
    Raw raw;
};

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
