/*
 * Builds the raw sample words of a measurement block whose fit gives back a wanted susceptibility.
 * The recipe's value becomes a step in counts on the lowest range that holds the signal, and
 * offset, drift and noise are added through the link's own design matrix. The samples are then
 * rounded with error diffusion and, unless clipped, nudged by single counts until the link's fit
 * of them comes close to that of the unrounded ones.
 */
#include "sim/block_synthesis.h"

#include <algorithm>
#include <cmath>

#include "tevrak/link/block_fit.h"
#include "tevrak/link/block_transfer.h"

namespace tevrak::sim {

namespace {

constexpr int samples = 2 * link::blockWord::halfLength;
constexpr int gap = link::blockWord::gap;

// The fitted step of a block, as the link fits it.
float fittedStep(BlockFits& fits, const RealVector& D, bool twoBlock) {
    return (twoBlock ? fits.fitTwoBlockModel(D, gap) : fits.fitThreeBlockModel(D, gap)).A(1);
}

}  // namespace

// Value of one count: calibration 0.007 and factor 1 at range 5 give 1e-6, so a kappa of 250 is a
// step of 250 counts; range 6 makes it 25.
double blockScale(int range, double calibration, double resultFactor) {
    return calibration * std::pow(10.0, range - 5) / 7000.0 * resultFactor;
}

SynthesizedBlock synthesizeBlock(const BlockRecipe& r, std::mt19937_64& rng) {
    const RealMatrix X = r.twoBlock ? twoBlockDesignMatrix(samples, gap) : threeBlockDesignMatrix(samples, gap);
    double maxTime = 0;
    for (int k = 1; k <= samples; ++k) maxTime = std::max(maxTime, std::abs(double(X(2, k))));

    SynthesizedBlock b;
    b.range = highestRange;
    bool found = false;
    for (int range = lowestRange; range <= highestRange; ++range) {
        double step = r.kappa * 1e-6 / blockScale(range, r.calibration, r.resultFactor);
        // Largest deflection to expect, with noise taken at four standard deviations; rarer peaks
        // are left to the clamp below.
        double extent = std::abs(r.offset) + std::abs(step) / 2 + std::abs(r.drift) * maxTime + 4 * r.noise;
        if (extent <= sampleLimit) {
            b.range = static_cast<std::int16_t>(range);
            found = true;
            break;
        }
    }
    b.clipped = !found;
    b.step = r.kappa * 1e-6 / blockScale(b.range, r.calibration, r.resultFactor);

    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> exact(samples);
    RealVector exactD(1, samples);
    for (int k = 1; k <= samples; ++k) {
        double v = r.offset + b.step * X(1, k) + r.drift * X(2, k);
        if (r.noise > 0) v += r.noise * gauss(rng);
        exact[k - 1] = v;
        exactD(k) = static_cast<float>(v);
    }

    // Error diffusion keeps every run of rounded samples within a count of
    // the exact ones.
    std::vector<int> counts(samples);
    double carry = 0;
    for (int k = 0; k < samples; ++k) {
        double want = exact[k] + carry;
        int c = static_cast<int>(std::lround(want));
        c = std::clamp(c, -sampleLimit, sampleLimit);
        // Exact values 0.4, 0.4, 0.4 become 0, 1, 0, with carries 0.4, -0.2, 0.2.
        carry = want - c;
        if (std::abs(carry) > 1) carry = 0;  // clipped: nothing to carry
        counts[k] = c;
    }

    if (!b.clipped) {
        // What is left of the rounding in the fitted step: move single
        // samples by a count where that brings the fit closer.
        BlockFits fits;
        // The target is the fit of the noisy samples, not b.step, so the noise keeps its effect on
        // the result.
        const float target = fittedStep(fits, exactD, r.twoBlock);
        const BlockFitDesign& design = r.twoBlock ? *fits.twoBlockDesign() : *fits.threeBlockDesign();
        RealVector D(1, samples);
        for (int k = 1; k <= samples; ++k) D(k) = float(counts[k - 1]);
        for (int round = 0; round < 64; ++round) {
            double error = double(fittedStep(fits, D, r.twoBlock)) - target;
            int best = 0, bestSign = 0;
            double bestError = std::abs(error);
            for (int k = 1; k <= samples; ++k) {
                double y = design.Y(1, k);
                for (int sign : {-1, 1}) {
                    int c = counts[k - 1] + sign;
                    if (c < -sampleLimit || c > sampleLimit) continue;
                    // The fit is linear in the samples: one count on sample k moves the step by
                    // Y(1, k), so no refit is needed per candidate.
                    double e = std::abs(error + sign * y);
                    if (e < bestError - 1e-9) {
                        bestError = e;
                        best = k;
                        bestSign = sign;
                    }
                }
            }
            if (best == 0) break;
            counts[best - 1] += bestSign;
            D(best) = float(counts[best - 1]);
        }
    }

    b.data.resize(samples);
    for (int k = 0; k < samples; ++k) b.data[k] = static_cast<std::int16_t>(counts[k] + link::blockWord::sampleOffset);
    return b;
}

}  // namespace tevrak::sim
