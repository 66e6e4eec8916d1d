/*
 * Sorts the readings of a journal into the blocks, pairs and items that the simulated bridges send
 * again. readReplay reads the file once, and replayOf goes through its lines for each model,
 * keeping those of the model's family in file order. A line the schema rejects is skipped, with a
 * warning if it looks like bridge data of that family. A file with no reading for the models asked
 * ends in an OptionError.
 */
#include "sim/replay.h"

#include <cstdint>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/journal/journal_schema.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {

namespace {

using nlohmann::json;

BridgeFamily familyOf(Model m) { return bridgeModel(m).family; }

std::optional<BridgeFamily> familyNamed(const json& instrument) {
    if (!instrument.is_string()) return std::nullopt;
    const tevrak::BridgeModel* m = tevrak::bridgeModelNamed(instrument.get_ref<const std::string&>());
    return m ? std::optional<BridgeFamily>(m->family) : std::nullopt;
}

// nullptr stands for a missing key and for a value that is no object, so a damaged line can be
// probed without a throw. The pointer is good only while the object lives unchanged.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A line is named by its time: the reader does not pass its number on.
std::string lineName(const json& line) {
    const json* time = member(line, "time");
    return time && time->is_string() ? "the line of " + time->get<std::string>() : "a line without a time";
}

}  // namespace

Replay replayOf(const std::vector<json>& lines, Model model, const std::string& name, const Warn& warn) {
    const BridgeFamily family = familyOf(model);
    Replay r;
    r.file = name;
    for (const json& line : lines) {
        // What the line holds, read by the journal's own schema.
        std::optional<journal::JournalLine> l;
        // A rejected line leaves l empty and goes on to the warning checks below.
        try {
            l = journal::journalLineOf(line);
        } catch (const journal::BadJournalLine&) {
        }
        if (l) {
            if (bridgeModelNamed(l->instrument)->family != family) continue;
            if (const auto* b = std::get_if<journal::BlockRaw>(&l->raw)) {
                // An empty block is kept too: it makes Qmb5Model answer that "B" with "** STOP".
                r.blocks.push_back(b->words);
            } else if (const auto* p = std::get_if<journal::PairsRaw>(&l->raw)) {
                for (const journal::ReadingPair& pair : p->pairs) r.pairs.push_back({pair.reading, pair.range});
            } else if (const auto* i = std::get_if<journal::ItemRaw>(&l->raw)) {
                r.items.push_back(i->item);
            }  // else typed in: nothing came over the line
            continue;
        }
        // A damaged line is told when it seems to be of this family and
        // to hold what the bridge sent.
        const json* instrument = member(line, "instrument");
        // An unknown name gives nullopt, which differs from every family, so such a line is passed
        // over silently.
        if (!instrument || familyNamed(*instrument) != family) continue;
        const json* raw = member(line, "raw");
        // An explicit null says that nothing came from the bridge; a line with no raw at all goes
        // on to the warning.
        if (raw && raw->is_null()) continue;
        if (warn) warn(name + ": " + lineName(line) + " has no " + tevrak::familyNames(family) + " data in raw (skipped)");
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
        // Assigned, not appended: two models of one family collect the same readings, and
        // appending would send each twice. The test for empty keeps a family without blocks from
        // wiping those of an earlier one.
        if (!family.blocks.empty()) r.blocks = std::move(family.blocks);
        if (!family.pairs.empty()) r.pairs = std::move(family.pairs);
        if (!family.items.empty()) r.items = std::move(family.items);
    }
    if (r.empty()) {
        if (models.size() == 1)
            throw OptionError(std::string("--replay: no reading of a ") + tevrak::familyNames(familyOf(models.front())) +
                              " in " + path);
        throw OptionError("--replay: no reading of a bridge in " + path);
    }
    return r;
}

}  // namespace tevrak::sim
