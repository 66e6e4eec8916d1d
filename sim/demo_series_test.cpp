#include "sim/demo_series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "tevrak/testing/test_devices.h"

namespace tevrak::sim {
namespace {

using Tray = DemoSeries;

// The values of `count` measurements in one opening of the port.
std::vector<double> round(DemoSeries& series, int opening, int count) {
    std::vector<double> values;
    for (int k = 0; k < count; ++k) values.push_back(series.next(opening));
    return values;
}

TEST(DemoSeries, EachOpeningReadsTheHolderThenTheTrayOneStepOn) {
    DemoSeries series;
    for (int step = 0; step < 3; ++step) {
        const std::vector<double> values = round(series, step + 1, 4);
        EXPECT_EQ(values[0], Tray::holder) << "step " << step;
        for (int j = 0; j < 3; ++j) EXPECT_EQ(values[j + 1], Tray::specimenAt(j, step)) << "step " << step;
    }
}

TEST(DemoSeries, AnOpeningThatReadOnlyTheHolderIsNoStep) {
    DemoSeries series;
    round(series, 1, 2);
    round(series, 2, 1);
    round(series, 3, 1);
    EXPECT_EQ(round(series, 4, 2), (std::vector<double>{Tray::holder, Tray::specimenAt(0, 1)}));
}

// Without openings (a line that cannot tell them) or past the tray, the
// series goes on a step, and the next opening starts on a step not read yet.
TEST(DemoSeries, TheTrayComingRoundAgainIsTheNextStep) {
    DemoSeries series;
    const std::vector<double> values = round(series, 0, 1 + 2 * Tray::traySize + 1);
    EXPECT_EQ(values[1 + Tray::traySize], Tray::specimenAt(0, 1));
    EXPECT_EQ(values[2 * Tray::traySize], Tray::specimenAt(Tray::traySize - 1, 1));
    EXPECT_EQ(values.back(), Tray::specimenAt(0, 2));
    EXPECT_EQ(round(series, 1, 2).back(), Tray::specimenAt(0, 3));
}

// Kept in a step file, the series goes on where the last run left it, and
// two bridges given one file (the two ports) share its steps.
TEST(DemoSeries, AStepFileCarriesTheStepFromRunToRun) {
    TempFolder folder;
    const std::string file = (folder.path() / "bridgesim.step").string();
    {
        DemoSeries first(file);
        round(first, 1, 2);
        round(first, 2, 2);
    }
    DemoSeries com1(file), com2(file);
    EXPECT_EQ(round(com1, 1, 2).back(), Tray::specimenAt(0, 2));
    EXPECT_EQ(round(com2, 1, 3).back(), Tray::specimenAt(1, 3));
    EXPECT_EQ(round(com1, 2, 2).back(), Tray::specimenAt(0, 4));
    std::ifstream in(file);
    int step = 0;
    in >> step;
    EXPECT_EQ(step, 5);
    // A file that holds no step is a fresh start.
    std::ofstream(file) << "x\n";
    DemoSeries fresh(file);
    EXPECT_EQ(round(fresh, 1, 2).back(), Tray::specimenAt(0, 0));
}

// Plausible for a heating: every specimen changes at every step (never the
// same value twice running), stays within a range a bridge reads on a
// 10 cm³ specimen, and rises well above where it began before it falls.
TEST(DemoSeries, EverySpecimenChangesFromStepToStepLikeAHeating) {
    for (int j = 0; j < Tray::traySize; ++j) {
        double highest = 0;
        for (int step = 0; step < 40; ++step) {
            const double k = Tray::specimenAt(j, step), next = Tray::specimenAt(j, step + 1);
            EXPECT_NE(k, next) << "specimen " << j << " step " << step;
            EXPECT_GT(k, 100) << "specimen " << j << " step " << step;
            EXPECT_LT(k, 5000) << "specimen " << j << " step " << step;
            highest = std::max(highest, k);
        }
        EXPECT_GT(highest, 2 * Tray::specimenAt(j, 0)) << "specimen " << j;
        EXPECT_LT(Tray::specimenAt(j, 40), 0.6 * highest) << "specimen " << j;
    }
}

// Specimens of one site: close to each other, but each its own.
TEST(DemoSeries, TheSpecimensOfTheTrayDiffer) {
    for (int a = 0; a < Tray::traySize; ++a)
        for (int b = a + 1; b < Tray::traySize; ++b) {
            const double ka = Tray::specimenAt(a, 0), kb = Tray::specimenAt(b, 0);
            EXPECT_NE(ka, kb);
            EXPECT_LT(std::abs(ka - kb), 0.2 * ka);
        }
}

}  // namespace
}  // namespace tevrak::sim
