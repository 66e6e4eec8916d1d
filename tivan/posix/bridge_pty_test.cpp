// tivan on line against the bridge simulator on a pseudo-terminal: the
// real serial port and the bridge's own timing, on the program's fake
// clock, so that its own pauses pass at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <nlohmann/json.hpp>

#include "sim/demo_series.h"
#include "sim/qmb4_model.h"
#include "sim/posix/sim_rig_test_util.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tivan/shell.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using testing::crlfLines;
using testing::title1;
using testing::title3;

struct TivanRig : tevrak::sim::testing::SimRig<Context> {
    TivanRig(const std::vector<std::string>& simArgs, const std::vector<std::string>& codes)
        : SimRig(simArgs) {
        td.driveC.write("tivan.sav", crlfLines(codes));
        td.screen.attach(&history);
        keyboard.press(tevrak::keys::insert);
    }
    ~TivanRig() { td.screen.attach(nullptr); }
    void answers(const std::vector<std::string>& lines) {
        for (const auto& l : lines) keyboard.answer(l);
    }
    int run() {
        int status = runProgram(s);
        EXPECT_TRUE(keyboard.empty());
        return status;
    }
    tevrak::ScreenLog history;
};


TEST(TivanOnBridgeSim, Qmb5rThreeDirectionsWithTheLog) {
    TivanRig rig({"--model", "QMB-5R", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace", "--kappa",
                  "1000,1100,1200,40"},
                 {"L", "R", "1", "B", "C", "Y", "N", "3"});
    rig.answers({"series", "", "5", "S1", "NRM", "", "", "", "S2", "AF10", "", "", "", "0"});
    ASSERT_EQ(rig.run(), 0) << rig.screen();
    // The readings refer to 10 cm3; the specimens have 5.
    const std::vector<std::string> records = {
        title3,
        "S1            B  5        NRM      2200      2000      2200      2400     ",
        "S2            B  5        AF10     80        80        80        80       ",
    };
    EXPECT_EQ(rig.td.driveC.read("SERIES.SU3"), crlfLines(records));
    const std::vector<std::string> log = {
        "", "     SUSCEPTIBILITY OF SPECIMENS IN THE FILE: SERIES.SU3", "", "     " + title3, "",
        "     " + records[1], "     " + records[2], "\f",
    };
    EXPECT_EQ(rig.td.printer.lines, log);
}

// The journal of a run on a real port: the device COM1 maps to, and blocks
// whose words fit again to what the program stored.
TEST(TivanOnBridgeSim, Qmb5rJournalOfARealPort) {
    TivanRig rig({"--model", "QMB-5R", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace", "--kappa",
                  "1000,1100,1200"},
                 {"L", "R", "1", "B", "C", "N", "N", "3"});
    tevrak::TempFolder journal;
    rig.s.journal.configure(journal.path(), [] { return tevrak::journal::LocalTime{2026, 12, 25}; });
    rig.answers({"series", "", "10", "S1", "NRM", "", "", "", "0"});
    ASSERT_EQ(rig.run(), 0) << rig.screen();
    const auto lines = tevrak::journal::readJournalFile(journal.path() / "2026-12-25.jsonl", {});
    ASSERT_EQ(lines.size(), 3u);
    tevrak::BlockFits fits;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(k);
        const auto& line = lines[k];
        EXPECT_EQ(line["port"], "COM1");
        EXPECT_EQ(line["device"], rig.sim.devicePath());
        EXPECT_EQ(line["direction"], k + 1);
        // The record is written with the third direction.
        EXPECT_EQ(line["outcome"], k < 2 ? "taken" : "stored");
        const auto words = line["raw"]["words"].get<std::vector<int>>();
        ASSERT_EQ(words.size(), 401u);
        tevrak::RealVector D(1, 400);
        for (int i = 1; i <= 400; ++i) D(i) = static_cast<float>(words[static_cast<std::size_t>(i)] - 8192);
        const float step = fits.fitThreeBlockModel(D, 400).A(1);
        EXPECT_EQ(tevrak::journal::floatOf(line["raw"]["fit"]["step"]), step);
        const float scale = tevrak::journal::floatOf(line["raw"]["calibration"]) *
                            std::pow(10.0f, static_cast<float>(words[0] - 5)) / 7000.0f *
                            tevrak::journal::floatOf(line["raw"]["resultFactor"]);
        EXPECT_EQ(tevrak::journal::floatOf(line["reading"]), step * scale * 1000000.0f);
    }
}

