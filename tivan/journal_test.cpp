// tivan's journal lines: the holder, three directions stored together or
// not at all, and the manual readings.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/link.h"
#include "tivan/measurement.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using nlohmann::ordered_json;
using tevrak::ScriptedSerialPort;

const tevrak::journal::LocalTime lineTime{2026, 12, 25, 3, 4, 5, 678, 60};

// Plays the bridge: each G command is answered with an M line, an E line and the next reading of
// the list. Other writes, and a G after the last reading, get no reply. The port calls back into
// this object, so it must live as long as the port is in use.
struct ScriptedQmb4 {
    std::deque<std::string> readings;
    void attach(ScriptedSerialPort& port) {
        port.onWrite = [this](ScriptedSerialPort& p, std::string_view written) {
            if (written != "G\r" || readings.empty()) return;
            p.feed("M\r\nE\r\n" + readings.front() + "\r\n");
            readings.pop_front();
        };
    }
};

class TivanJournal : public ::testing::Test, public testing::TivanBench {
protected:
    tevrak::TempFolder journalDir;
    void SetUp() override { cx.journal.configure(journalDir.path(), [] { return lineTime; }); }
    // The keyboard must be empty afterwards, so the keys have to match the questions one for one.
    void run(const std::string& codes, const std::vector<std::string>& keys) {
        ASSERT_TRUE(useOptions(codes));
        answers(keys);
        runMeasurement(cx);
        EXPECT_TRUE(t.keyboard.empty());
    }
    std::vector<ordered_json> lines() const {
        std::ifstream in(journalDir.path() / "2026-12-25.jsonl", std::ios::binary);
        std::vector<ordered_json> out;
        for (std::string text; std::getline(in, text);) out.push_back(ordered_json::parse(text));
        return out;
    }
};

// The keys run in order: go-ahead, repeat the holder, keep it, holder 45, file name and path,
// volume 10, then specimen A with state and three go-aheads. Specimen B keeps the state and gets
// two go-aheads, since its second reading is too strong; 0 ends the series.
TEST_F(TivanJournal, HolderAndThreeDirectionsOnLine) {
    ScriptedQmb4 bridge;
    bridge.readings = {"800,1", "900,1", "1000,5", "1100,5", "1200,5", "1000,5", "1999,11"};
    t.serial.opener = [&](std::string_view) {
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        p->devicePath = "/dev/ttyS1";
        bridge.attach(*p);
        return p;
    };
    // QMB-4 on COM1, bulk, constant volume, holder measured, three directions.
    run("L41BCNM3", {"", "y", "n", "45", "data", "", "10", "A", "AF10", "", "", "", "B", "", "", "", "0"});
    const std::string data = file("DATA.SU3");
    ASSERT_EQ(data.size(), 2u * 76u);

    const auto l = lines();
    ASSERT_EQ(l.size(), 7u);
    // Enter at the state question keeps the old state and is not journalled as typed, so specimen
    // B has no state entry. The order of keys matters too, because ordered_json compares objects
    // in sequence.
    const ordered_json specimenTyped = {{"holder", "45"}, {"volume", "10"}, {"state", "AF10"}};
    const ordered_json laterTyped = {{"holder", "45"}, {"volume", "10"}};
    // The stored texts are cut from record 2: past the 76 title bytes the mean ends at 44, and the
    // three directions follow at 44, 54 and 64.
    struct Expected {
        const char* measured;
        ordered_json direction;
        const char* outcome;
        ordered_json reading;
        ordered_json stored;
        ordered_json typed;
        const char* pair;
    } expected[] = {
        {"holder", nullptr, "abandoned", 40.0, nullptr, ordered_json::object(), "800"},
        {"holder", nullptr, "stored", 45.0, nullptr, {{"holder", "45"}}, "900"},
        {"specimen", 1, "stored", 1000.0, data.substr(76 + 44, 10), specimenTyped, "1000"},
        {"specimen", 2, "stored", 1100.0, data.substr(76 + 54, 10), specimenTyped, "1100"},
        {"specimen", 3, "stored", 1200.0, data.substr(76 + 64, 10), specimenTyped, "1200"},
        {"specimen", 1, "abandoned", 1000.0, nullptr, laterTyped, "1000"},
        {"specimen", 2, "too strong", nullptr, nullptr, laterTyped, "1999"},
    };
    for (std::size_t i = 0; i < l.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = expected[i];
        EXPECT_EQ(l[i]["program"], "tivan");
        EXPECT_EQ(l[i]["instrument"], "QMB-4");
        EXPECT_EQ(l[i]["port"], "COM1");
        EXPECT_EQ(l[i]["device"], "/dev/ttyS1");
        EXPECT_EQ(l[i]["measured"], e.measured);
        EXPECT_EQ(l[i]["direction"], e.direction);
        EXPECT_EQ(l[i]["outcome"], e.outcome);
        EXPECT_EQ(l[i]["reading"], e.reading);
        EXPECT_EQ(l[i]["stored"], e.stored);
        EXPECT_EQ(l[i]["typed"], e.typed);
        EXPECT_EQ(l[i]["raw"]["pairs"][0]["reading"], e.pair);
        const bool holder = std::string(e.measured) == "holder";
        EXPECT_EQ(l[i]["file"], holder ? ordered_json() : ordered_json("DATA.SU3"));
        // Specimen B's lines carry number 3 although nothing was stored under it; the number is
        // given back only after the step is made.
        EXPECT_EQ(l[i]["record"], holder ? ordered_json() : ordered_json(i < 5 ? 2 : 3));
        EXPECT_EQ(l[i]["specimen"], holder ? ordered_json() : ordered_json(i < 5 ? "A" : "B"));
    }
    // (1000 - 45) * 10 / 10 = 955: the reading less the holder, scaled from nominal volume 10 to
    // the typed volume 10.
    EXPECT_EQ(l[2]["stored"], " 955      ");
}

TEST_F(TivanJournal, ManualReadingsAreTypedWithoutPortOrRaw) {
    // Manual, QMB-4 (range and reading), mass, variable, holder typed, one direction.
    run("M41MVNI1", {"3", "data", "", "A", "", "2.5", "5,1234", "0"});
    const auto l = lines();
    // A typed holder value makes no step of its own, so the specimen's is the only line.
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0]["port"].is_null());
    EXPECT_TRUE(l[0]["device"].is_null());
    EXPECT_TRUE(l[0]["raw"].is_null());
    EXPECT_TRUE(l[0]["direction"].is_null());
    EXPECT_EQ(l[0]["typed"], ordered_json({{"holder", "3"}, {"mass", "2.5"}, {"reading", "5,1234"}}));
    // The step keeps the value before the holder is subtracted; the scaled result appears in the
    // stored text.
    EXPECT_EQ(l[0]["reading"], 1234.0);
    EXPECT_EQ(l[0]["stored"], file("DATA.SU1").substr(46 + 34, 10));
}

}  // namespace
}  // namespace tivan
