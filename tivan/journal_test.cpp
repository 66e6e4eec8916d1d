// tivan's journal lines: the holder, three directions written as each is
// taken and stored together or not at all, and the manual readings.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <utility>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/link/link.h"
#include "tivan/measurement.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using nlohmann::ordered_json;
using tevrak::ScriptedSerialPort;
using testing::ScriptedQmb4;

// The journal's file is named by this date, which is why lines() reads 2026-12-25.jsonl.
const tevrak::journal::LocalTime lineTime{2026, 12, 25, 3, 4, 5, 678, 60};

// Runs whole measurements from scripted keys and reads back the journal they leave in a temporary
// folder. Objects in ordered_json are equal only when their keys stand in the same order, so the
// comparisons below fix that order too.
class TivanJournal : public ::testing::Test, public testing::TivanBench {
protected:
    tevrak::TempFolder journalDir;
    void SetUp() override { cx.journal.configure(journalDir.path(), [] { return lineTime; }); }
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

TEST_F(TivanJournal, HolderAndThreeDirectionsOnLine) {
    ScriptedQmb4 bridge;
    // The seven readings make seven journal lines. With 1 after the comma the value is a
    // twentieth, 800 giving 40 and 900 giving 45; with 5 it is the number itself.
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
    // The title and A only: B ends at its second direction and leaves no record, although its two
    // lines are in the journal.
    ASSERT_EQ(data.size(), 2u * 76u);

    const auto l = lines();
    ASSERT_EQ(l.size(), 7u);
    const ordered_json specimenTyped = {{"holder", "45"}, {"volume", "10"}, {"state", "AF10"}};
    // B's state was left empty and has no entry, while the holder and the volume, typed once, go
    // with both specimens.
    const ordered_json laterTyped = {{"holder", "45"}, {"volume", "10"}};
    // One row per journal line, nullptr standing for JSON null. A specimen's stored text appears
    // only with its third direction, when the record is written; 76 + 64 is where the last field
    // of that record begins.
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
        {"specimen", 1, "taken", 1000.0, nullptr, specimenTyped, "1000"},
        {"specimen", 2, "taken", 1100.0, nullptr, specimenTyped, "1100"},
        {"specimen", 3, "stored", 1200.0, data.substr(76 + 64, 10), specimenTyped, "1200"},
        {"specimen", 1, "taken", 1000.0, nullptr, laterTyped, "1000"},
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
        EXPECT_EQ(l[i]["record"], holder ? ordered_json() : ordered_json(i < 5 ? 2 : 3));
        EXPECT_EQ(l[i]["specimen"], holder ? ordered_json() : ordered_json(i < 5 ? "A" : "B"));
    }
    // 1200 less the holder's 45 is 1155, padded to the ten characters of the field.
    EXPECT_EQ(l[4]["stored"], " 1155     ");
}

// A keyboard that notes the journal's lines when the program first waits
// for a key the script does not hold: what a window closed there, or a
// power cut, would leave.
class NotingKeyboard : public tevrak::Keyboard {
public:
    NotingKeyboard(tevrak::ScriptedKeyboard& keys, std::function<void()> note) : keys_(keys), note_(std::move(note)) {}
    std::optional<tevrak::Key> readKey(double timeoutSeconds) override {
        // Noted before the call, since the scripted keyboard throws once it has no key left.
        noteWhenOut();
        return keys_.readKey(timeoutSeconds);
    }
    bool keyWaiting(double timeoutSeconds) override {
        noteWhenOut();
        return keys_.keyWaiting(timeoutSeconds);
    }

private:
    void noteWhenOut() {
        // The function is taken out of note_ before it is called, so it runs once, at the first
        // such wait, and later ones find it empty.
        if (keys_.empty() && note_) std::exchange(note_, nullptr)();
    }
    tevrak::ScriptedKeyboard& keys_;
    std::function<void()> note_;
};

