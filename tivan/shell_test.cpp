/*
 * Drives whole runs of runProgram on in-memory devices and checks what they leave on the screen,
 * the printer, the serial port and drive C:. A run takes its input from queues, so tivan.sav, the
 * keys, the answers and the serial opener are set up before the call. Runs that reach an end are
 * judged by exit status and an emptied keyboard queue. Runs meant to stop at the options form end
 * when the script runs out, which throws through runProgram and leaves the screen as the form drew
 * it.
 */
#include "tivan/shell.h"

#include <gtest/gtest.h>

#include <deque>

#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/platform/errors.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using tevrak::ScriptedKeyboard;
using tevrak::ScriptedSerialPort;
using testing::crlfLines;
using testing::TivanBench;
using testing::title1;
using testing::title3;
namespace keys = tevrak::keys;


class TivanProgram : public ::testing::Test, public TivanBench {
protected:
    // Destroyed before the bench's screen, as a derived member goes before its base, so TearDown
    // detaches it first.
    tevrak::ScreenLog history;
    void SetUp() override { t.screen.attach(&history); }
    void TearDown() override { t.screen.attach(nullptr); }

    // The form left at once with the options of tivan.sav.
    void leaveForm() { t.keyboard.press(keys::insert); }
    // Leftover keys mean that the program asked for less than the test expected, so a matching
    // status alone does not pass.
    int run() {
        int status = runProgram(cx);
        EXPECT_TRUE(t.keyboard.empty());
        return status;
    }
};

// No key is queued: the form's first read throws, with the title still on rows 1 to 9 and the form
// from row 12.
TEST_F(TivanProgram, TitleTextStaysAboveTheFirstForm) {
    saveOptionsFile("L41BCNM3");
    EXPECT_THROW(runProgram(cx), ScriptedKeyboard::ScriptExhausted);
    const char* lines[] = {
        "PROGRAM TIVAN (ver. 2.2)",
        "",
        "Program serves for on-line or off-line measurement and calculation of bulk or",
        "mass susceptibility in 1 direction or in 3 perpendicular directions by the",
        "QMB-5R/QMB-5 Zentrograph, QMB-4 Zentrograph or QMF-5 mini-Zentrograph and",
        "an IBM-PC type computer. The measured data can be printed on line printer and",
        "written on disk in a random access ASCII file (ext SU1, SU3). The first line",
        "of this file contains description of the stored data. The program was primarily",
        "developed for monitoring susceptibility changes due to demagnetization.",
    };
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(row(r), lines[r - 1]) << r;
    EXPECT_EQ(row(10), "");
    EXPECT_EQ(row(12), "         MEASUREMENT OPTIONS");
}

// "V" on the bulk/mass row: the screen is cleared, the message stands on
// row 3 and the form below it shows that option's default again.
TEST_F(TivanProgram, WrongInputIsReportedAndTheFormShownAgain) {
    saveOptionsFile("M41BCNN1");
    // The cursor starts on the first option, on row 14, so three steps down reach the fourth,
    // bulk/mass, on row 17.
    t.keyboard.press(keys::down);
    t.keyboard.press(keys::down);
    t.keyboard.press(keys::down);
    t.keyboard.type("V");
    leaveForm();
    EXPECT_THROW(runProgram(cx), ScriptedKeyboard::ScriptExhausted);
    // The refused "V" is already in the file while the form shows "B" again: the codes are saved
    // before they are checked.
    EXPECT_EQ(file("tivan.sav"), crlfLines({"M", "4", "1", "V", "C", "N", "N", "1"}));
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(3), "wrong input, repeat it, please");
    EXPECT_EQ(row(4), "");
    EXPECT_EQ(row(12), "         MEASUREMENT OPTIONS");
    EXPECT_EQ(t.screen.text(17, 57, 1), "B");
    EXPECT_EQ(row(5), "");  // the title is gone
}

