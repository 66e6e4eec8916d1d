#pragma once
// Test-only: lines of a measurement journal (docs/journal.md) as brolix and
// tivan write them, for bridgesim to replay.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/block_synthesis.h"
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

// The words of blocks as a bridge sends them: range first.
using Words = std::vector<std::int16_t>;

inline Words wholeBlock(double kappa, std::uint64_t seed, double noise = 0, bool twoBlock = false) {
    std::mt19937_64 rng(seed);
    BlockRecipe recipe{kappa, 0.007, 1, noise, 0.3, -120, twoBlock};
    SynthesizedBlock b = synthesizeBlock(recipe, rng);
    Words w{b.range};
    w.insert(w.end(), b.data.begin(), b.data.end());
    return w;
}

// K data words of a block, the end marker, then the whole block again.
inline Words endMarkerBlock(double kappa, int k) {
    Words first = wholeBlock(kappa, 11);
    Words w(first.begin(), first.begin() + 1 + k);
    w.push_back(link::blockWord::endMarker);
    Words again = wholeBlock(kappa, 12, 0, true);
    w.insert(w.end(), again.begin(), again.end());
    return w;
}

inline Words cutBlock(double kappa, std::size_t words) {
    Words w = wholeBlock(kappa, 3);
    w.resize(words);
    return w;
}

inline Words brokenBlock(double kappa, int at, std::int16_t breaker) {
    Words w = wholeBlock(kappa, 13);
    w.resize(std::size_t(at) + 1);
    w[std::size_t(at)] = breaker;
    return w;
}

}  // namespace tevrak::sim::testing
