#include "sim/block_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tevrak/link/block_fit.h"

namespace tevrak::sim {
namespace {

struct Fitted {
    double kappa;  // E-6, as the link works it out
    float standardError;
};

Fitted fitLikeTheLink(const SynthesizedBlock& b, const BlockRecipe& r) {
    RealVector D(1, 400);
    for (int k = 1; k <= 400; ++k) D(k) = float(b.data[k - 1] - 8192);
    BlockFits fits;
    BlockFitResult f = r.twoBlock ? fits.fitTwoBlockModel(D, 400) : fits.fitThreeBlockModel(D, 400);
    double g = blockScale(b.range, r.calibration, r.resultFactor);
    return {double(f.A(1)) * g * 1e6, f.standardError};
}

TEST(SynthesizeBlock, FitGivesTheSusceptibilityAsked) {
    const BlockRecipe recipes[] = {
        {1000, 0.007, 1, 0, 0, 0, false},
        {1000, 0.007, 1, 0, 0, 0, true},
        {-35.5, 0.007, 1, 0, 0, 0, false},
        {0.8, 0.007, 1, 0, 0, 0, false},
        {123456, 0.007, 1, 0, 0, 0, true},
        {12.34567, 0.0123, 2.5, 0, 0, 0, false},
        {777.7, 0.007, 1, 0, 0.9, -450, false},
        {777.7, 0.007, 1, 0, -1.3, 620, true},
        {5e6, 0.007, 1, 0, 0, 0, false},
        {-2.2e-3, 0.5, 1, 0, 0, 0, true},
    };
    std::mt19937_64 rng(7);
    for (const auto& r : recipes) {
        SynthesizedBlock b = synthesizeBlock(r, rng);
        SCOPED_TRACE(testing::Message() << "kappa " << r.kappa << " two " << r.twoBlock << " drift " << r.drift);
        ASSERT_EQ(b.data.size(), 400u);
        EXPECT_FALSE(b.clipped);
        for (auto w : b.data) {
            ASSERT_GE(w - 8192, -8191);
            ASSERT_LE(w - 8192, 8191);
        }
        Fitted f = fitLikeTheLink(b, r);
        // Within 2E-5 of the value, or a hundredth of a count for a step
        // that even the lowest range leaves small.
        double count = blockScale(b.range, r.calibration, r.resultFactor) * 1e6;
        EXPECT_NEAR(f.kappa, r.kappa, std::max(std::abs(r.kappa) * 2e-5, 0.01 * count));
        // The step is as large as the samples allow: at least 1000 counts
        // unless even the lowest range gives less, and the next lower
        // range would have pushed samples past the limit.
        if (b.range > lowestRange) {
            EXPECT_GE(std::abs(b.step), 1000.0);
            double lower = r.kappa * 1e-6 / blockScale(b.range - 1, r.calibration, r.resultFactor);
            EXPECT_GT(std::abs(r.offset) + std::abs(lower) / 2 + std::abs(r.drift) * 599.5, 8191.0);
        }
    }
}

TEST(SynthesizeBlock, NoiseShowsInTheStandardError) {
    BlockRecipe r{500, 0.007, 1, 20, 0, 0, false};
    std::mt19937_64 rng(3);
    double sumSq = 0;
    const int blocks = 40;
    for (int k = 0; k < blocks; ++k) {
        SynthesizedBlock b = synthesizeBlock(r, rng);
        Fitted f = fitLikeTheLink(b, r);
        // Standard error of the step: 20 counts × sqrt(Mi(1,1)) = 2 counts.
        EXPECT_NEAR(f.standardError, 2.0, 0.5);
        double stepError = (f.kappa - r.kappa) / r.kappa * b.step;
        sumSq += stepError * stepError;
    }
    EXPECT_NEAR(std::sqrt(sumSq / blocks), 2.0, 0.8);
}

TEST(SynthesizeBlock, ASpecimenNoRangeHoldsIsClipped) {
    BlockRecipe r{1e12, 0.007, 1, 0, 0, 0, false};
    std::mt19937_64 rng(1);
    SynthesizedBlock b = synthesizeBlock(r, rng);
    EXPECT_TRUE(b.clipped);
    EXPECT_EQ(b.range, highestRange);
    for (auto w : b.data) {
        EXPECT_GE(w, 1);
        EXPECT_LE(w, 16383);
    }
}

}  // namespace
}  // namespace tevrak::sim
