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
#include "tevrak/link/journal_line_test_util.h"
#include "tevrak/link/block_transfer.h"

namespace susdata::testing {

using Line = nlohmann::ordered_json;

// The fields every line has, in the format's order, for a specimen.
inline Line lineOf(const std::string& instrument, const std::string& specimen, const std::string& time) {
    return tevrak::journal::testing::specimenLine(instrument, specimen, time);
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
    Line l = lineOf("QMB-5", specimen, "2026-12-25T03:04:05.678+01:00");
    l["raw"] = tevrak::journal::testing::blockRaw(b.words, b.range, b.data, b.endMarker, calibration, resultFactor);
    l["reading"] = tevrak::journal::floatValue(tevrak::journal::floatOf(l["raw"]["susceptibility"]) * 1000000.0f);
    return l;
}

// A block the bridge broke off after `samples` data words with `word`.
inline Line brokenLine(const std::string& specimen, std::int16_t word, int samples) {
    const Block b = synthesizedBlock(800, 2, 0, false, 99);
    Line l = lineOf("QMB-5R", specimen, "2026-12-25T03:10:00.000+01:00");
    l["outcome"] = "no reading";
    std::vector<std::int16_t> words(b.words.begin(), b.words.begin() + 1 + samples);
    words.push_back(word);
    l["raw"] = tevrak::journal::testing::blockRaw(words, b.range, {}, false);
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
