#pragma once
// Least-squares fit of a bulk data block: step (susceptibility) and drift,
// with the standard error of the step, plus the small single-precision
// matrix operations the fits are built from.
//
// Arrays carry their bounds, as the fit formulas index them from 1. All sums
// accumulate from 0 in single precision in index order, so results are
// reproducible to the last bit.
#include <cassert>
#include <cstddef>
#include <optional>
#include <vector>

namespace tevrak {

// Single-precision vector with index bounds lo..hi (hi = lo - 1 is empty).
// Elements start at 0. Bounds with hi < lo - 1 raise "Subscript out of range".
class RealVector {
public:
    RealVector() = default;
    RealVector(int lo, int hi);

    int lo() const { return lo_; }
    int hi() const { return hi_; }
    int size() const { return hi_ - lo_ + 1; }

    float& operator()(int i) {
        assert(i >= lo_ && i <= hi_);
        return values_[static_cast<std::size_t>(i - lo_)];
    }
    float operator()(int i) const {
        assert(i >= lo_ && i <= hi_);
        return values_[static_cast<std::size_t>(i - lo_)];
    }

    float* data() { return values_.data(); }
    const float* data() const { return values_.data(); }

private:
    int lo_ = 1;
    int hi_ = 0;
    std::vector<float> values_;
};

// Single-precision matrix with row bounds rowLo..rowHi and column bounds
// colLo..colHi, stored row by row. Elements start at 0.
class RealMatrix {
public:
    RealMatrix() = default;
    RealMatrix(int rowLo, int rowHi, int colLo, int colHi);

    int rowLo() const { return rowLo_; }
    int rowHi() const { return rowHi_; }
    int colLo() const { return colLo_; }
    int colHi() const { return colHi_; }
    int rows() const { return rowHi_ - rowLo_ + 1; }
    int cols() const { return colHi_ - colLo_ + 1; }

    float& operator()(int i, int j) { return values_[offset(i, j)]; }
    float operator()(int i, int j) const { return values_[offset(i, j)]; }

    // Start of row i; the row's columns follow contiguously.
    float* row(int i) { return values_.data() + rowOffset(i); }
    const float* row(int i) const { return values_.data() + rowOffset(i); }

private:
    std::size_t rowOffset(int i) const {
        assert(i >= rowLo_ && i <= rowHi_);
        return static_cast<std::size_t>(i - rowLo_) * static_cast<std::size_t>(cols());
    }
    std::size_t offset(int i, int j) const {
        assert(i >= rowLo_ && i <= rowHi_ && j >= colLo_ && j <= colHi_);
        return static_cast<std::size_t>(i - rowLo_) * static_cast<std::size_t>(cols()) +
               static_cast<std::size_t>(j - colLo_);
    }

    int rowLo_ = 1;
    int rowHi_ = 0;
    int colLo_ = 1;
    int colHi_ = 0;
    std::vector<float> values_;
};

// R(i, j) = sum over k of P(i, k)·Q(k, j). R must already have the row bounds
// of P and the column bounds of Q, and the row bounds of Q must be the column
// bounds of P; otherwise Failure("Type mismatch").
void multiplyMatrices(const RealMatrix& P, const RealMatrix& Q, RealMatrix& R);

// r(i) = sum over k of P(i, k)·v(k). r must already have the row bounds of P,
// and v the column bounds of P; otherwise Failure("Type mismatch").
void multiplyMatrixVector(const RealMatrix& P, const RealVector& v, RealVector& r);

// q = sum over i of v(i)·(sum over k of P(i, k)·v(k)). Both dimensions of P
// must have the bounds of v; otherwise Failure("Type mismatch").
float quadraticForm(const RealVector& v, const RealMatrix& P);

// Design matrices X(1..2, 1..n): row 1 the step pattern x1 (±0.5), row 2 the
// sample time x2 in sample steps, centred on the block, with m steps missing
// in each gap. Two-block: plus, gap, minus. Three-block: minus, gap, plus,
// gap, minus. A three-block design whose time axis does not fit n samples
// (odd n/2, or m < 0) raises "Subscript out of range".
RealMatrix twoBlockDesignMatrix(int n, int m);
RealMatrix threeBlockDesignMatrix(int n, int m);

struct BlockFitResult {
    RealVector A;  // A(1) step, A(2) drift per sample step
    float standardError = 0.0f;  // of A(1)
};

// What a fit keeps after building, for the n and m it was built for.
struct BlockFitDesign {
    int n = 0;
    int m = 0;
    RealMatrix M;   // X·Xᵀ
    RealMatrix Mi;  // its inverse as the fit uses it
    RealMatrix Y;   // Mi·X
};

// The two fits of a bulk data block with their built matrices. Each fit is
// built on its first call and kept; a call with another sample count or gap
// parameter rebuilds it, so the kept matrices always match the call.
class BlockFits {
public:
    // D(1..N), N = D.hi(); used after a block preceded by an end marker.
    BlockFitResult fitTwoBlockModel(const RealVector& D, int m);
    // D(1..N), N = D.hi(); used after a complete block.
    BlockFitResult fitThreeBlockModel(const RealVector& D, int m);

    // The kept matrices of each fit; empty before its first call.
    const std::optional<BlockFitDesign>& twoBlockDesign() const { return twoBlock_; }
    const std::optional<BlockFitDesign>& threeBlockDesign() const { return threeBlock_; }

private:
    std::optional<BlockFitDesign> twoBlock_;
    std::optional<BlockFitDesign> threeBlock_;
};

}  // namespace tevrak
