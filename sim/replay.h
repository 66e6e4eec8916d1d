#pragma once
// --replay: the bridge sends again what a measurement journal
// (docs/journal.md) recorded of the bridges of its model's family.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "sim/options.h"

namespace tevrak::sim {

// The family's lines of a journal whose `raw` is not null, in order. A
// line of the family whose `raw` is not of the family's form is skipped and
// `warn` told, as the journal's reader does with a damaged line.
Replay replayOf(const std::vector<nlohmann::json>& lines, Model model, const std::string& name, const Warn& warn);

// The same from a file for the families of the models; OptionError when it
// cannot be read or holds nothing that a bridge of those families sent.
Replay readReplay(const std::string& path, const std::vector<Model>& models, const Warn& warn);
inline Replay readReplay(const std::string& path, Model model, const Warn& warn) {
    return readReplay(path, std::vector<Model>{model}, warn);
}

}  // namespace tevrak::sim