// Range changes for the holder and the specimens, and a specimen too
// strong for range 11 that gives its record number to the next one.
TEST(TivanOnBridgeSim, Qmb4WithATooStrongSpecimen) {
    TivanRig rig({"--model", "QMB-4", "--kappa", "25,1234,250000,600", "--measure-delay", "0.1", "--wait-answers",
                  "1", "--no-pace"},
                 {"L", "4", "1", "B", "C", "Y", "M", "1"});
    rig.answers({"", "", "n", "25"});  // holder: ready, too low (range 5 to 1), once is enough, selected
    rig.answers({"strong", "", "10"});
    rig.answers({"A", "", "", ""});       // too high: range 1 to 5
    rig.answers({"STRONG", "", "", ""});  // too high: range 5 to 11, then too strong
    rig.answers({"B", "", "", ""});       // too low: range 11 to 4
    rig.answers({"0"});
    ASSERT_EQ(rig.run(), 0) << rig.screen();
    const std::vector<std::string> records = {
        title1,
        "A             B  10                1209     ",
        "B             B  10                575      ",
    };
    EXPECT_EQ(rig.td.driveC.read("STRONG.SU1"), crlfLines(records));
    EXPECT_EQ(rig.s.recordNumber, 3);
    EXPECT_EQ(rig.td.printer.lines.size(), 8u);
    EXPECT_EQ(rig.td.printer.lines[6], "     " + records[2]);
    EXPECT_TRUE(rig.history.began(6, "Holder Susceptibility (in E-6) =      25.0"));
    EXPECT_TRUE(rig.history.began(3, " reading is too low, change range, press ENTER and re-measure?"));
    EXPECT_TRUE(rig.history.began(3, " reading is too high, change range, press ENTER and re-measure?"));
    EXPECT_TRUE(rig.history.began(3, " specimen is too strong, cannot be measured"));
    auto& bridge = dynamic_cast<tevrak::sim::Qmb4Model&>(rig.sim.model());
    EXPECT_EQ(bridge.readingsSent(), 8);
}

TEST(TivanOnBridgeSim, Qmf5ThreeDirectionsWithTheHolder) {
    TivanRig rig({"--model", "QMF-5", "--interval", "0.2", "--kappa", "2.5,128.4,2.1,2.95"},
                 {"L", "M", "1", "B", "C", "N", "M", "3"});
    rig.answers({"", "n", "2.5", "mini", "", "10", "A", "", "", "", "", "0"});
    ASSERT_EQ(rig.run(), 0) << rig.screen();
    EXPECT_EQ(rig.td.driveC.read("MINI.SU3"),
              crlfLines({title3, "A             B  10                42        125.9    -400.0E-03 450.0E-03"}));
    EXPECT_TRUE(rig.history.began(6, "Holder Susceptibility (in E-6) =       2.5"));
    EXPECT_TRUE(rig.td.printer.lines.empty());
}

// The demonstration series as run.sh starts it for tivan: a holder
// measured twice reads as the holder both times, and each specimen's
// three directions are one specimen's, within 5 % of each other.
TEST(TivanOnBridgeSim, TheDemoSeriesReadsOneSpecimenInItsThreeDirections) {
    const std::vector<std::string> codes = {"L", "R", "1", "B", "C", "N", "M", "3"};
    tevrak::TempFolder sources;
    // The bridge reads the options the program leaves on drive C:.
    std::ofstream(sources.path() / "tivan.sav", std::ios::binary) << crlfLines(codes);
    TivanRig rig({"--model", "auto", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace", "--tivan-options",
                  (sources.path() / "tivan.sav").string(), "--journal", sources.path().string()},
                 codes);
    rig.s.journal.configure(sources.path(), [] { return tevrak::journal::LocalTime{2026, 12, 25}; });
    rig.answers({"", "y", "n", "1.8", "demo", "", "10"});
    for (const char* name : {"S-1", "S-2", "S-3"}) rig.answers({name, "T600", "", "", ""});
    rig.answers({"0"});
    ASSERT_EQ(rig.run(), 0) << rig.screen();
    const auto lines = tevrak::journal::readJournalFile(sources.path() / "2026-12-25.jsonl", {});
    ASSERT_EQ(lines.size(), 11u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(lines[k]["measured"], "holder");
        EXPECT_NEAR(tevrak::journal::floatOf(lines[k]["reading"]), tevrak::sim::DemoSeries::holder, 0.05);
    }
    const std::string data = rig.td.driveC.read("DEMO.SU3");
    ASSERT_EQ(data.size(), 4 * 76u);
    for (int r = 1; r < 4; ++r) {
        SCOPED_TRACE(r);
        const std::string record = data.substr(r * 76, 76);
        double low = 1e9, high = 0;
        for (int d = 0; d < 3; ++d) {
            const double k = std::stod(record.substr(44 + 10 * d, 10));
            low = std::min(low, k), high = std::max(high, k);
        }
        EXPECT_GT(low, 500);
        EXPECT_LT(high - low, 0.05 * low) << record;
    }
}

}  // namespace
}  // namespace tivan
