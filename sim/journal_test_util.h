#pragma once
// Test-only: lines of a measurement journal (docs/journal.md) as brolix and
// tivan write them, for bridgesim to replay.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/link/block_transfer.h"

namespace tevrak::sim::testing {

using ordered_json = nlohmann::ordered_json;

inline std::string journalLine(const std::string& instrument, const ordered_json& raw,
                               const std::string& time = "2026-12-25T03:04:05.678+01:00") {
    const bool typed = raw.is_null();
    ordered_json line;
    line["time"] = time;
    line["program"] = "brolix";
    line["instrument"] = instrument;
    line["port"] = typed ? ordered_json() : ordered_json("COM1");
    line["device"] = typed ? ordered_json() : ordered_json("/dev/ttyUSB0");
    line["file"] = "C:\\ROCK.SUS";
    line["record"] = 2;
    line["specimen"] = "R1";
    line["measured"] = "specimen";
    line["direction"] = nullptr;
    line["outcome"] = "stored";
    line["reading"] = nullptr;
    line["stored"] = nullptr;
    line["typed"] = ordered_json::object();
    line["raw"] = raw;
    return line.dump() + "\n";
}

// The raw of a QMB-5 block with the fit the program makes of it: the data
// are the last 400 words, after the range word (a broken block has no fit).
inline ordered_json blockRaw(const std::vector<std::int16_t>& words, bool endMarker = false, bool broken = false,
                             float calibration = 0.007f, float resultFactor = 1.0f) {
    ordered_json raw;
    raw["words"] = words;
    const int n = 2 * link::blockWord::halfLength;
    const bool whole = !broken && words.size() >= std::size_t(n + 1);
    const std::int16_t range = whole ? words[words.size() - n - 1] : (words.empty() ? 0 : words.front());
    raw["range"] = range;
    raw["endMarker"] = endMarker;
    raw["calibration"] = journal::floatValue(calibration);
    raw["resultFactor"] = journal::floatValue(resultFactor);
    if (!whole) {
        raw["fit"] = nullptr;
        raw["susceptibility"] = nullptr;
        return raw;
    }
    RealVector D(1, n);
    for (int i = 1; i <= n; ++i) D(i) = float(words[words.size() - n - 1 + i] - link::blockWord::sampleOffset);
    BlockFits fits;
    BlockFitResult fit =
        endMarker ? fits.fitTwoBlockModel(D, link::blockWord::gap) : fits.fitThreeBlockModel(D, link::blockWord::gap);
    const float g = calibration * std::pow(10.0f, float(range - 5)) / 7000.0f * resultFactor;
    raw["fit"] = {{"model", endMarker ? "two-block" : "three-block"},
                  {"step", journal::floatValue(fit.A(1))},
                  {"drift", journal::floatValue(fit.A(2))},
                  {"standardError", journal::floatValue(fit.standardError)}};
    raw["susceptibility"] = journal::floatValue(fit.A(1) * g);
    return raw;
}

inline ordered_json pairsRaw(const std::vector<std::pair<std::string, std::string>>& pairs) {
    ordered_json list = ordered_json::array();
    for (const auto& [reading, range] : pairs) list.push_back({{"reading", reading}, {"range", range}});
    return {{"pairs", list}};
}

inline ordered_json itemRaw(const std::string& item) { return {{"item", item}}; }

}  // namespace tevrak::sim::testing
