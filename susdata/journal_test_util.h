#pragma once
// For tests: journal lines as brolix and tivan write them, their QMB-5
// blocks made by the simulator and fitted with the programs' own fits.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/block_synthesis.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/link/block_transfer.h"

namespace susdata::testing {

using Line = nlohmann::ordered_json;

// The fields every line has, in the format's order, for a specimen.
inline Line lineOf(const std::string& instrument, const std::string& specimen, const std::string& time) {
    Line l;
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
    l["typed"] = Line::object();
    l["raw"] = nullptr;
    return l;
}

struct Block {
    std::vector<std::int16_t> words;
    // The samples the fit takes: the last pass.
    std::int16_t range = 5;
    std::vector<std::int16_t> data;
    bool endMarker = false;
};

// A realistic block of a specimen of `kappa` E-6 SI; with `twoBlock` a few
// words and an end marker come first.
inline Block synthesizedBlock(double kappa, double noise, double drift, bool twoBlock, unsigned seed) {
    std::mt19937_64 rng(seed);
    tevrak::sim::BlockRecipe recipe;
    recipe.kappa = kappa;
    recipe.noise = noise;
    recipe.drift = drift;
    recipe.offset = 37;
    recipe.twoBlock = twoBlock;
    const tevrak::sim::SynthesizedBlock s = tevrak::sim::synthesizeBlock(recipe, rng);
    Block b{{}, s.range, s.data, twoBlock};
    if (twoBlock) b.words = {7, 8190, 8201, tevrak::link::blockWord::endMarker};
    b.words.push_back(s.range);
    b.words.insert(b.words.end(), s.data.begin(), s.data.end());
    return b;
}

// A QMB-5 line with the block's fit and reading as the link computes them.
inline Line qmb5Line(const std::string& specimen, const Block& b, float calibration = 0.007f, float resultFactor = 1) {
    static tevrak::BlockFits fits;
    tevrak::RealVector D(1, 400);
    for (int k = 1; k <= 400; ++k) D(k) = static_cast<float>(b.data[static_cast<std::size_t>(k - 1)] - 8192);
    const tevrak::BlockFitResult fit = b.endMarker ? fits.fitTwoBlockModel(D, 400) : fits.fitThreeBlockModel(D, 400);
    const float g = calibration * std::pow(10.0f, static_cast<float>(b.range - 5)) / 7000.0f * resultFactor;
    const float susceptibility = fit.A(1) * g;
    using tevrak::journal::floatValue;
    Line l = lineOf("QMB-5", specimen, "2026-12-25T03:04:05.678+01:00");
    l["reading"] = floatValue(susceptibility * 1000000.0f);
    Line raw;
    raw["words"] = b.words;
    raw["range"] = b.range;
    raw["endMarker"] = b.endMarker;
    raw["calibration"] = floatValue(calibration);
    raw["resultFactor"] = floatValue(resultFactor);
    raw["fit"] = {{"model", b.endMarker ? "two-block" : "three-block"},
                  {"step", floatValue(fit.A(1))},
                  {"drift", floatValue(fit.A(2))},
                  {"standardError", floatValue(fit.standardError)}};
    raw["susceptibility"] = floatValue(susceptibility);
    l["raw"] = raw;
    return l;
}

// A block the bridge broke off after `samples` data words with `word`.
inline Line brokenLine(const std::string& specimen, std::int16_t word, int samples) {
    const Block b = synthesizedBlock(800, 2, 0, false, 99);
    Line l = lineOf("QMB-5R", specimen, "2026-12-25T03:10:00.000+01:00");
    l["outcome"] = "no reading";
    std::vector<std::int16_t> words(b.words.begin(), b.words.begin() + 1 + samples);
    words.push_back(word);
    l["raw"] = {{"words", words},          {"range", b.range}, {"endMarker", false}, {"calibration", tevrak::journal::floatValue(0.007f)},
                {"resultFactor", 1},        {"fit", nullptr},   {"susceptibility", nullptr}};
    return l;
}

// The float one unit in the last place above the number a line holds.
inline nlohmann::json ulpAbove(const nlohmann::json& number) {
    const float x = tevrak::journal::floatOf(number);
    return tevrak::journal::floatValue(std::nextafter(x, INFINITY));
}

inline std::string journalText(const std::vector<Line>& lines) {
    std::string text;
    for (const Line& l : lines) text += l.dump() + "\n";
    return text;
}

}  // namespace susdata::testing
