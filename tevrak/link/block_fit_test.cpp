/*
 * Checks the matrix operations, the two design matrices and the fits built on them, from the
 * bottom up. Small hand-computed products come first, then the design patterns at chosen samples,
 * then fits of synthetic data whose offset, step and drift are known. The fit tests are
 * parameterized and run once per model through a fixture that owns a new BlockFits for each test.
 * Where a result must be reproducible to the last bit the comparison is exact; elsewhere the
 * tolerance follows the size of the samples.
 */
#include "tevrak/link/block_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>

#include "tevrak/platform/errors.h"

namespace tevrak {
namespace {

// n/2 = 200 is even, which the three-block design needs: its blocks then hold 100, 200 and 100
// samples. The noise test also fills samples in pairs and relies on an even count.
constexpr int blockSamples = 400;
constexpr int gapSteps = 400;

// Inclusive index bounds, so that the case tables can write a range as {lo, hi}.
struct Bounds {
    int lo;
    int hi;
};

RealMatrix matrixOf(Bounds rows, Bounds cols) { return RealMatrix(rows.lo, rows.hi, cols.lo, cols.hi); }

// Compares the message as well as the type, because an out-of-range subscript raises the same
// Failure type with another text.
void expectTypeMismatch(const auto& call) {
    try {
        call();
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Type mismatch");
    }
}

TEST(MatrixShapes, MultiplyMatricesChecksAllThreeBoundPairs) {
    struct Case {
        const char* name;
        Bounds pRows, pCols, qRows, qCols, rRows, rCols;
        bool fits;
    };
    // Every refused case breaks exactly one of the three bound pairs, so no check can hide behind
    // another. The shifted cases have equal counts and would pass if only sizes were compared.
    const Case cases[] = {
        {"matching", {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 2}, {1, 4}, true},
        {"matching, other lower bounds", {0, 1}, {5, 7}, {5, 7}, {-1, 0}, {0, 1}, {-1, 0}, true},
        {"R rows differ", {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 3}, {1, 4}, false},
        {"R rows shifted, same count", {1, 2}, {1, 3}, {1, 3}, {1, 4}, {0, 1}, {1, 4}, false},
        {"Q rows not P columns", {1, 2}, {1, 3}, {1, 2}, {1, 4}, {1, 2}, {1, 4}, false},
        {"Q rows shifted, same count", {1, 2}, {1, 3}, {0, 2}, {1, 4}, {1, 2}, {1, 4}, false},
        {"R columns differ", {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 2}, {1, 3}, false},
        {"R columns shifted, same count", {1, 2}, {1, 3}, {1, 3}, {1, 4}, {1, 2}, {2, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RealMatrix P = matrixOf(c.pRows, c.pCols);
        const RealMatrix Q = matrixOf(c.qRows, c.qCols);
        RealMatrix R = matrixOf(c.rRows, c.rCols);
        if (c.fits) {
            EXPECT_NO_THROW(multiplyMatrices(P, Q, R));
        } else {
            expectTypeMismatch([&] { multiplyMatrices(P, Q, R); });
        }
    }
}

TEST(MatrixShapes, MultiplyMatrixVectorChecksBothBoundPairs) {
    struct Case {
        const char* name;
        Bounds pRows, pCols, v, r;
        bool fits;
    };
    // 1..400 against 0..399 holds 400 elements both times and must still be refused, since the
    // loops read v through a raw pointer that knows nothing of its bounds.
    const Case cases[] = {
        {"matching", {1, 2}, {1, 400}, {1, 400}, {1, 2}, true},
        {"matching, other lower bounds", {-1, 1}, {0, 4}, {0, 4}, {-1, 1}, true},
        {"v shorter", {1, 2}, {1, 400}, {1, 399}, {1, 2}, false},
        {"v shifted, same count", {1, 2}, {1, 400}, {0, 399}, {1, 2}, false},
        {"r longer", {1, 2}, {1, 400}, {1, 400}, {1, 3}, false},
        {"r shifted, same count", {1, 2}, {1, 400}, {1, 400}, {0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RealMatrix P = matrixOf(c.pRows, c.pCols);
        const RealVector v(c.v.lo, c.v.hi);
        RealVector r(c.r.lo, c.r.hi);
        if (c.fits) {
            EXPECT_NO_THROW(multiplyMatrixVector(P, v, r));
        } else {
            expectTypeMismatch([&] { multiplyMatrixVector(P, v, r); });
        }
    }
}

TEST(MatrixShapes, QuadraticFormNeedsBothDimensionsOnTheVectorBounds) {
    struct Case {
        const char* name;
        Bounds pRows, pCols, v;
        bool fits;
    };
    // The rectangular cases each match v in one dimension only, so both dimensions have to be
    // checked.
    const Case cases[] = {
        {"matching", {1, 2}, {1, 2}, {1, 2}, true},
        {"matching, other lower bounds", {0, 2}, {0, 2}, {0, 2}, true},
        {"rows differ", {1, 3}, {1, 2}, {1, 2}, false},
        {"columns differ", {1, 2}, {1, 3}, {1, 2}, false},
        {"both shifted, same count", {0, 1}, {0, 1}, {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RealMatrix P = matrixOf(c.pRows, c.pCols);
        const RealVector v(c.v.lo, c.v.hi);
        if (c.fits) {
            EXPECT_NO_THROW(quadraticForm(v, P));
        } else {
            expectTypeMismatch([&] { quadraticForm(v, P); });
        }
    }
}

TEST(MatrixShapes, BoundsBelowEmptyAreRefused) {
    // hi = -1 lies below the empty range 1..0. In the matrix it is the columns 3..1 that fail, as
    // the lowest hi allowed there is 2.
    EXPECT_THROW(RealVector(1, -1), Failure);
    EXPECT_THROW(RealMatrix(1, 2, 3, 1), Failure);
    EXPECT_EQ(RealVector(1, 0).size(), 0);
}

TEST(MatrixProducts, IndexWithTheArraysOwnBounds) {
    // P(0..1, 2..4) = [1 2 3; 4 5 6], Q(2..4, -1..0) = [1 0; 0 1; 1 1]
    RealMatrix P(0, 1, 2, 4);
    P(0, 2) = 1; P(0, 3) = 2; P(0, 4) = 3;
    P(1, 2) = 4; P(1, 3) = 5; P(1, 4) = 6;
    RealMatrix Q(2, 4, -1, 0);
    // The elements not set here rely on a new matrix starting at 0.
    Q(2, -1) = 1; Q(3, 0) = 1; Q(4, -1) = 1; Q(4, 0) = 1;

    RealMatrix R(0, 1, -1, 0);
    multiplyMatrices(P, Q, R);
    // 1·1 + 2·0 + 3·1 = 4, and in the next row 4·1 + 5·0 + 6·1 = 10.
    EXPECT_EQ(R(0, -1), 4.0f);
    EXPECT_EQ(R(0, 0), 5.0f);
    EXPECT_EQ(R(1, -1), 10.0f);
    EXPECT_EQ(R(1, 0), 11.0f);

    RealVector v(2, 4);
    v(2) = 1; v(3) = -1; v(4) = 2;
    RealVector r(0, 1);
    multiplyMatrixVector(P, v, r);
    // 1·1 - 2·1 + 3·2 = 5 and 4·1 - 5·1 + 6·2 = 11, both rows taken in one pass of the paired
    // loop.
    EXPECT_EQ(r(0), 5.0f);
    EXPECT_EQ(r(1), 11.0f);

    // Odd row count: the last row goes through on its own.
    RealMatrix T(1, 3, 1, 2);
    T(1, 1) = 1; T(2, 2) = 2; T(3, 1) = 3; T(3, 2) = 4;
    RealVector w(1, 2);
    w(1) = 1; w(2) = 10;
    RealVector t(1, 3);
    multiplyMatrixVector(T, w, t);
    EXPECT_EQ(t(1), 1.0f);
    EXPECT_EQ(t(2), 20.0f);
    // 3·1 + 4·10 = 43, from the single-row tail after rows 1 and 2 went as a pair.
    EXPECT_EQ(t(3), 43.0f);

    // v = (1, 2), P = [1 2; 3 4]: q = 1·(1 + 4) + 2·(3 + 8) = 27
    RealMatrix S(1, 2, 1, 2);
    S(1, 1) = 1; S(1, 2) = 2; S(2, 1) = 3; S(2, 2) = 4;
    RealVector u(1, 2);
    u(1) = 1; u(2) = 2;
    EXPECT_EQ(quadraticForm(u, S), 27.0f);
}

TEST(MatrixProducts, SumsRunInSinglePrecisionInIndexOrder) {
    // 1e8 + 1 is 1e8 in single precision, so the 1 is lost when the sum runs
    // in index order; a wider or reordered sum would keep it.
    RealVector v(1, 3);
    // Floats near 1e8 are 8 apart, so adding 1 rounds back to 1e8 and the last term brings the sum
    // to exactly 0.
    v(1) = 1e8f; v(2) = 1.0f; v(3) = -1e8f;

    RealMatrix ones(1, 2, 1, 3);
    for (int i = 1; i <= 2; ++i) {
        for (int k = 1; k <= 3; ++k) {
            ones(i, k) = 1.0f;
        }
    }
    RealVector r(1, 2);
    multiplyMatrixVector(ones, v, r);
    EXPECT_EQ(r(1), 0.0f);
    EXPECT_EQ(r(2), 0.0f);

    // The same three values as a one-column matrix, to put multiplyMatrices through the same sum.
    RealMatrix column(1, 3, 1, 1);
    for (int k = 1; k <= 3; ++k) {
        column(k, 1) = v(k);
    }
    RealMatrix product(1, 2, 1, 1);
    multiplyMatrices(ones, column, product);
    EXPECT_EQ(product(1, 1), 0.0f);

    // With the identity each inner sum is just x(i), so the form reduces to the sum of squares in
    // the outer loop.
    RealMatrix identity(1, 3, 1, 3);
    for (int k = 1; k <= 3; ++k) {
        identity(k, k) = 1.0f;
    }
    RealVector x(1, 3);
    x(1) = 1e4f; x(2) = 1.0f; x(3) = 1e4f;
    // 1e8 + 1 + 1e8 in index order drops the 1.
    EXPECT_EQ(quadraticForm(x, identity), 2e8f);
}

TEST(MatrixProducts, ResultMayBeAnOperand) {
    RealMatrix P(1, 2, 1, 2);
    P(1, 1) = 1; P(1, 2) = 2; P(2, 1) = 3; P(2, 2) = 4;
    // Without a separate result, writing 7 to P(1, 1) first would make P(1, 2) = 7·2 + 2·4 = 22
    // instead of 1·2 + 2·4 = 10.
    multiplyMatrices(P, P, P);
    EXPECT_EQ(P(1, 1), 7.0f);
    EXPECT_EQ(P(1, 2), 10.0f);
    EXPECT_EQ(P(2, 1), 15.0f);
    EXPECT_EQ(P(2, 2), 22.0f);

    RealMatrix S(1, 2, 1, 2);
    S(1, 1) = 1; S(1, 2) = 2; S(2, 1) = 3; S(2, 2) = 4;
    RealVector v(1, 2);
    v(1) = 1; v(2) = 1;
    multiplyMatrixVector(S, v, v);
    EXPECT_EQ(v(1), 3.0f);
    EXPECT_EQ(v(2), 7.0f);
}

// ---------------------------------------------------------------- designs

struct DesignPoint {
    // Sample number, counted from 1 like the columns of X.
    int k;
    float x1;
    float x2;
};

// Exact comparison is sound here: the expected values are small multiples of one half, which
// single precision holds without rounding.
void expectDesignPoints(const RealMatrix& X, std::initializer_list<DesignPoint> points) {
    for (const DesignPoint& p : points) {
        SCOPED_TRACE("k = " + std::to_string(p.k));
        EXPECT_EQ(X(1, p.k), p.x1);
        EXPECT_EQ(X(2, p.k), p.x2);
    }
}

// Within each block x2 advances one step per sample; x1 keeps its sign.
void expectUnitSteps(const RealMatrix& X, std::initializer_list<Bounds> blocks) {
    for (const Bounds& b : blocks) {
        // Starts at the second sample of the block, so the jump of x2 across a gap is never
        // measured.
        for (int k = b.lo + 1; k <= b.hi; ++k) {
            // A failed ASSERT leaves only this helper; the calling test continues.
            ASSERT_EQ(X(2, k) - X(2, k - 1), 1.0f) << "k = " << k;
            ASSERT_EQ(X(1, k), X(1, b.lo)) << "k = " << k;
        }
    }
}

TEST(BlockDesign, TwoBlockIsPlusGapMinus) {
    const RealMatrix X = twoBlockDesignMatrix(blockSamples, gapSteps);
    ASSERT_EQ(X.rowLo(), 1);
    ASSERT_EQ(X.rowHi(), 2);
    ASSERT_EQ(X.colLo(), 1);
    ASSERT_EQ(X.colHi(), 400);
    // h = 200 and c = 200.5. From sample 200 to 201 x2 goes from -200.5 to 200.5, which is
    // gapSteps + 1 = 401 steps.
    expectDesignPoints(X, {{1, 0.5f, -399.5f},
                           {200, 0.5f, -200.5f},
                           {201, -0.5f, 200.5f},
                           {400, -0.5f, 399.5f}});
    expectUnitSteps(X, {{1, 200}, {201, 400}});
}

TEST(BlockDesign, ThreeBlockIsMinusGapPlusGapMinus) {
    const RealMatrix X = threeBlockDesignMatrix(blockSamples, gapSteps);
    ASSERT_EQ(X.colHi(), 400);
    // The half axis is 400 + 200 = 600 steps, and the jumps follow t = 100 and t = 700. Sample 101
    // therefore sits at t = 501, giving x2 = 501 - 600 - 0.5 = -99.5.
    expectDesignPoints(X, {{1, -0.5f, -599.5f},
                           {100, -0.5f, -500.5f},
                           {101, 0.5f, -99.5f},
                           {300, 0.5f, 99.5f},
                           {301, -0.5f, 500.5f},
                           {400, -0.5f, 599.5f}});
    expectUnitSteps(X, {{1, 100}, {101, 300}, {301, 400}});
}

TEST(BlockDesign, GapFollowsTheGapParameter) {
    const RealMatrix two = twoBlockDesignMatrix(10, 3);  // c = 2
    // From sample 5 to 6 x2 moves from -2 to 2: 4 steps, one more than m. An odd m makes c whole,
    // so x2 takes whole values.
    expectDesignPoints(two, {{1, 0.5f, -6.0f}, {5, 0.5f, -2.0f}, {6, -0.5f, 2.0f}, {10, -0.5f, 6.0f}});

    const RealMatrix three = threeBlockDesignMatrix(8, 2);  // H = 4, P = 6
    expectDesignPoints(three, {{1, -0.5f, -5.5f},
                               {2, -0.5f, -4.5f},
                               {3, 0.5f, -1.5f},
                               {6, 0.5f, 1.5f},
                               {7, -0.5f, 4.5f},
                               {8, -0.5f, 5.5f}});
}

TEST(BlockDesign, OddSampleCountSplitsAtTheEvenNeighbourOfTheHalf) {
    struct Case {
        int n;
        int plusSamples;
    };
    // 2.5 goes down to 2, 3.5 up to 4 and 4.5 down to 4, so rounding halves always up or always
    // down would fail. 6 halves exactly and is the control.
    const Case cases[] = {{5, 2}, {7, 4}, {9, 4}, {6, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        const RealMatrix X = twoBlockDesignMatrix(c.n, 0);
        for (int k = 1; k <= c.n; ++k) {
            EXPECT_EQ(X(1, k), k <= c.plusSamples ? 0.5f : -0.5f) << "k = " << k;
        }
    }
}

TEST(BlockDesign, ThreeBlockAxisThatDoesNotFitTheSamplesIsRefused) {
    // H = 199 is odd: t never meets H/2, so the time axis would run past N.
    EXPECT_THROW(threeBlockDesignMatrix(398, gapSteps), Failure);
    // The half axis is 199 steps. At t = 100 the jump of -1 is undone by the loop's ++t, so t
    // stays put while samples are used up, until number 401 is refused.
    EXPECT_THROW(threeBlockDesignMatrix(blockSamples, -1), Failure);
}

// ---------------------------------------------------------------- fits

float largestMagnitude(const RealVector& D) {
    float largest = 0.0f;
    for (int k = D.lo(); k <= D.hi(); ++k) {
        largest = std::max(largest, std::fabs(D(k)));
    }
    return largest;
}

enum class Model { twoBlock, threeBlock };

// Supplies the suffix of each test name. googletest accepts only letters, digits and underscores
// there.
std::string modelName(const testing::TestParamInfo<Model>& info) {
    return info.param == Model::twoBlock ? "TwoBlock" : "ThreeBlock";
}

// googletest creates a new fixture for each test, so no test inherits matrices built by another.
class BlockFit : public testing::TestWithParam<Model> {
protected:
    // m must be the value the samples were made with; otherwise the fit assumes another time axis.
    BlockFitResult fit(const RealVector& D, int m = gapSteps) {
        return GetParam() == Model::twoBlock ? fits.fitTwoBlockModel(D, m)
                                             : fits.fitThreeBlockModel(D, m);
    }
    const std::optional<BlockFitDesign>& design() const {
        return GetParam() == Model::twoBlock ? fits.twoBlockDesign() : fits.threeBlockDesign();
    }
    RealMatrix designMatrix(int n, int m) const {
        return GetParam() == Model::twoBlock ? twoBlockDesignMatrix(n, m)
                                             : threeBlockDesignMatrix(n, m);
    }
    // D(k) = offset + step·x1(k) + drift·x2(k)
    RealVector samples(float offset, float step, float drift, int n = blockSamples,
                       int m = gapSteps) const {
        const RealMatrix X = designMatrix(n, m);
        RealVector D(1, n);
        for (int k = 1; k <= n; ++k) {
            // The fit has no term for the offset. For the even sample counts used here both rows
            // of X sum to 0, so a constant drops out of step and drift.
            D(k) = offset + step * X(1, k) + drift * X(2, k);
        }
        return D;
    }

    BlockFits fits;
};

TEST_P(BlockFit, NothingIsBuiltBeforeTheFirstCall) {
    // Both models are checked before the first fit, as either could have been built too early.
    EXPECT_FALSE(fits.twoBlockDesign().has_value());
    EXPECT_FALSE(fits.threeBlockDesign().has_value());
    fit(samples(0, 1, 0));
    EXPECT_TRUE(design().has_value());
    // The other fit stays unbuilt.
    const auto& other =
        GetParam() == Model::twoBlock ? fits.threeBlockDesign() : fits.twoBlockDesign();
    EXPECT_FALSE(other.has_value());
}

TEST_P(BlockFit, KeptMatricesMatchTheDesign) {
    // All-zero samples will do, because the kept matrices depend on n and m but not on D.
    fit(RealVector(1, blockSamples));
    ASSERT_TRUE(design().has_value());
    const BlockFitDesign& d = *design();
    EXPECT_EQ(d.n, blockSamples);
    EXPECT_EQ(d.m, gapSteps);
    // 400 samples of (±0.5)² add up to 100 in either model.
    EXPECT_EQ(d.M(1, 1), 100.0f);
    EXPECT_EQ(d.M(1, 2), d.M(2, 1));
    EXPECT_EQ(d.Y.colLo(), 1);
    EXPECT_EQ(d.Y.colHi(), blockSamples);
    if (GetParam() == Model::twoBlock) {
        // Sums of x1·x2 and x2² over the plus and minus halves.
        EXPECT_EQ(d.M(1, 2), -60000.0f);
        // 37333300 exactly; the single-precision sum lands a little off.
        EXPECT_NEAR(d.M(2, 2), 37333300.0f, 400.0f);
        EXPECT_NEAR(d.Mi(1, 1), 0.28f, 1e-4f);
        // Mi(1, 2) is -M(1, 2) divided by a positive determinant, so its sign is opposite to that
        // of M(1, 2).
        EXPECT_GT(d.Mi(1, 2), 0.0f);
    } else {
        // Exactly 0, not just close: the terms are multiples of 0.25 and the running sum does not
        // exceed 27500, so single precision rounds none of them.
        EXPECT_EQ(d.M(1, 2), 0.0f);
        EXPECT_FLOAT_EQ(d.Mi(1, 1), 0.01f);
        EXPECT_EQ(d.Mi(1, 2), 0.0f);
        EXPECT_EQ(d.Mi(2, 1), 0.0f);
    }
    // Mi is the inverse of M.
    EXPECT_NEAR(d.M(1, 1) * d.Mi(1, 1) + d.M(1, 2) * d.Mi(2, 1), 1.0f, 1e-4f);
    EXPECT_NEAR(d.M(2, 1) * d.Mi(1, 2) + d.M(2, 2) * d.Mi(2, 2), 1.0f, 1e-4f);
    // Two products of about 0.045 and opposite sign have to cancel in the two-block model; in the
    // three-block model both are 0.
    EXPECT_NEAR(d.M(1, 1) * d.Mi(1, 2) + d.M(1, 2) * d.Mi(2, 2), 0.0f, 1e-4f);
}

TEST_P(BlockFit, NoiseFreeSamplesAreFittedExactly) {
    struct Case {
        const char* name;
        float offset, step, drift;
    };
    // The drift cases come out right only if x2 counts the steps missing in the gaps, as the
    // samples change by 401 times the drift from one block to the next.
    const Case cases[] = {
        {"pure step with offset", 37.0f, 250.0f, 0.0f},
        {"negative step", -12.0f, -8.0f, 0.0f},
        {"constant", 1234.0f, 0.0f, 0.0f},
        {"zero", 0.0f, 0.0f, 0.0f},
        {"drift of 1 per step across the gaps", 50.0f, 0.0f, 1.0f},
        {"step and drift", -20.0f, 100.0f, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RealVector D = samples(c.offset, c.step, c.drift);
        const BlockFitResult result = fit(D);
        ASSERT_EQ(result.A.lo(), 1);
        ASSERT_EQ(result.A.hi(), 2);
        // Single precision leaves a rounding error that grows with the
        // samples' size (and with the correlation of x1 and x2).
        const float size = largestMagnitude(D);
        // The constant part of the tolerance keeps it above 0 for the all-zero case.
        EXPECT_NEAR(result.A(1), c.step, 5e-4f * size + 1e-4f);
        EXPECT_NEAR(result.A(2), c.drift, 1e-6f * size + 1e-7f);
        // This bound has no constant part, so all-zero samples must give an error of exactly 0.
        EXPECT_LE(result.standardError, 1e-3f * size) << "no residual";
    }
}

TEST_P(BlockFit, ConstantSamplesGiveExactZeros) {
    RealVector D(1, blockSamples);
    for (int k = 1; k <= blockSamples; ++k) {
        // A power of two keeps the sums exact: 6400 for the samples, 102400 for their squares, and
        // 6400/400·6400 = 102400 again. The spread about the mean is then 0, and subtracting a
        // small positive q leaves a negative residual that is clamped to 0.
        D(k) = 16.0f;
    }
    const BlockFitResult result = fit(D);
    EXPECT_NEAR(result.A(1), 0.0f, 1e-4f);
    EXPECT_NEAR(result.A(2), 0.0f, 1e-6f);
    EXPECT_EQ(result.standardError, 0.0f);
}

TEST_P(BlockFit, StepWithGaussianNoiseGivesItsStandardError) {
    constexpr float sigma = 2.0f;
    constexpr float step = 100.0f;
    // The fixed seed gives the same noise on every run, so the tolerances below cannot fail by
    // chance.
    std::mt19937 generator(20240611u);
    // Adding 0.5 before dividing by 2^32 keeps the value strictly between 0 and 1, so the
    // logarithm below never receives 0.
    auto uniform = [&] { return (static_cast<double>(generator()) + 0.5) / 4294967296.0; };
    RealVector D = samples(10.0f, step, 0.0f);
    for (int k = 1; k <= blockSamples; k += 2) {
        // Box-Muller: two independent normal deviates per pair of uniforms.
        const double radius = std::sqrt(-2.0 * std::log(uniform()));
        // A statement of its own, so the order of the two draws is fixed.
        const double angle = 2.0 * std::numbers::pi * uniform();
        D(k) += static_cast<float>(sigma * radius * std::cos(angle));
        D(k + 1) += static_cast<float>(sigma * radius * std::sin(angle));
    }
    const BlockFitResult result = fit(D);
    // Read after the fit, since the design exists only from then on. It comes to about 1.06 for
    // two blocks and 0.2 for three.
    const float expected = sigma * std::sqrt(design()->Mi(1, 1));
    // The residual variance of 398 degrees of freedom estimates sigma² to
    // about 7 %, so sigma to about 3.5 %.
    EXPECT_NEAR(result.standardError, expected, 0.15f * expected);
    // Four standard errors of the step, so the allowance adapts to how well each model determines
    // it.
    EXPECT_NEAR(result.A(1), step, 4.0f * expected);
    EXPECT_NEAR(result.A(2), 0.0f, 0.05f);
}

TEST_P(BlockFit, StepAndDriftAreTheProjectionOfTheSamples) {
    RealVector D(1, blockSamples);
    for (int k = 1; k <= blockSamples; ++k) {
        // A repeatable sequence between -50.5 and 49.5 that follows neither a step nor a drift, so
        // the fit leaves a large residual.
        D(k) = static_cast<float>((k * 37) % 101) - 50.5f;
    }
    const BlockFitResult result = fit(D);
    RealVector projection(1, 2);
    multiplyMatrixVector(design()->Y, D, projection);
    // Equality to the last bit holds because fitWith adds the same products in the same index
    // order as multiplyMatrixVector.
    EXPECT_EQ(result.A(1), projection(1));
    EXPECT_EQ(result.A(2), projection(2));
}

TEST_P(BlockFit, LaterCallsGiveWhatTheFirstGave) {
    const RealVector D = samples(3.0f, 41.0f, 0.125f);
    const BlockFitResult first = fit(D);
    // Other samples with the same n and m, so the matrices stay and the third call shows that
    // nothing of D is carried over.
    fit(samples(-7.0f, 5.0f, 2.0f));
    const BlockFitResult again = fit(D);
    EXPECT_EQ(again.A(1), first.A(1));
    EXPECT_EQ(again.A(2), first.A(2));
    EXPECT_EQ(again.standardError, first.standardError);
}

TEST_P(BlockFit, OtherSampleCountOrGapRebuilds) {
    const RealVector D = samples(0.0f, 30.0f, 0.5f);
    const BlockFitResult first = fit(D);

    struct Case {
        int n;
        int m;
    };
    // Compared with the first call these change m alone, n alone, and both. All three sample
    // counts give an even n/2, as the three-block design requires.
    const Case cases[] = {{blockSamples, 200}, {200, gapSteps}, {8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n) + ", m = " + std::to_string(c.m));
        const BlockFitResult result = fit(samples(5.0f, 30.0f, 0.5f, c.n, c.m), c.m);
        ASSERT_TRUE(design().has_value());
        EXPECT_EQ(design()->n, c.n);
        EXPECT_EQ(design()->m, c.m);
        EXPECT_EQ(design()->Y.colHi(), c.n);
        // Correct only if the matrices were built for this design.
        EXPECT_NEAR(result.A(1), 30.0f, 0.1f);
        EXPECT_NEAR(result.A(2), 0.5f, 5e-4f);
    }

    // Only the latest design is kept, so this call builds the first one again and must reach
    // identical bits.
    const BlockFitResult back = fit(D);
    EXPECT_EQ(back.A(1), first.A(1));
    EXPECT_EQ(back.A(2), first.A(2));
    EXPECT_EQ(back.standardError, first.standardError);
}

TEST_P(BlockFit, SamplesNotStartingAtOneAreATypeMismatch) {
    // The design is built for 1..400 from the upper bound alone; the mismatch shows when fitWith
    // compares the lower bound 0 with 1.
    expectTypeMismatch([&] { fit(RealVector(0, blockSamples)); });
}

INSTANTIATE_TEST_SUITE_P(Models, BlockFit, testing::Values(Model::twoBlock, Model::threeBlock),
                         modelName);

TEST(BlockFits, TheTwoFitsAreIndependent) {
    BlockFits fits;
    // Left at zero, as only the kept designs are examined.
    RealVector D(1, blockSamples);
    fits.fitTwoBlockModel(D, gapSteps);
    fits.fitThreeBlockModel(D, 200);
    EXPECT_EQ(fits.twoBlockDesign()->m, gapSteps);
    EXPECT_EQ(fits.threeBlockDesign()->m, 200);
    // The sign of M(1, 2) tells the models apart: negative for two blocks, 0 for three. A design
    // stored in the wrong place would show here.
    EXPECT_LT(fits.twoBlockDesign()->M(1, 2), 0.0f);
    EXPECT_EQ(fits.threeBlockDesign()->M(1, 2), 0.0f);
}

}  // namespace
}  // namespace tevrak
