// The on-line measurement against scripted bridges on the in-memory devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>

#include "brolix/test_fixture.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/console/number_text.h"
#include "tevrak/link/link.h"

namespace brolix::testing {
namespace {

using tevrak::ScriptedSerialPort;

// A QMB-4 that answers each "G" with "M", "E" and the next reading and range.
struct FakeStaticBridge {
    std::deque<std::string> readings;  // "counts,range"
    int gCount = 0;
    void attach(ScriptedSerialPort& port) {
        port.onWrite = [this](ScriptedSerialPort& p, std::string_view written) {
            if (written.find('G') == std::string_view::npos) return;
            ++gCount;
            std::string r = readings.empty() ? "1000,5" : readings.front();
            if (readings.size() > 1) readings.pop_front();
            p.feed("M\r\n", 0.5);
            p.feed("E\r\n" + r + "\r\n", 1.0);
        };
    }
};

class OnLineTest : public BrolixTest {
protected:
    ScriptedSerialPort* port = nullptr;
    void wirePort() {
        t.serial.opener = [this](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(t.clock);
            port = p.get();
            if (staticBridge) staticBridge->attach(*p);
            if (bulkBridge) bulkBridge->attach(*p, t.clock);
            return p;
        };
    }
    FakeStaticBridge* staticBridge = nullptr;
    tevrak::link::testing::FakeBridge* bulkBridge = nullptr;
};

TEST_F(OnLineTest, Qmb4WithMeasuredVesselAndTooStrongSpecimen) {
    FakeStaticBridge bridge;
    bridge.readings = {"1000,1", "1500,5", "1999,11", "800,6"};
    staticBridge = &bridge;
    wirePort();

    t.keyboard.type("313");  // QMB-4 standard coils, port 1, measure the vessel
    type("");                // Make the Vessel Ready and press CR
    type("n");               // measure the vessel once more
    type("50");              // Selected Vessel Susceptibility
    answerFileStep("rock1");
    type("A");
    type("S");  // too strong: given up
    type("B");
    type("0");
    runOnLineMeasurement(st);

    ASSERT_EQ(t.serial.opened, std::vector<std::string>{"COM1:300,E,7,1,cs,ds"});
    EXPECT_EQ(bridge.gCount, 4);
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes("10") + specimenBytes("A", "0", "0", " 1450") +
                                     specimenBytes("B", "0", "0", " 1550"));
    EXPECT_EQ(st.recordNumber, 3);
    EXPECT_EQ(st.vesselSusceptibility, 50.0f);
    EXPECT_FALSE(st.dataChannel.isOpen());
    EXPECT_EQ(st.serialChannel, nullptr);
    EXPECT_TRUE(t.keyboard.empty());
    // The result line of B replaced its prompt line.
    bool shown = false;
    for (int r = 1; r <= 25; ++r)
        if (t.screen.rowText(r).rfind("Specimen name :  B", 0) == 0) {
            shown = true;
            EXPECT_EQ(t.screen.text(r, 42, 31), "Total Susc.(in E-6) =    1550.0");
        }
    EXPECT_TRUE(shown) << t.screenText();
}

TEST_F(OnLineTest, Qmb4wHeaderEndsIn65AndVesselModeOneStoresReadings) {
    FakeStaticBridge bridge;
    bridge.readings = {"1234,5"};
    staticBridge = &bridge;
    wirePort();
    t.keyboard.type("421");  // QMB-4W, port 2, no correction
    answerFileStep("big", "c:\\");
    type("x123456789012345");
    type("");
    type("0");
    runOnLineMeasurement(st);
    ASSERT_EQ(t.serial.opened, std::vector<std::string>{"COM2:300,E,7,1,cs,ds"});
    EXPECT_EQ(file("BIG.SUS"), headerBytes("65") + specimenBytes("x12345678901", "0", "0", " 1234") +
                                   specimenBytes("", "0", "0", " 1234"));
    EXPECT_EQ(st.nominalVolume, 65.0f);
}

TEST_F(OnLineTest, EleventhSpecimenAfterReopening) {
    FakeStaticBridge bridge;
    staticBridge = &bridge;
    wirePort();
    t.keyboard.type("311");
    answerFileStep("many");
    for (int i = 1; i <= 11; ++i) type("S" + std::to_string(i));
    type("0");
    runOnLineMeasurement(st);
    std::string bytes = file("MANY.SUS");
    ASSERT_EQ(bytes.size(), 12u * 66u);
    EXPECT_EQ(bytes.substr(11 * 66), specimenBytes("S11", "0", "0", " 1000"));
    EXPECT_EQ(st.flushCounter, 1);  // reopened after the tenth
}

TEST_F(OnLineTest, PortThatCannotBeOpenedReturnsToMainMenu) {
    // No opener: every port fails to open.
    t.keyboard.type("522");
    EXPECT_THROW(runOnLineMeasurement(st), tevrak::ReturnToTop);
    EXPECT_EQ(t.screenText(1, 4),
              "####  RS-232  COMMUNICATION  ERROR\n"
              "Current communication  port : COM2\n"
              "Check serial channel connection\n"
              "Switch off and on the instrument and run the program again\n");
}

TEST_F(OnLineTest, MainMenuDrawnBelowTheErrorLines) {
    t.keyboard.type("1");    // main menu: on line measurement
    t.keyboard.type("522");  // QMF-5 on COM2, measure: the port fails
    t.keyboard.type("7");    // main menu again: end of work
    EXPECT_EQ(runProgram(st), 0);
    EXPECT_EQ(t.screen.rowText(1).substr(0, 34), "####  RS-232  COMMUNICATION  ERROR");
    EXPECT_EQ(t.screen.text(12, 10, 9), "MAIN MENU");
}

TEST_F(OnLineTest, MiniBridgeItemsInSi) {
    t.serial.opener = [this](std::string_view) {
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        p->feed("1.5E-05\r\n", 3);
        p->feed("2.5E-05\r\n", 6);
        p->feed("3E-05\r\n", 9);
        port = p.get();
        return p;
    };
    t.keyboard.type("512");  // QMF-5, port 1, typed vessel value
    type("5");
    answerFileStep("mini");
    type("M1");
    type("M2");
    type("0");
    runOnLineMeasurement(st);
    EXPECT_EQ(t.serial.opened, std::vector<std::string>{"COM1:1200,N,8,1"});
    EXPECT_EQ(file("MINI.SUS"),
              headerBytes("10") + specimenBytes("M1", "0", "0", " 10") + specimenBytes("M2", "0", "0", " 20"));
}

// A reading whose total is not finite is given up like a too strong one:
// no record, its number goes to the next specimen.
TEST_F(OnLineTest, ReadingThatOverflowsIsNoReading) {
    struct Case {
        const char* menuKeys;  // QMF-5, port 1, and the vessel correction
        const char* vessel;    // typed, or nullptr
        const char* overflowing;
        const char* good;
        const char* total;
    } cases[] = {
        {"511", nullptr, "1E39", "1.5E-05", " 15"},
        {"512", "-3E38", "3E32", "1E-05", " 3E+38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overflowing);
        tevrak::TestDevices td;
        ProgramState ps(td.devices);
        td.serial.opener = [&](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(td.clock);
            p->feed(std::string(c.overflowing) + "\r\n", 3);
            p->feed(std::string(c.good) + "\r\n", 6);
            return p;
        };
        tevrak::ScreenLog log;
        td.screen.attach(&log);
        td.keyboard.type(c.menuKeys);
        if (c.vessel) td.keyboard.answer(c.vessel);
        td.keyboard.answer("mini");
        td.keyboard.answer("");
        td.keyboard.answer("A");
        td.keyboard.answer("B");
        td.keyboard.answer("0");
        runOnLineMeasurement(ps);
        td.screen.attach(nullptr);
        EXPECT_EQ(td.driveC.read("MINI.SUS"), headerBytes("10") + specimenBytes("B", "0", "0", c.total));
        EXPECT_EQ(ps.recordNumber, 2);
        EXPECT_EQ(ps.flushCounter, 1);
        EXPECT_TRUE(log.showed(1, "reading overflows, cannot be measured"));
        EXPECT_TRUE(td.keyboard.empty());
    }
}

TEST_F(OnLineTest, Qmb5rThroughTheBulkLink) {
    // dorel.SAV with resultFactor 1 and a calibration factor that makes a
    // 2000-count step on range 5 read 200 E-6.
    tevrak::link::LinkSession writer(t.devices, tevrak::link::ProgramKind::brolix);
    for (int k = 1; k <= 7; ++k) tevrak::link::writeSetting(writer, k, k == 3 ? 1.0f : k == 7 ? 0.0007f : 0, "x");
    writer.settingsChannel.close();

    tevrak::link::testing::FakeBridge bridge;
    bulkBridge = &bridge;
    wirePort();
    t.keyboard.type("111");
    answerFileStep("spin");
    type("R1");
    type("0");
    runOnLineMeasurement(st);
    EXPECT_EQ(t.serial.opened.front(), "COM1:  4800, N, 8, 1, RB4096,CS,DS,");
    std::string bytes = file("SPIN.SUS");
    ASSERT_EQ(bytes.size(), 2u * 66u);
    auto rec = SusSpecimenRecord::fromBytes(bytes.substr(66));
    EXPECT_NEAR(tevrak::fieldNumber(rec.total), 200.0f, 0.05f);
}

// A dorel.SAV that ends after record 3 would give a calibration factor of
// 0 and a zero for every specimen: the measurement ends before the bridge
// is asked for anything, no file is made, and the screen names record 7.
TEST_F(OnLineTest, Qmb5rWithoutAUsableCalibrationFactorStoresNothing) {
    for (const auto& c : tevrak::link::testing::unusableSettingsFiles) {
        tevrak::TestDevices td;
        ProgramState ps(td.devices);
        tevrak::link::testing::writeUnusableSettings(td, c);
        tevrak::link::testing::FakeBridge bridge;
        td.serial.opener = [&](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(td.clock);
            bridge.attach(*p, td.clock);
            return p;
        };
        td.keyboard.type("111");              // QMB-5R, COM1, no vessel correction
        td.keyboard.press(tevrak::keys::enter);  // the key of "< CR > abort program"
        td.keyboard.answer("spin");
        td.keyboard.answer("");
        td.keyboard.answer("R1");
        td.keyboard.answer("0");
        int status = 0;
        try {
            runOnLineMeasurement(ps);
        } catch (const tevrak::ProgramEnd& end) {
            status = end.status;
        } catch (const tevrak::ScriptedKeyboard::ScriptExhausted&) {
        }
        EXPECT_EQ(status, tevrak::link::abortStatus) << c.name;
        EXPECT_TRUE(bridge.commands.empty()) << c.name;
        for (const auto& entry : std::filesystem::directory_iterator(td.driveC.path()))
            EXPECT_EQ(entry.path().filename(), "dorel.SAV") << c.name << ": no data file";
        EXPECT_TRUE(tevrak::link::testing::screenSays(td, c.why)) << c.name << ":\n" << td.screenText();
    }
}

}  // namespace
}  // namespace brolix::testing
