#include "sim/demo_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tevrak/platform/test_devices.h"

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

// Without openings (a line that cannot tell them) all is one series: the
// tray coming round is read again at the same step, and the next opening
// is the next step.
TEST(DemoSeries, TheTrayComingRoundAgainStaysAtItsStep) {
    DemoSeries series;
    const std::vector<double> values = round(series, 0, 1 + 2 * Tray::traySize + 1);
    EXPECT_EQ(values[1 + Tray::traySize], Tray::specimenAt(0, 0));
    EXPECT_EQ(values[2 * Tray::traySize], Tray::specimenAt(Tray::traySize - 1, 0));
    EXPECT_EQ(values.back(), Tray::specimenAt(0, 0));
    EXPECT_EQ(round(series, 1, 2).back(), Tray::specimenAt(0, 1));
}

// tivan.sav as the operator left it: the holder option and the directions.
std::string tivanOptions(const TempFolder& folder, const std::string& holder, const std::string& directions) {
    const std::string file = (folder.path() / "tivan.sav").string();
    std::ofstream(file, std::ios::binary) << "L\r\n4\r\n1\r\nB\r\nC\r\nN\r\n" << holder << "\r\n"
                                          << directions << "\r\n";
    return file;
}

TEST(DemoSeries, TivanOptionsTellTheHolderAndTheDirections) {
    TempFolder folder;
    struct Case {
        std::string holder, directions;
        std::vector<double> values;
    };
    const Case cases[] = {
        {"M", "1", {Tray::holder, Tray::specimenAt(0, 0), Tray::specimenAt(1, 0)}},
        {"N", "1", {Tray::specimenAt(0, 0), Tray::specimenAt(1, 0)}},
        {"I", "3", {Tray::specimenAt(0, 0, 0), Tray::specimenAt(0, 0, 1), Tray::specimenAt(0, 0, 2),
                    Tray::specimenAt(1, 0, 0)}},
        {"M", "3", {Tray::holder, Tray::specimenAt(0, 0, 0), Tray::specimenAt(0, 0, 1), Tray::specimenAt(0, 0, 2),
                    Tray::specimenAt(1, 0, 0)}},
    };
    for (const Case& c : cases) {
        DemoSeries series({{}, tivanOptions(folder, c.holder, c.directions), {}});
        EXPECT_EQ(round(series, 1, static_cast<int>(c.values.size())), c.values) << c.holder << c.directions;
    }
    // Read at each opening: the operator changed the options in between.
    DemoSeries series({{}, tivanOptions(folder, "M", "1"), {}});
    round(series, 1, 2);
    tivanOptions(folder, "N", "3");
    EXPECT_EQ(round(series, 2, 2), (std::vector<double>{Tray::specimenAt(0, 1, 0), Tray::specimenAt(0, 1, 1)}));
}

// A specimen keeps its fabric through the heating: its three directions
// differ by a few per cent, but never by 5 %.
TEST(DemoSeries, TheDirectionsOfASpecimenDifferByAFewPerCent) {
    for (int j = 0; j < Tray::traySize; ++j)
        for (int step = 0; step < 40; ++step) {
            double low = 1e9, high = 0, sum = 0;
            for (int d = 0; d < Tray::directions; ++d) {
                const double k = Tray::specimenAt(j, step, d);
                low = std::min(low, k), high = std::max(high, k), sum += k;
            }
            EXPECT_LT(high - low, 0.05 * low) << "specimen " << j << " step " << step;
            EXPECT_GT(high - low, 0.01 * low) << "specimen " << j << " step " << step;
            EXPECT_NEAR(sum / Tray::directions, Tray::specimenAt(j, step), 1e-9 * sum);
        }
}

// The program's last line in the journal since the opening: a holder or
// vessel reading not kept means it is measured once more.
TEST(DemoSeries, AHolderMeasuredOnceMoreIsTheHolder) {
    TempFolder folder;
    const std::string journal = (folder.path() / "journal").string();
    std::filesystem::create_directory(journal);
    const std::string day = journal + "/2026-12-25.jsonl";
    auto line = [&](const std::string& program, const std::string& measured, const std::string& outcome) {
        std::ofstream(day, std::ios::app) << R"({"program":")" << program << R"(","measured":")" << measured
                                          << R"(","outcome":")" << outcome << "\"}\n";
    };
    line("tivan", "holder", "abandoned");  // of an earlier series: not this one's
    DemoSeries series({{}, tivanOptions(folder, "M", "1"), journal});
    EXPECT_EQ(series.next(1), Tray::holder);
    line("tivan", "holder", "abandoned");
    // Lines damaged or of other types are no reading.
    std::ofstream(day, std::ios::app) << R"({"program":"tivan","measured":3,"outcome":null})" << "\n"
                                      << R"({"program":7,"measured":["holder"]})" << "\n"
                                      << "torn {\"pro\n";
    EXPECT_EQ(series.next(1), Tray::holder);
    line("brolix", "vessel", "abandoned");
    line("tivan", "holder", "too strong");
    EXPECT_EQ(series.next(1), Tray::holder);
    line("tivan", "holder", "stored");
    EXPECT_EQ(series.next(1), Tray::specimenAt(0, 0));
    line("tivan", "specimen", "stored");
    EXPECT_EQ(series.next(1), Tray::specimenAt(1, 0));

    // brolix's bridges are not told tivan's options: its vessel.
    DemoSeries brolix({{}, {}, journal});
    EXPECT_EQ(brolix.next(1), Tray::holder);
    line("tivan", "holder", "abandoned");
    EXPECT_EQ(brolix.next(1), Tray::specimenAt(0, 0));
    DemoSeries again({{}, {}, journal});
    EXPECT_EQ(again.next(1), Tray::holder);
    line("brolix", "vessel", "abandoned");
    EXPECT_EQ(again.next(1), Tray::holder);
    line("brolix", "vessel", "stored");
    EXPECT_EQ(again.next(1), Tray::specimenAt(0, 0));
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
