#pragma once
// Test-only: lines of a measurement journal (docs/journal.md) as brolix and
// tivan write them, for bridgesim to replay.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tevrak/link/journal_line_test_util.h"
#include "tevrak/link/block_transfer.h"

namespace tevrak::sim::testing {

using ordered_json = nlohmann::ordered_json;

inline std::string journalLine(const std::string& instrument, const ordered_json& raw,
                               const std::string& time = "2026-12-25T03:04:05.678+01:00") {
    ordered_json line = journal::testing::specimenLine(instrument, "R1", time);
    if (raw.is_null()) line["port"] = line["device"] = nullptr;  // a typed reading
    line["raw"] = raw;
    return line.dump() + "\n";
}

// The raw of a QMB-5 block with the fit the program makes of it: the data
// are the last 400 words, after the range word (a broken block has no fit).
inline ordered_json blockRaw(const std::vector<std::int16_t>& words, bool endMarker = false, bool broken = false,
                             float calibration = 0.007f, float resultFactor = 1.0f) {
    const std::size_t n = 2 * link::blockWord::halfLength;
    const bool whole = !broken && words.size() >= n + 1;
    const std::int16_t range = whole ? words[words.size() - n - 1] : (words.empty() ? 0 : words.front());
    const std::vector<std::int16_t> data = whole ? std::vector<std::int16_t>(words.end() - n, words.end())
                                                 : std::vector<std::int16_t>{};
    return journal::testing::blockRaw(words, range, data, endMarker, calibration, resultFactor);
}

inline ordered_json pairsRaw(const std::vector<std::pair<std::string, std::string>>& pairs) {
    ordered_json list = ordered_json::array();
    for (const auto& [reading, range] : pairs) list.push_back({{"reading", reading}, {"range", range}});
    return {{"pairs", list}};
}

inline ordered_json itemRaw(const std::string& item) { return {{"item", item}}; }

}  // namespace tevrak::sim::testing
