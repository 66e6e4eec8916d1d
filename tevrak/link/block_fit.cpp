/*
 * Fits a step and a linear drift to a block of samples by least squares, in single precision
 * throughout. The design matrix X depends on n and m alone, so buildDesign derives M, Mi and Y
 * from it once, and fitWith then needs a single pass over the samples. BlockFits holds one built
 * design per model and replaces it when n or m changes. The matrix operations compare index
 * bounds, not element counts, and raise Failure before they write a result.
 */
#include "tevrak/link/block_fit.h"

#include <cmath>
#include <utility>

#include "tevrak/platform/errors.h"

namespace tevrak {

namespace {

// The empty range hi = lo - 1 passes: with lo = 1, hi = 0 is accepted and hi = -1 is refused.
void checkBounds(int lo, int hi) {
    if (hi < lo - 1) {
        throw Failure("Subscript out of range");
    }
}

// Call after checkBounds: a negative count would turn into a huge std::size_t.
std::size_t elementCount(int lo, int hi) { return static_cast<std::size_t>(hi - lo + 1); }

[[noreturn]] void typeMismatch() { throw Failure("Type mismatch"); }

// n / 2 to the nearest integer, a half going to the even neighbour.
int nearestHalf(int n) {
    // 5 gives 2, already even, and stays; 7 gives 3, which is odd, and moves to 4; -3 gives -1 and
    // moves away from zero to -2.
    int h = n / 2;
    if (n % 2 != 0 && h % 2 != 0) {
        h += n > 0 ? 1 : -1;
    }
    return h;
}

BlockFitDesign buildDesign(const RealMatrix& X, int n, int m, bool twoBlock) {
    BlockFitDesign design;
    design.n = n;
    design.m = m;
    design.M = RealMatrix(1, 2, 1, 2);
    for (int i = 1; i <= 2; ++i) {
        // Each off-diagonal sum is formed once and mirrored, which keeps M exactly symmetric.
        for (int j = i; j <= 2; ++j) {
            const float* xi = X.row(i);
            const float* xj = X.row(j);
            float s = 0.0f;
            for (int k = 0; k < X.cols(); ++k) {
                s += xi[k] * xj[k];
            }
            design.M(i, j) = s;
            design.M(j, i) = s;
        }
    }

    const RealMatrix& M = design.M;
    RealMatrix& Mi = design.Mi;
    Mi = RealMatrix(1, 2, 1, 2);
    if (twoBlock) {
        // Determinant of M for the full 2x2 inverse, as the two rows of X are correlated here.
        // With n = m = 400 it is about 100·37333300 - 60000² = 133330000, so Mi(1, 1) is about
        // 0.28.
        const float d = M(1, 1) * M(2, 2) - M(1, 2) * M(2, 1);
        Mi(1, 1) = M(2, 2) / d;
        Mi(2, 2) = M(1, 1) / d;
        Mi(1, 2) = -M(1, 2) / d;
        Mi(2, 1) = -M(2, 1) / d;
    } else {
        // x1 symmetric and x2 antisymmetric about the middle: M is diagonal.
        Mi(1, 1) = 1.0f / M(1, 1);
        Mi(2, 2) = 1.0f / M(2, 2);
        Mi(1, 2) = 0.0f;
        Mi(2, 1) = 0.0f;
    }

    // Y must have its shape before the product. It takes the column bounds of X, which fitWith
    // later compares with those of D.
    design.Y = RealMatrix(1, 2, X.colLo(), X.colHi());
    multiplyMatrices(design.Mi, X, design.Y);
    return design;
}

BlockFitResult fitWith(const BlockFitDesign& design, const RealVector& D) {
    const RealMatrix& Y = design.Y;
    if (Y.colLo() != D.lo() || Y.colHi() != D.hi()) {
        typeMismatch();
    }
    // A = Y·D and the sums S1, S2 in one pass: four independent sums, each
    // in index order, so the results equal those of separate passes.
    const float* y1 = Y.row(1);
    const float* y2 = Y.row(2);
    const float* samples = D.data();
    const int n = D.size();
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    for (int k = 0; k < n; ++k) {
        const float d = samples[k];
        a1 += y1[k] * d;
        a2 += y2[k] * d;
        s1 += d;
        s2 += d * d;
    }
    BlockFitResult result{RealVector(1, 2), 0.0f};
    result.A(1) = a1;
    result.A(2) = a2;

    const float nReal = static_cast<float>(design.n);
    // Sum of squares about the mean. Subtracting q, the part explained by step and drift, leaves
    // the residual sum of squares.
    const float v = s2 - (s1 / nReal) * s1;
    const float q = quadraticForm(result.A, design.M);
    float r = (v - q) / static_cast<float>(design.n - 2);
    if (r < 0.0f) {
        r = 0.0f;  // rounding can take the residual just below 0
    }
    result.standardError = std::sqrt(design.Mi(1, 1) * r);
    return result;
}

}  // namespace

RealVector::RealVector(int lo, int hi) : lo_(lo), hi_(hi) {
    checkBounds(lo, hi);
    values_.assign(elementCount(lo, hi), 0.0f);
}

RealMatrix::RealMatrix(int rowLo, int rowHi, int colLo, int colHi)
    : rowLo_(rowLo), rowHi_(rowHi), colLo_(colLo), colHi_(colHi) {
    checkBounds(rowLo, rowHi);
    checkBounds(colLo, colHi);
    values_.assign(elementCount(rowLo, rowHi) * elementCount(colLo, colHi), 0.0f);
}

void multiplyMatrices(const RealMatrix& P, const RealMatrix& Q, RealMatrix& R) {
    if (P.rowLo() != R.rowLo() || P.rowHi() != R.rowHi() || Q.rowLo() != P.colLo() ||
        Q.rowHi() != P.colHi() || Q.colLo() != R.colLo() || Q.colHi() != R.colHi()) {
        typeMismatch();
    }
    if (&R == &P || &R == &Q) {
        // The result would overwrite an operand while it is still being read.
        RealMatrix product(R.rowLo(), R.rowHi(), R.colLo(), R.colHi());
        // Recurses once only, since product is a new object and so neither operand.
        multiplyMatrices(P, Q, product);
        R = std::move(product);
        return;
    }
    for (int i = P.rowLo(); i <= P.rowHi(); ++i) {
        for (int j = Q.colLo(); j <= Q.colHi(); ++j) {
            float s = 0.0f;
            for (int k = P.colLo(); k <= P.colHi(); ++k) {
                s += P(i, k) * Q(k, j);
            }
            R(i, j) = s;
        }
    }
}

void multiplyMatrixVector(const RealMatrix& P, const RealVector& v, RealVector& r) {
    if (P.rowLo() != r.lo() || P.rowHi() != r.hi() || P.colLo() != v.lo() ||
        P.colHi() != v.hi()) {
        typeMismatch();
    }
    if (&r == &v) {
        RealVector product(r.lo(), r.hi());
        multiplyMatrixVector(P, v, product);
        r = std::move(product);
        return;
    }
    const float* x = v.data();
    const int n = v.size();
    int i = P.rowLo();
    // Two rows per pass: two independent sums, each still in index order.
    for (; i < P.rowHi(); i += 2) {
        const float* a = P.row(i);
        const float* b = P.row(i + 1);
        float sa = 0.0f;
        float sb = 0.0f;
        for (int k = 0; k < n; ++k) {
            sa += a[k] * x[k];
            sb += b[k] * x[k];
        }
        r(i) = sa;
        r(i + 1) = sb;
    }
    // One row is left when the row count is odd: for rows 1..3 the loop takes 1 and 2 and stops at
    // i = 3. With no rows, i is already past rowHi and both parts are skipped.
    if (i == P.rowHi()) {
        const float* a = P.row(i);
        float sa = 0.0f;
        for (int k = 0; k < n; ++k) {
            sa += a[k] * x[k];
        }
        r(i) = sa;
    }
}

float quadraticForm(const RealVector& v, const RealMatrix& P) {
    if (P.rowLo() != v.lo() || P.rowHi() != v.hi() || P.colLo() != v.lo() ||
        P.colHi() != v.hi()) {
        typeMismatch();
    }
    float q = 0.0f;
    for (int i = v.lo(); i <= v.hi(); ++i) {
        // s is element i of P·v, so P need not be symmetric.
        float s = 0.0f;
        for (int k = v.lo(); k <= v.hi(); ++k) {
            s += P(i, k) * v(k);
        }
        q += v(i) * s;
    }
    return q;
}

RealMatrix twoBlockDesignMatrix(int n, int m) {
    RealMatrix X(1, 2, 1, n);
    const int h = nearestHalf(n);
    // Half the distance between the samples on either side of the gap. For n = 10, m = 3: h = 5
    // and c = 2, so x2 runs -6..-2, then 2..6, with m + 1 = 4 steps across the gap.
    const float c = static_cast<float>(m + 1) / 2.0f;
    for (int k = 1; k <= n; ++k) {
        const bool first = k <= h;
        X(1, k) = first ? 0.5f : -0.5f;
        X(2, k) = first ? static_cast<float>(k - h) - c : static_cast<float>(k - h) + c - 1.0f;
    }
    return X;
}

RealMatrix threeBlockDesignMatrix(int n, int m) {
    RealMatrix X(1, 2, 1, n);
    const int h = nearestHalf(n);
    // Half the length of the time axis, gaps included. t walks that axis while j counts the
    // samples stored.
    const int p = m + h;
    float sign = -0.5f;
    int j = 1;
    for (int t = 1; t <= 2 * p; ++t) {
        if (j > n) {
            // The time axis holds more passes than samples: the block and
            // gap sizes do not fit together.
            throw Failure("Subscript out of range");
        }
        X(1, j) = sign;
        X(2, j) = static_cast<float>(t - p) - 0.5f;
        // t against h/2 and p + h/2 as reals: no jump when h is odd.
        if (2 * t == h || 2 * t == 2 * p + h) {
            // Skips the gap; the loop's own ++t then lands on the next block. For n = 8, m = 2 (h
            // = 4, p = 6) the jumps come at t = 2, on to 5, and at t = 8, on to 11.
            t += m;
            sign = -sign;
        }
        ++j;
    }
    return X;
}

BlockFitResult BlockFits::fitTwoBlockModel(const RealVector& D, int m) {
    const int n = D.hi();
    if (!twoBlock_ || twoBlock_->n != n || twoBlock_->m != m) {
        // Assigned only once the build has succeeded, so a failure while building leaves the
        // earlier design in place.
        twoBlock_ = buildDesign(twoBlockDesignMatrix(n, m), n, m, true);
    }
    return fitWith(*twoBlock_, D);
}

BlockFitResult BlockFits::fitThreeBlockModel(const RealVector& D, int m) {
    const int n = D.hi();
    if (!threeBlock_ || threeBlock_->n != n || threeBlock_->m != m) {
        // An n and m that do not fit together raise Failure here, before fitWith sees the samples.
        threeBlock_ = buildDesign(threeBlockDesignMatrix(n, m), n, m, false);
    }
    return fitWith(*threeBlock_, D);
}

}  // namespace tevrak
