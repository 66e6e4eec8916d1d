// The two bulk-block fits per call once their matrices are built.
#include <benchmark/benchmark.h>

#include <random>

#include "tevrak/link/block_fit.h"

namespace {

// The fixed seed gives each run and both fits the same data.
tevrak::RealVector noisyStep() {
    tevrak::RealVector d(1, 400);
    std::mt19937 gen(7);
    std::normal_distribution<float> noise(0.0f, 3.0f);
    // Indices start at 1. Before noise, k = 100 gives 20, k = 200 gives 1500 + 40 = 1540, and k =
    // 301 drops back to 60.2.
    for (int k = 1; k <= 400; ++k) d(k) = (k > 100 && k <= 300 ? 1500.0f : 0.0f) + 0.2f * k + noise(gen);
    return d;
}

void BM_fitThreeBlockModel(benchmark::State& state) {
    tevrak::BlockFits fits;
    auto d = noisyStep();
    // An untimed call on the same object, so first-use work stays out of the loop.
    fits.fitThreeBlockModel(d, 400);
    for (auto _ : state) benchmark::DoNotOptimize(fits.fitThreeBlockModel(d, 400));
}
BENCHMARK(BM_fitThreeBlockModel);

void BM_fitTwoBlockModel(benchmark::State& state) {
    tevrak::BlockFits fits;
    auto d = noisyStep();
    fits.fitTwoBlockModel(d, 400);
    for (auto _ : state) benchmark::DoNotOptimize(fits.fitTwoBlockModel(d, 400));
}
BENCHMARK(BM_fitTwoBlockModel);

}  // namespace