// Each direction's line is written as its reading ends, not when the record
// is: the program waits for the third with the first two in the journal;
// a bridge that falls silent in the third leaves its line before the fatal
// screen waits for its key.
TEST_F(TivanJournal, EachDirectionIsJournaledAsItIsTaken) {
    // The manual script ends after two typed readings, so the program waits for the third. On line
    // the bridge has two readings and then nothing, so the wait is that of the fatal screen, with
    // a third line already written.
    struct Case {
        const char* name;
        const char* codes;
        std::vector<std::string> keys;
        std::vector<std::string> readings;  // the bridge's, on line
        std::vector<std::pair<int, const char*>> noted;  // direction and outcome, at the wait
    } cases[] = {
        {"manual, at the third reading's question", "M41BCNN3",
         {"data", "", "10", "A", "", "5,100", "5,200"}, {}, {{1, "taken"}, {2, "taken"}}},
        {"on line, the bridge silent in the third", "L41BCNN3",
         {"data", "", "10", "A", "", "", "", ""}, {"1000,5", "1100,5"},
         {{1, "taken"}, {2, "taken"}, {3, "no reading"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tevrak::TestDevices d;
        tevrak::TempFolder folder;
        std::vector<ordered_json> noted;
        bool fatalShown = false;
        NotingKeyboard keys(d.keyboard, [&] {
            fatalShown = d.screenText().find("No message received") != std::string::npos;
            std::ifstream in(folder.path() / "2026-12-25.jsonl", std::ios::binary);
            for (std::string text; std::getline(in, text);) noted.push_back(ordered_json::parse(text));
        });
        // The program reads through the noting keyboard, while the answers are still queued in
        // d.keyboard behind it.
        tevrak::Devices devices{d.screen, keys, d.clock, d.printer, d.files, d.serial};
        Context run(devices);
        run.journal.configure(folder.path(), [] { return lineTime; });
        for (int option = 1; option <= 8; ++option) run.options[option] = std::string(1, c.codes[option - 1]);
        ASSERT_FALSE(checkMeasurementOptions(run));
        ScriptedQmb4 bridge;
        bridge.readings.assign(c.readings.begin(), c.readings.end());
        d.serial.opener = [&](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(d.clock);
            bridge.attach(*p);
            return p;
        };
        for (const auto& k : c.keys) d.keyboard.answer(k);
        EXPECT_ANY_THROW(runMeasurement(run));
        // The screen was searched at the moment of noting, so this ties the third line to the time
        // when the fatal message was already showing.
        EXPECT_EQ(fatalShown, !c.readings.empty());
        ASSERT_EQ(noted.size(), c.noted.size());
        for (std::size_t i = 0; i < noted.size(); ++i) {
            EXPECT_EQ(noted[i]["direction"], c.noted[i].first) << i;
            EXPECT_EQ(noted[i]["outcome"], c.noted[i].second) << i;
            EXPECT_EQ(noted[i]["record"], 2) << i;
            // The record number is known from the first direction on, but nothing counts as stored
            // while the record is incomplete.
            EXPECT_TRUE(noted[i]["stored"].is_null()) << i;
        }
        if (!c.readings.empty()) {
            // A silent bridge leaves an empty list of pairs, not the null of a manual reading.
            EXPECT_EQ(noted.back()["raw"], ordered_json({{"pairs", ordered_json::array()}}));
        }
    }
}

TEST_F(TivanJournal, ManualReadingsAreTypedWithoutPortOrRaw) {
    // Manual, QMB-4 (range and reading), mass, variable, holder typed, one direction.
    run("M41MVNI1", {"3", "data", "", "A", "", "2.5", "5,1234", "0"});
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_TRUE(l[0]["port"].is_null());
    EXPECT_TRUE(l[0]["device"].is_null());
    EXPECT_TRUE(l[0]["raw"].is_null());
    EXPECT_TRUE(l[0]["direction"].is_null());
    // The pair is kept as typed, in one text, and only the 1234 after the comma becomes the
    // reading. The empty state has no entry.
    EXPECT_EQ(l[0]["typed"], ordered_json({{"holder", "3"}, {"mass", "2.5"}, {"reading", "5,1234"}}));
    EXPECT_EQ(l[0]["reading"], 1234.0);
    // Behind the 46 bytes of the title, the susceptibility starts after 14 + 2 + 10 + 8 = 34
    // characters.
    EXPECT_EQ(l[0]["stored"], file("DATA.SU1").substr(46 + 34, 10));
}

}  // namespace
}  // namespace tivan
