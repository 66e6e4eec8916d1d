#pragma once
// The samples a QMB-5 family bridge sends for a specimen of a given
// susceptibility: the step between the coil's two states, scaled by the
// range, with a base level, drift and noise, as whole counts.
#include <cstdint>
#include <random>
#include <vector>

namespace tevrak::sim {

struct BlockRecipe {
    double kappa = 0;         // total susceptibility, E-6 SI
    double calibration = 0.007;
    double resultFactor = 1;
    double noise = 0;         // standard deviation of a sample, counts
    double drift = 0;         // counts per sample step
    double offset = 0;        // base level, counts
    bool twoBlock = false;    // the block after an end marker
};

struct SynthesizedBlock {
    std::int16_t range = 5;
    std::vector<std::int16_t> data;  // 400 data words: sample + 8192
    double step = 0;                 // the step in counts before rounding
    bool clipped = false;            // no range kept every sample within ±8191
};

inline constexpr int lowestRange = 1;
inline constexpr int highestRange = 9;
inline constexpr int sampleLimit = 8191;

// The block scale the link computes for a range (with the result factor).
double blockScale(int range, double calibration, double resultFactor);

// Picks the lowest range on which every sample stays within ±8191 (so the
// step is as large as it can be, at least 1000 counts wherever a range
// allows that) and builds the samples on the fit's design. Rounding to whole
// counts is spread so that the fit of the rounded block gives the same step
// as the fit of the exact samples.
SynthesizedBlock synthesizeBlock(const BlockRecipe& recipe, std::mt19937_64& rng);

}  // namespace tevrak::sim
