#pragma once
// For tests: journal lines as brolix and tivan write them, with the fit of
// a QMB-5 block computed as the link computes it.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/link/block_transfer.h"

namespace tevrak::journal::testing {

// Every field of a line, in the format's order, for a stored specimen
// reading; the test sets what it is about.
inline nlohmann::ordered_json specimenLine(const std::string& instrument, const std::string& specimen,
                                           const std::string& time = "2026-12-25T03:04:05.678+01:00") {
    nlohmann::ordered_json l;
    l["time"] = time;
    l["program"] = "brolix";
    l["instrument"] = instrument;
    l["port"] = "COM1";
    l["device"] = "/dev/ttyUSB0";
    l["file"] = "C:\\ROCK.SUS";
    l["record"] = 2;
    l["specimen"] = specimen;
    l["measured"] = "specimen";
    l["direction"] = nullptr;
    l["outcome"] = "stored";
    l["reading"] = nullptr;
    l["stored"] = nullptr;
    l["typed"] = nlohmann::ordered_json::object();
    l["raw"] = nullptr;
    return l;
}

// The raw of a QMB-5 block: its words as sent, and the fit of `data` (the
// 400 data words of the last pass, as sent) with the block's scale. An
// empty `data` is a block without a fit (broken off, or none came).
inline nlohmann::ordered_json blockRaw(const std::vector<std::int16_t>& words, std::int16_t range,
                                       const std::vector<std::int16_t>& data, bool endMarker,
                                       float calibration = 0.007f, float resultFactor = 1.0f) {
    nlohmann::ordered_json raw;
    raw["words"] = words;
    raw["range"] = words.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(range);
    raw["endMarker"] = endMarker;
    raw["calibration"] = floatValue(calibration);
    raw["resultFactor"] = floatValue(resultFactor);
    raw["fit"] = nullptr;
    raw["susceptibility"] = nullptr;
    if (data.empty()) return raw;
    const int n = 2 * link::blockWord::halfLength;
    RealVector D(1, n);
    for (int k = 1; k <= n; ++k) D(k) = static_cast<float>(data[static_cast<std::size_t>(k - 1)] - link::blockWord::sampleOffset);
    BlockFits fits;
    const BlockFitResult fit =
        endMarker ? fits.fitTwoBlockModel(D, link::blockWord::gap) : fits.fitThreeBlockModel(D, link::blockWord::gap);
    const float g = calibration * std::pow(10.0f, static_cast<float>(range - 5)) / 7000.0f * resultFactor;
    raw["fit"] = {{"model", endMarker ? "two-block" : "three-block"},
                  {"step", floatValue(fit.A(1))},
                  {"drift", floatValue(fit.A(2))},
                  {"standardError", floatValue(fit.standardError)}};
    raw["susceptibility"] = floatValue(fit.A(1) * g);
    return raw;
}

}  // namespace tevrak::journal::testing