TEST_F(TivanProgram, OneDirectionSeriesWithTheLog) {
    saveOptionsFile("M41BCYN1");
    leaveForm();
    // The reading stands last in a manual answer: "5,123.4" is stored as 123.4. The empty answer
    // after it is the second specimen's name, which the record keeps blank, and "0" in place of a
    // name ends the series.
    answers({"data", "", "10", "ROCK1", "NRM", "5,123.4", "", "AF5", "5,-20", "0"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(file("DATA.SU1"), title1 + "\r\n" +
                                    "ROCK1         B  10       NRM      123.4    \r\n" +
                                    "              B  10       AF5     -20.00E+00\r\n");
    // Five heading lines, one line for each record, then the form feed. The printed lines carry no
    // CR LF of their own.
    const std::vector<std::string> log = {
        "",
        "     SUSCEPTIBILITY OF SPECIMENS IN THE FILE: DATA.SU1",
        "",
        "     " + title1,
        "",
        "     ROCK1         B  10       NRM      123.4    ",
        "                   B  10       AF5     -20.00E+00",
        "\f",
    };
    EXPECT_EQ(t.printer.lines, log);
    // 5 columns of indent and the 44 of a one-direction record.
    EXPECT_EQ(t.printer.lines[5].size(), 49u);
}

TEST_F(TivanProgram, ThreeDirectionLogLinesAre79Characters) {
    std::filesystem::create_directories(t.driveC.path() / "WORK");
    saveOptionsFile("MM1BCYN3");
    leaveForm();
    // This instrument's answers are plain readings without a range. The mean goes before them in
    // the record: (0.4 + 0.5 + 0.6) / 3 = 0.5, written 500.0E-03.
    answers({"data", "C:\\WORK", "10", "S1", "", "0.4", "0.5", "0.6", "0"});
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(t.printer.lines.size(), 7u);
    EXPECT_EQ(t.printer.lines[1], "     SUSCEPTIBILITY OF SPECIMENS IN THE FILE: C:\\WORK\\DATA.SU3");
    EXPECT_EQ(t.printer.lines[3], "     " + title3);
    EXPECT_EQ(t.printer.lines[5], "     S1            B  10                500.0E-03 400.0E-03 500.0E-03 600.0E-03");
    // 5 of indent, 34 up to the state and four value fields of 10.
    EXPECT_EQ(t.printer.lines[5].size(), 79u);
    EXPECT_EQ(t.printer.lines.back(), "\f");
    EXPECT_EQ(t.printer.bytes().substr(t.printer.bytes().size() - 3), "\f\r\n");
}

TEST_F(TivanProgram, NothingIsPrintedWithOutprintN) {
    saveOptionsFile("M41BCNN1");
    leaveForm();
    answers({"data", "", "10", "ROCK1", "", "5,100", "0"});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(t.printer.lines.empty());
    // The title and one specimen, each 44 characters and CR LF.
    EXPECT_EQ(file("DATA.SU1").size(), 2u * 46u);
}

// The file exists beforehand, so the program asks what to do with it. Choosing "3" ends with
// status 0 before even the heading is printed, although outprint is "Y".
TEST_F(TivanProgram, CloseTheFileEndsWithoutFormFeed) {
    t.driveC.write("DATA.SU1", title1 + "\r\n");
    saveOptionsFile("M41BCYN1");
    leaveForm();
    answers({"data", ""});
    t.keyboard.type("3");
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(t.printer.lines.empty());
    EXPECT_EQ(file("DATA.SU1"), title1 + "\r\n");
}

TEST_F(TivanProgram, MissingOptionsFileStops) {
    // The fatal screen waits for a key; without this one the script would run out instead of
    // returning status 1.
    t.keyboard.press("x");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(row(12), "####  FILE tivan.sav CANNOT BE READ: File not found");
    EXPECT_EQ(row(1), "PROGRAM TIVAN (ver. 2.2)");
}

// After the communication error the lines stay above the form, which
// keeps the options in force; switching to manual input then works.
TEST_F(TivanProgram, CommunicationErrorGoesBackToTheOptions) {
    // No opener is set for the serial port, so opening COM2 fails. The single insert leaves the
    // first form, and the second form finds no key.
    saveOptionsFile("L42BCNN1");
    leaveForm();
    EXPECT_THROW(runProgram(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(row(1), "####  RS-232 COMMUNICATION ERROR");
    EXPECT_EQ(row(2), "Current communication port : COM2");
    EXPECT_EQ(row(3), "Check serial channel connection");
    EXPECT_EQ(row(4), "Switch off and on the instrument and run the program again");
    EXPECT_EQ(row(12), "         MEASUREMENT OPTIONS");
    EXPECT_EQ(t.screen.text(14, 57, 1), "L");
    EXPECT_EQ(t.screen.text(16, 57, 1), "2");
    EXPECT_EQ(t.serial.opened, std::vector<std::string>{"COM2:300,E,7,1,cs,ds"});
}

TEST_F(TivanProgram, CommunicationErrorThenAnotherPort) {
    saveOptionsFile("L41BCNN1");
    leaveForm();
    // Only COM2 has the bridge.
    std::deque<std::string> readings = {"1500,5"};
    // COM1 fails with a Failure, which the program reports before it shows the form again. The
    // lambdas refer to readings, which must outlive the run.
    t.serial.opener = [&](std::string_view device) -> std::unique_ptr<tevrak::SerialPort> {
        if (device.substr(0, 5) != "COM2:") throw tevrak::Failure("Device timeout");
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        p->onWrite = [&](ScriptedSerialPort& port, std::string_view w) {
            if (w == "G\r" && !readings.empty()) {
                port.feed("M\r\nE\r\n" + readings.front() + "\r\n");
                readings.pop_front();
            }
        };
        return p;
    };
    // These keys belong to the second form: two steps down from row 14 reach the port on row 16.
    t.keyboard.press(keys::down);
    t.keyboard.press(keys::down);
    t.keyboard.type("2");
    leaveForm();
    answers({"data", "", "10", "A", "", "", "0"});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(t.serial.opened.size(), 2u);
    // Skips the title record (46) and the 34 columns before the susceptibility field, which is 10
    // wide.
    EXPECT_EQ(file("DATA.SU1").substr(46 + 34, 10), " 1500     ");
    EXPECT_EQ(file("tivan.sav"), crlfLines({"L", "4", "2", "B", "C", "N", "N", "1"}));
}

// A fatal answer of the bridge ends the program through the link.
TEST_F(TivanProgram, FatalBridgeAnswerEnds) {
    saveOptionsFile("L41BCYN1");
    leaveForm();
    t.serial.opener = [&](std::string_view) -> std::unique_ptr<tevrak::SerialPort> {
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        p->onWrite = [](ScriptedSerialPort& port, std::string_view) { port.feed("X\r\n"); };
        return p;
    };
    // The last empty answer starts the measurement, and the bridge replies "X" to whatever is
    // written to it.
    answers({"data", "", "10", "A", "", ""});
    EXPECT_NE(run(), 0);
    EXPECT_EQ(cx.serialChannel, nullptr);
    EXPECT_EQ(t.printer.lines.size(), 5u);  // the heading only, no form feed
    // The title record alone: the failed specimen leaves nothing in the file.
    EXPECT_EQ(file("DATA.SU1").size(), 46u);
}

// A printer that fails after the record is stored: the program stops with
// a short report and the specimen is on disk.
struct FailingPrinter : tevrak::Printer {
    // Just enough for the heading, so the sixth line, the first specimen's, throws.
    int allowed = 5;
    void printLine(std::string_view) override {
        if (allowed-- <= 0) throw tevrak::Failure("Device fault");
    }
};

TEST(TivanProgramStop, UncaughtFailureStopsWithAReport) {
    tevrak::TestDevices td;
    FailingPrinter printer;
    tevrak::Devices dev{td.screen, td.keyboard, td.clock, printer, td.files, td.serial};
    Context cx(dev);
    td.driveC.write("tivan.sav", crlfLines({"M", "4", "1", "B", "C", "Y", "N", "1"}));
    td.keyboard.press(keys::insert);
    for (const char* a : {"data", "", "10", "A", "", "5,100"}) td.keyboard.answer(a);
    EXPECT_EQ(runProgram(cx), 1);
    EXPECT_NE(td.screenText().find("Device fault - the program stops; the files are closed."), std::string::npos);
    // The record is complete on disk although its printed line failed, since it is stored before
    // it is printed.
    EXPECT_EQ(td.driveC.read("DATA.SU1").substr(46), "A             B  10                100      \r\n");
    EXPECT_FALSE(cx.dataChannel.isOpen());
}

// A spooler that does not end after the page of the form feed: the
// program stops with a time-out report at the printer's bound instead of
// freezing, and the specimen is on disk.
TEST(TivanProgramStop, SpoolerThatDoesNotEndStopsWithATimeOut) {
#ifdef _WIN32
    GTEST_SKIP() << "a POSIX shell's command; the Windows printer has tests of its own";
#endif
    tevrak::TestDevices td;
    // Takes the whole page, then outlasts the 0.3 s bound by far, so the wait for its end is what
    // fails.
    const std::string command = "cat >/dev/null; sleep 5";
    tevrak::HostPrinter printer("|" + command, 10, 0.3);
    tevrak::Devices dev{td.screen, td.keyboard, td.clock, printer, td.files, td.serial};
    Context cx(dev);
    td.driveC.write("tivan.sav", crlfLines({"M", "4", "1", "B", "C", "Y", "N", "1"}));
    td.keyboard.press(keys::insert);
    for (const char* a : {"rock", "", "10", "ROCK1", "NRM", "5,123.4", "0"}) td.keyboard.answer(a);
    EXPECT_EQ(runProgram(cx), 1);
    const std::string screen = td.screenText();
    EXPECT_NE(screen.find("Device timeout - the program stops; the files are closed.\n"
                          "LPT1: (|" + command + ") did not end within 0.3 s of its page"),
              std::string::npos)
        << screen;
    // Two records of 46 bytes, the title and the specimen.
    EXPECT_EQ(td.driveC.read("ROCK.SU1").size(), 92u);
    EXPECT_FALSE(cx.dataChannel.isOpen());
    EXPECT_TRUE(td.keyboard.empty());
}

TEST(TivanProgramStart, StartUpValues) {
    TivanBench b;
    // Values other than the expected ones, so that the checks prove that setStartUpValues resets
    // them.
    b.cx.displayRow = 9;
    b.cx.resultFactor = 3;
    setStartUpValues(b.cx);
    EXPECT_EQ(b.cx.displayRow, 1.0f);
    EXPECT_EQ(b.cx.resultFactor, 1.0f);
    EXPECT_EQ(b.cx.settingsFileName, "dorel.SAV");
    EXPECT_EQ(b.cx.statusMessageList.size(), 124u);
    EXPECT_EQ(b.cx.rangeFactorTable[1], 0.05f);
    EXPECT_EQ(b.cx.rangeFactorTable[11], 100.0f);
    EXPECT_EQ(b.cx.program, tevrak::link::ProgramKind::tivan);
}

}  // namespace
}  // namespace tivan
