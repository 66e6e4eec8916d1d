#include "sim/demo_series.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tevrak::sim {

namespace {

// Total susceptibility (E-6) of each untreated specimen of 10 cm³, and
// how strongly each alters on heating.
constexpr double base[DemoSeries::traySize] = {612.4, 655.0, 598.7, 671.3, 630.2, 589.5, 646.8};
constexpr double alteration[DemoSeries::traySize] = {1.00, 0.85, 1.10, 0.95, 1.20, 0.90, 1.05};

// k/k0 at each step of the heating: 20, 100, 150, ... 620 °C.
constexpr double ratio[] = {1.000, 0.998, 0.994, 0.990, 0.987, 0.995, 1.030,
                            1.140, 1.420, 1.950, 2.600, 2.900, 2.300, 1.600};
constexpr int steps = static_cast<int>(std::size(ratio));

double ratioAt(int step) {
    if (step < steps) return ratio[std::max(step, 0)];
    // Past the table it settles, still changing from step to step.
    return 0.8 + (ratio[steps - 1] - 0.8) * std::pow(0.85, step - (steps - 1));
}

// The step the next round begins at, as a file keeps it; -1 when there
// is none or it holds no step.
int storedStep(const std::string& file) {
    std::ifstream in(file);
    long step = -1;
    if (!(in >> step) || step < 0 || step > 1000000) return -1;
    return static_cast<int>(step);
}

// Written whole under another name and renamed, so that a bridge reading
// it never sees half a number; a file that cannot be written is no step.
void storeStep(const std::string& file, int step) {
    const std::string temporary = file + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << step << "\n";
        if (!out.flush()) return;
    }
    std::rename(temporary.c_str(), file.c_str());
}

}  // namespace

double DemoSeries::specimenAt(int specimen, int step) {
    const int j = std::clamp(specimen, 0, traySize - 1);
    return base[j] * (1 + alteration[j] * (ratioAt(step) - 1));
}

double DemoSeries::next(int opening) {
    if (!started_ || opening != opening_) {
        if (lastStep_ >= 0) step_ = lastStep_ + 1;
        if (!stepFile_.empty()) step_ = std::max(step_, storedStep(stepFile_));
        started_ = true;
        opening_ = opening;
        readings_ = 0;
    }
    if (readings_++ == 0) return holder;
    const int k = readings_ - 2;  // the specimens read so far in this round
    const int step = step_ + k / traySize;
    if (!stepFile_.empty() && step != lastStep_) storeStep(stepFile_, step + 1);
    lastStep_ = step;
    return specimenAt(k % traySize, step);
}

}  // namespace tevrak::sim
