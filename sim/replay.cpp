#include "sim/replay.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {

namespace {

using nlohmann::json;

enum class Family { qmb5, qmb4, qmf5 };

Family familyOf(Model m) {
    if (m == Model::qmb5 || m == Model::qmb5r) return Family::qmb5;
    if (m == Model::qmb4 || m == Model::qmb4w) return Family::qmb4;
    return Family::qmf5;
}

std::optional<Family> familyNamed(const json& instrument) {
    if (!instrument.is_string()) return std::nullopt;
    const std::string& name = instrument.get_ref<const std::string&>();
    if (name == "QMB-5R" || name == "QMB-5") return Family::qmb5;
    if (name == "QMB-4" || name == "QMB-4W") return Family::qmb4;
    if (name == "QMF-5") return Family::qmf5;
    return std::nullopt;
}

const char* familyName(Family f) {
    switch (f) {
        case Family::qmb5: return "QMB-5R or QMB-5";
        case Family::qmb4: return "QMB-4 or QMB-4W";
        case Family::qmf5: break;
    }
    return "QMF-5";
}

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::vector<std::int16_t>> wordsOf(const json& raw) {
    const json* words = member(raw, "words");
    if (!words || !words->is_array()) return std::nullopt;
    std::vector<std::int16_t> out;
    for (const json& w : *words) {
        if (!w.is_number_integer()) return std::nullopt;
        // Above the range of a long long a word would wrap (2^64 - 1 to -1).
        if (w.is_number_unsigned() && w.get<std::uint64_t>() > std::uint64_t{INT16_MAX}) return std::nullopt;
        const auto v = w.get<long long>();
        if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
            return std::nullopt;
        out.push_back(static_cast<std::int16_t>(v));
    }
    return out;
}

std::optional<std::vector<StaticReading>> pairsOf(const json& raw) {
    const json* pairs = member(raw, "pairs");
    if (!pairs || !pairs->is_array()) return std::nullopt;
    std::vector<StaticReading> out;
    for (const json& p : *pairs) {
        const json* reading = member(p, "reading");
        const json* range = member(p, "range");
        if (!reading || !range || !reading->is_string() || !range->is_string()) return std::nullopt;
        out.push_back({reading->get<std::string>(), range->get<std::string>()});
    }
    return out;
}

std::optional<std::string> itemOf(const json& raw) {
    const json* item = member(raw, "item");
    if (!item || !item->is_string()) return std::nullopt;
    return item->get<std::string>();
}

// A line is named by its time: the reader does not pass its number on.
std::string lineName(const json& line) {
    const json* time = member(line, "time");
    return time && time->is_string() ? "the line of " + time->get<std::string>() : "a line without a time";
}

}  // namespace

Replay replayOf(const std::vector<json>& lines, Model model, const std::string& name, const Warn& warn) {
    const Family family = familyOf(model);
    Replay r;
    r.file = name;
    for (const json& line : lines) {
        const json* instrument = member(line, "instrument");
        if (!instrument || familyNamed(*instrument) != family) continue;
        const json* raw = member(line, "raw");
        if (raw && raw->is_null()) continue;  // typed in, nothing came over the line
        bool taken = false;
        if (raw && family == Family::qmb5) {
            if (auto words = wordsOf(*raw)) r.blocks.push_back(std::move(*words)), taken = true;
        } else if (raw && family == Family::qmb4) {
            if (auto pairs = pairsOf(*raw)) r.pairs.insert(r.pairs.end(), pairs->begin(), pairs->end()), taken = true;
        } else if (raw) {
            if (auto item = itemOf(*raw)) r.items.push_back(std::move(*item)), taken = true;
        }
        if (!taken && warn)
            warn(name + ": " + lineName(line) + " has no " + familyName(family) + " data in raw (skipped)");
    }
    return r;
}

Replay readReplay(const std::string& path, const std::vector<Model>& models, const Warn& warn) {
    std::vector<json> lines;
    try {
        lines = journal::readJournalFile(path, warn);
    } catch (const Failure&) {
        throw OptionError("--replay: cannot read " + path);
    }
    // Each family fills its own part of the replay.
    Replay r;
    r.file = path;
    for (Model model : models) {
        Replay family = replayOf(lines, model, path, warn);
        if (!family.blocks.empty()) r.blocks = std::move(family.blocks);
        if (!family.pairs.empty()) r.pairs = std::move(family.pairs);
        if (!family.items.empty()) r.items = std::move(family.items);
    }
    if (r.empty()) {
        if (models.size() == 1)
            throw OptionError(std::string("--replay: no reading of a ") + familyName(familyOf(models.front())) +
                              " in " + path);
        throw OptionError("--replay: no reading of a bridge in " + path);
    }
    return r;
}

}  // namespace tevrak::sim
