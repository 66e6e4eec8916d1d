// The start of a QMB-5 family measurement, the command exchange and its
// screens, against a bridge scripted on the fake clock.
#include <gtest/gtest.h>

#include <functional>

#include "tevrak/link/bridge_link_test_util.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/link/settings_file.h"
#include "tevrak/platform/errors.h"

namespace tevrak::link {
namespace {

using testing::blockBytes;
using testing::FakeBridge;

using testing::stepWords;

// The opening text is compared character by character, so its blanks and final comma count. Tests
// that skip startBridgeLink open the port with it themselves.
const char* const qmb5Text = "COM1:  4800, N, 8, 1, RB4096,CS,DS,";

using Rig = testing::BridgeLinkRig;

using Commands = std::vector<std::string>;

// The two models differ in one stretch of the start: the QMB-5 is sent "h" and "t", the QMB-5R
// "i". Both begin with "R" and end with "R" and "Z".
TEST(StartBridgeLink, Qmb5AndQmb5rIdentifyThemselvesAndZero) {
    struct Case {
        Instrument model;
        Commands commands;
        std::vector<std::string> lines;  // rows 3.. before the screen is cleared
    };
    const Case cases[] = {
        {Instrument::qmb5, {"R", "h", "t", "R", "Z"}, {"** LEVEL SET", "** READY", "** AUTO RANGE", "** END OF ZEROING"}},
        {Instrument::qmb5r, {"R", "i", "R", "Z"}, {"** COOLING IS OK", "** AUTO RANGE", "** END OF ZEROING"}},
    };
    for (const auto& c : cases) {
        Rig rig(ProgramKind::brolix, c.model);
        rig.s.resultFactor = 5;  // reloaded from the file
        startBridgeLink(rig.s);
        EXPECT_EQ(rig.td.serial.opened, std::vector<std::string>{qmb5Text});
        EXPECT_EQ(rig.bridge.commands, c.commands);
        EXPECT_EQ(rig.s.resultFactor, 1.0f);
        EXPECT_EQ(rig.s.calibrationFactor, 0.007f);
        ASSERT_NE(rig.s.serialChannel, nullptr);  // stays open for the readings
        EXPECT_EQ(rig.td.screenText(), std::string(25, '\n'));
        EXPECT_EQ(rig.td.screen.row(), 1);
        // The screen is blank by the end, so the lines are looked up in the history. The answer to
        // the first "R" has no line of its own, which is why four lines go with five commands.
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            EXPECT_TRUE(rig.history.began(int(3 + k), c.lines[k])) << c.lines[k];
        }
        // The zeroing notice stands on the row that its answer then takes over: with four lines
        // this is row 6, where "** END OF ZEROING" was found as well.
        EXPECT_TRUE(rig.history.began(int(2 + c.lines.size()), "Zeroing of QMB-5 in progress ...         (timeout 20 s)"));
        EXPECT_EQ(rig.td.screen.bellCount(), 0);
    }
}

TEST(StartBridgeLink, FirstContactMayComeInPiecesWithinThreeSeconds) {
    Rig rig;
    // The line is complete at 2.99 s, just inside the limit. "** AUTO RANGE" and four blanks make
    // 17 characters; the "more" after them does not matter. The second list answers the later "R"
    // of the sequence.
    rig.bridge.answers("R", {{{"** AU", 0.4}, {"TO RANGE ", 1.5}, {"   more\r", 2.5}, {"\n", 2.99}},
                             {{"** AUTO RANGE\r\n", 0}}});
    startBridgeLink(rig.s);
    EXPECT_EQ(rig.bridge.commands.size(), 5u);
}

TEST(StartBridgeLink, FirstContactThatIsLateOrNeverEndsIsACommunicationError) {
    // A line that starts late, one whose CR is in time but whose LF is not, one that trickles in
    // every half second, and silence. The third shows that the limit runs from the start and is
    // not renewed by each piece.
    const std::vector<FakeBridge::Answer> answers = {
        {{"** AUTO RANGE       \r\n", 3.05}},
        {{"** AUTO RANGE       \r", 1.0}, {"\n", 3.02}},
        {{"** AUTO", 0.5}, {" RANGE", 1.0}, {" ", 1.5}, {" ", 2.0}, {" ", 2.5}, {" ", 3.0}, {" ", 3.5}, {"\r\n", 4.0}},
        {},
    };
    for (const auto& a : answers) {
        Rig rig;
        // An empty answer stands for a bridge that says nothing, which the fake is told by a call
        // of its own.
        if (a.empty())
            rig.bridge.silent("R");
        else
            rig.bridge.answerInPieces("R", a);
        rig.expectAbort([&] { startBridgeLink(rig.s); });
        // The run ends at the first contact: no further command goes out.
        EXPECT_EQ(rig.bridge.commands, Commands{"R"});
        EXPECT_EQ(rig.row(1).substr(0, 34), "####  RS-232  COMMUNICATION  ERROR");
        EXPECT_EQ(rig.td.screen.cell(1, 1).fg, 15);
        EXPECT_EQ(rig.row(2), "Current communication  port :COM1:");
        EXPECT_EQ(rig.row(3), "");
        EXPECT_EQ(rig.row(4), "Check serial channel connection");
        EXPECT_EQ(rig.row(5), "Switch off and on the QMB-5 and run program again");
        EXPECT_EQ(rig.td.screen.cell(5, 1).fg, 15);
        // The bright colour is used for single lines, and the ordinary one is set again before the
        // run ends.
        EXPECT_EQ(rig.td.screen.foreground(), 7);
    }
}

TEST(StartBridgeLink, TivanNamesThePortByItsDigit) {
    Rig rig(ProgramKind::tivan);
    rig.s.portName = "COM2:";
    // Silence is the shortest way to the error screen, where the port name can be read.
    rig.bridge.silent("R");
    rig.expectAbort([&] { startBridgeLink(rig.s); });
    EXPECT_EQ(rig.td.serial.opened, std::vector<std::string>{"COM2:  4800, N, 8, 1, RB4096,CS,DS,"});
    // The name is set as "COM2:" but shown without its colon and after a blank, while brolix shows
    // it whole.
    EXPECT_EQ(rig.row(2), "Current communication  port : COM2");
}

TEST(StartBridgeLink, AnyOtherFirstAnswerIsAnUnexpectedMessage) {
    struct Case {
        const char* answer;
        const char* kept;
    };
    // The first 17 characters are compared and shown. "** AUTO RANGE", three blanks and CR make
    // 17, so the CR stands where the fourth blank is expected; "** AUTO RANGE" with CR LF has just
    // 15.
    const Case cases[] = {
        {"** MANUAL RANGE     \r\n", "** MANUAL RANGE  "},
        {"** AUTO RANGE\r\n", "** AUTO RANGE\r\n"},     // too short: CR LF are compared too
        {"** AUTO RANGE   \r\n", "** AUTO RANGE   \r"},  // one blank short
        {"\n", "\n"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.bridge.answer("R", c.answer);
        rig.expectAbort([&] { startBridgeLink(rig.s); });
        EXPECT_EQ(rig.bridge.commands, Commands{"R"}) << c.answer;
        // Line ends among the kept characters break the line on the screen.
        std::string kept = c.kept;
        std::string shown = kept.substr(0, kept.find_first_of("\r\n"));
        // CR LF counts as one break, so the lines below move down by one row at most.
        int breaks = kept.find_first_of("\r\n") == std::string::npos ? 0 : 1;
        EXPECT_EQ(rig.td.screen.text(2, 1, 21), "Unexpected message : ") << c.answer;
        EXPECT_EQ(rig.td.screen.text(2, 22, int(shown.size())), shown) << c.answer;
        // For the answer "\n" nothing visible is kept, and there is no cell whose colour could be
        // checked.
        if (!shown.empty()) {
            EXPECT_EQ(rig.td.screen.cell(2, 22).fg, 23) << c.answer;
        }
        EXPECT_EQ(rig.td.screen.cell(2, 1).fg, 7) << c.answer;
        EXPECT_EQ(rig.row(4 + breaks), "Switch off and on QMB-5 and run program again") << c.answer;
        EXPECT_EQ(rig.td.screen.cell(4 + breaks, 1).fg, 15) << c.answer;
    }
}

TEST(StartBridgeLink, BytesLeftOnTheLineAreFlushedBeforeR) {
    Rig rig;
    // An earlier exchange left a line and some noise that dies down slowly.
    rig.leftOnLine = {{"** MANUAL RANGE\r\n", 0}, {"\x01\x02", 0.05}, {"zz", 0.14}, {"y", 0.23}};
    const double t0 = rig.td.clock.now();
    startBridgeLink(rig.s);
    // Stops the test here if no command was sent, since times[0] would not exist.
    ASSERT_FALSE(rig.bridge.times.empty());
    EXPECT_GT(rig.bridge.times[0] - t0, 0.33);  // quiet for more than 0.1 s after the last byte
    EXPECT_LT(rig.bridge.times[0] - t0, 0.40);
    EXPECT_EQ(rig.bridge.commands.size(), 5u);
}

TEST(StartBridgeLink, EveryCommandFlushesWhatTheLastReplyLeft) {
    Rig rig;
    // The text after the line end stays in the port when the reply to "h" has been read. Without a
    // flush it would be taken as the start of the reply to "t".
    rig.bridge.answer("h", "** LEVEL SET\r\nleft over");
    rig.bridge.answer("t", "** READY\r\n", 0.5);
    startBridgeLink(rig.s);
    EXPECT_EQ(rig.bridge.commands, (Commands{"R", "h", "t", "R", "Z"}));
}

TEST(StartBridgeLink, MissingOrEmptySettingsFile) {
    // Both cases must give the same screen: the file is removed first and written again with no
    // bytes for the second.
    for (bool empty : {false, true}) {
        Rig rig;
        std::filesystem::remove(rig.td.driveC.path() / "dorel.SAV");
        if (empty) rig.td.driveC.write("dorel.SAV", "");
        rig.expectAbort([&] { startBridgeLink(rig.s); });
        EXPECT_EQ(rig.row(1).substr(0, 29), "####  MISSING FILE  DOREL.SAV");
        EXPECT_EQ(rig.td.screen.cell(1, 1).fg, 23);
        EXPECT_EQ(rig.td.screen.cell(1, 1).bg, 0);
        EXPECT_EQ(rig.td.screen.cell(1, 55).fg, 7);
        EXPECT_EQ(rig.td.screen.bellCount(), 3);
        // The settings are read before the port is opened, so a fault in them leaves the bridge
        // untouched.
        EXPECT_TRUE(rig.td.serial.opened.empty());
        // The file must exist afterwards exactly when the test itself wrote it.
        EXPECT_EQ(std::filesystem::exists(rig.td.driveC.path() / "dorel.SAV"), empty) << "not created";
    }
}

// dorel.SAV cut short, or without the numbers the bulk measurement uses:
// the run ends before the bridge is spoken to, naming the record. Blanks
// past the end would read as a calibration factor of 0 and every reading
// as 0.
TEST(StartBridgeLink, ASettingsRecordThatCannotBeUsedEndsTheRun) {
    const auto record = [](int k) {
        // Record 7 gets a usable calibration factor and the others 1, so a case is spoilt just by
        // the change it makes.
        return SettingRecord{k == 7 ? 0.007f : 1.0f, "setting " + std::to_string(k)}.text();
    };
    const auto records = [&](int n) {
        std::string bytes;
        for (int k = 1; k <= n; ++k) bytes += record(k);
        return bytes;
    };
    // A record is 50 bytes, 48 characters and CR LF. Hence substr(150) of seven records leaves
    // records 4 to 7, to be set behind a spoilt record 3.
    const std::string blankRecord = std::string(48, ' ') + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;  // after "dorel.SAV (host path): "
    };
    // The cases cover records that are absent, cut short, blank, led by letters or zero. When
    // records 3 and 7 could both be named, 3 comes first, as with two records. 1E-45 becomes the
    // smallest positive float, which is not 0 itself but too small to give a reading.
    const Case cases[] = {
        {"threeRecords", records(3), "record 7 (calibration factor) is missing: the file holds 3 records"},
        {"twoRecords", records(2), "record 3 (result factor) is missing: the file holds 2 records"},
        {"cutInRecordFour", records(3) + record(4).substr(0, 24),
         "record 7 (calibration factor) is missing: the file holds 3 records and 24 bytes"},
        {"cutInRecordThree", records(2) + record(3).substr(0, 1),
         "record 3 (result factor) is cut short: the file holds 2 records and 1 byte"},
        {"cutInRecordSeven", records(6) + " .00",
         "record 7 (calibration factor) is cut short: the file holds 6 records and 4 bytes"},
        {"blankSeven", records(6) + blankRecord, "record 7 (calibration factor) holds no number"},
        {"textInSeven", records(6) + SettingRecord{0, "calibration factor"}.text().replace(0, 3, "abc"),
         "record 7 (calibration factor) holds no number"},
        {"blankThree", records(2) + blankRecord + records(7).substr(150), "record 3 (result factor) holds no number"},
        // Numbers that would make every reading 0.
        {"zeroSeven", records(6) + SettingRecord{0, "calibration factor"}.text(),
         "record 7 (calibration factor) is 0: every reading would be 0"},
        {"tinySeven", records(6) + " 1E-45" + std::string(42, ' ') + "\r\n",
         "record 7 (calibration factor) is 1.401298E-45: every reading would be 0"},
        {"zeroThree", records(2) + SettingRecord{0, "result factor"}.text() + records(7).substr(150),
         "record 3 (result factor) is 0: every reading would be 0"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.td.driveC.write("dorel.SAV", c.bytes);
        // A value found in none of the files, so that a change to it would show.
        rig.s.calibrationFactor = 0.5f;
        rig.expectAbort([&] { startBridgeLink(rig.s); });
        EXPECT_TRUE(rig.td.serial.opened.empty()) << c.name;
        EXPECT_TRUE(rig.bridge.commands.empty()) << c.name;
        EXPECT_EQ(rig.s.calibrationFactor, 0.5f) << c.name << ": nothing is taken from the file";
        EXPECT_EQ(rig.row(1).substr(0, 29), "####  DAMAGED FILE  DOREL.SAV") << c.name;
        EXPECT_EQ(rig.td.screen.cell(1, 1).fg, 23) << c.name;
        const std::string host = (rig.td.driveC.path() / "dorel.SAV").string();
        // The line may fold onto row 3, depending on the length of the host folder's path; a blank
        // lost at the fold is put back before the comparison.
        EXPECT_EQ(rig.row(2) + (rig.row(3).empty() ? "" : " " + rig.row(3)), "dorel.SAV (" + host + "): " + c.why)
            << c.name;
        EXPECT_EQ(rig.td.screen.cell(2, 1).fg, 7) << c.name;
        EXPECT_EQ(rig.td.driveC.read("dorel.SAV"), c.bytes) << c.name;
    }
}

// A host path longer than a row fills it and goes on after one of its
// separators: every row holds whole words of the line.
TEST(StartBridgeLink, TheDamagedFileLineFoldsALongHostPathOntoWholeRows) {
    Rig rig;
    std::filesystem::path folder = rig.td.driveC.path();
    std::string dos;
    // Seven nested folders lengthen the path without a long single name: none has more than eight
    // characters, as the DOS form of the path requires.
    for (const char* name : {"MEASURED", "LABORATO", "ROCKMAGN", "BRIDGES", "QMB5RUNS", "JANUARY", "WEEK1"}) {
        folder /= name;
        std::filesystem::create_directory(folder);
        dos += std::string(name) + "\\";
    }
    std::string records;
    for (int k = 1; k <= 3; ++k) records += SettingRecord{1.0f, "setting"}.text();
    // Written by its host path relative to the drive, while the session below gets the same file
    // by its DOS path with backslashes.
    rig.td.driveC.write(std::filesystem::relative(folder / "dorel.SAV", rig.td.driveC.path()), records);
    rig.s.settingsFileName = dos + "dorel.SAV";
    rig.expectAbort([&] { startBridgeLink(rig.s); });
    const std::string line = rig.s.settingsFileName + " (" + (folder / "dorel.SAV").string() +
                             "): record 7 (calibration factor) is missing: the file holds 3 records";
    std::string joined;
    int row = 2;
    // Collects rows from row 2 down to the first empty one, which leaves row one past the last row
    // of the message.
    for (; row <= 25 && !rig.row(row).empty(); ++row) {
        const std::string text = rig.row(row);
        EXPECT_LE(text.size(), 80u);
        // A row ending in a separator was broken inside the path, where no blank was lost; any
        // other break was at a blank, which is restored.
        if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += ' ';
        joined += text;
    }
    EXPECT_EQ(joined, line);
    // A check on the test itself: row is above 4 only if rows 2, 3 and 4 are filled, so that the
    // path really was folded.
    EXPECT_GT(row, 4) << "the line fits in two rows: the path is too short to show the fault";
}

// What the bulk measurement does not use may be damaged as before; the
// value field whole is enough.
TEST(StartBridgeLink, SettingsRecordsItDoesNotNeedMayBeBlank) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string unused;  // records 1, 2, 4, 5 and 6 without numbers
    for (int k = 1; k <= 6; ++k)
        unused += k == 3 ? SettingRecord{2, "result factor"}.text() : std::string(48, ' ') + "\r\n";
    unused.replace(0, 1, "x");  // record 1 must hold something
    const std::string seven = SettingRecord{0.007f, "calibration factor"}.text();
    // The last two cases cut record 7 at 48 characters, without its CR LF, and at 25, inside the
    // text that follows the value.
    const Case cases[] = {
        {"unusedRecordsBlank", unused + seven},
        {"sevenWithoutItsLineEnd", unused + seven.substr(0, 48)},
        {"sevenCutAfterItsValue", unused + seven.substr(0, 25)},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.td.driveC.write("dorel.SAV", c.bytes);
        startBridgeLink(rig.s);
        EXPECT_EQ(rig.s.resultFactor, 2.0f) << c.name;
        EXPECT_EQ(rig.s.calibrationFactor, 0.007f) << c.name;
        EXPECT_EQ(rig.bridge.commands.size(), 5u) << c.name;
    }
}

TEST(ReadSetting, AMissingFileIsNotCreated) {
    Rig rig;
    std::filesystem::remove(rig.td.driveC.path() / "dorel.SAV");
    // Reading one setting raises a Failure when the file is absent; opening it must not leave an
    // empty file behind.
    EXPECT_THROW(readSetting(rig.s, 3), Failure);
    EXPECT_FALSE(std::filesystem::exists(rig.td.driveC.path() / "dorel.SAV"));
}

// Not trapped: the run stops, and the report names the host device and
// the reason on the line below, as the QMB-4's communication-error lines do.
TEST(StartBridgeLink, APortThatCannotBeOpenedIsNotTrapped) {
    const std::string device = "COM1: (/dev/ttyUSB0): Permission denied";
    for (ProgramKind kind : {ProgramKind::brolix, ProgramKind::tivan}) {
        Rig rig(kind);
        // The opener replaces the fake's normal one and fails as a host device would, with a short
        // message and a detail line.
        rig.td.serial.opener = [&](std::string_view) -> std::unique_ptr<SerialPort> {
            throw Failure("Device unavailable", device);
        };
        try {
            startBridgeLink(rig.s);
            // Does not leave the test, so the checks below still run and the second program kind
            // is tried as well.
            ADD_FAILURE() << "the start went on";
        } catch (const Failure& f) {
            // The Failure gets out of startBridgeLink unchanged; stopOnFailure then draws the two
            // lines and gives the exit status 1.
            EXPECT_EQ(stopOnFailure(rig.s, f), 1);
        }
        EXPECT_EQ(rig.row(1), "Device unavailable - the program stops; the files are closed.");
        EXPECT_EQ(rig.row(2), device);
        // The settings file had been opened before the port, so the stop has to close it again.
        EXPECT_FALSE(rig.s.settingsChannel.isOpen());
    }
}

TEST(SendCommand, ReplyTimeLimits) {
    struct Case {
        const char* command;
        double delay;
        bool inTime;
    };
    // "h", "t" and "R" have 15 seconds, "Z" and "B" have 20. The delays lie close to both sides of
    // a limit, as 19.9 and 20.05 for "Z". An "R" sent this way is not bound by the three seconds
    // of the first contact.
    const Case cases[] = {
        {"h", 14.9, true}, {"h", 15.05, false}, {"t", 16.0, false}, {"Z", 19.9, true}, {"Z", 20.05, false},
        {"B", 19.5, true}, {"B", 20.05, false}, {"R", 14.5, true},  {"R", 15.2, false},
    };
    for (const auto& c : cases) {
        Rig rig;
        // The port is opened directly, without the start sequence, so that the one command under
        // test is all that is timed.
        rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
        // Needed by "B", whose reply is measured within sendCommand; the other commands do not use
        // it.
        rig.s.calibrationFactor = 0.007f;
        const std::string command = c.command;
        // The reply must suit its command: "** BULK" needs a whole block after it, or the exchange
        // would end in the block's own time limit instead.
        std::string reply = command == "B"   ? "** BULK\r\n" + blockBytes(5, stepWords(2000))
                            : command == "Z" ? "** END OF ZEROING\r\n"
                                             : "** READY\r\n";
        // Half the line comes early: the limit is for the whole line.
        rig.bridge.answerInPieces(command, {{reply.substr(0, 4), c.delay / 2}, {reply.substr(4), c.delay}});
        // An exchange in time has to put the cursor back here, although a bulk block writes its
        // progress to row 1.
        rig.td.screen.locate(9, 7);
        if (c.inTime) {
            sendCommand(rig.s, c.command);
            EXPECT_EQ(rig.td.screen.row(), 9) << c.command << c.delay;
            EXPECT_EQ(rig.td.screen.column(), 7) << c.command << c.delay;
        } else {
            rig.expectAbort([&] { sendCommand(rig.s, c.command); });
            EXPECT_EQ(rig.row(1).substr(0, 19), "No message received") << c.command << c.delay;
            EXPECT_EQ(rig.row(2), "F A T A L  E R R O R") << c.command << c.delay;
            EXPECT_EQ(rig.td.screen.cell(1, 1).fg, 15);
            EXPECT_EQ(rig.td.screen.foreground(), 7);
            EXPECT_EQ(rig.td.screen.bellCount(), 3);
        }
    }
}

TEST(CheckReply, StatusMessagesAndTheirFragmentsAreAccepted) {
    // A reply passes if, without its trailing blanks, it occurs anywhere in the run of status
    // messages given as the last case. So "ADY" and the empty reply pass, and so does "RANGE **
    // MANUAL", which spans two neighbouring messages.
    const char* replies[] = {
        "** READY", "READY", "** STOP", "     ", "", "ADY", "** END OF ZEROING      ",
        "RANGE ** MANUAL", "** AUTO RANGE ** MANUAL RANGE ** BELT DISABLE ** STOP ** LEVEL SET ** END OF ZEROING",
    };
    for (const char* r : replies) {
        Rig rig;
        // checkReply works on the stored line, so no port is needed for replies that do not start
        // a measurement.
        rig.s.replyLine = r;
        EXPECT_NO_THROW(checkReply(rig.s)) << r;
        EXPECT_EQ(rig.td.screen.bellCount(), 0) << r;
    }
}

TEST(CheckReply, OtherRepliesEndTheRun) {
    struct Case {
        const char* reply;
        bool errorMessage;  // else an illegal message
    };
    // An error message has a capital E in the very first place; a leading blank or a small e makes
    // the reply illegal. "** READY!" and "** BULKY" show that a known message with something added
    // is not accepted.
    const Case cases[] = {
        {"E4 POSITION ERROR", true}, {"E2 OVERLOAD      ", true}, {"E9", true},         {"HELLO   ", false},
        {"** READY!", false},        {" E4 POSITION", false},      {"e4 position", false}, {"** BULKY", false},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
        // A place away from the top, to show that the message goes to row 1 and not to the cursor.
        rig.td.screen.locate(12, 3);
        rig.s.replyLine = c.reply;
        rig.expectAbort([&] { checkReply(rig.s); });
        std::string text = c.reply;
        if (c.errorMessage) {
            while (!text.empty() && text.back() == ' ') text.pop_back();
            EXPECT_EQ(rig.td.screen.text(1, 1, int(text.size())), text) << c.reply;
            EXPECT_EQ(rig.td.screen.cell(1, 1).fg, 7) << c.reply;   // in the current colour
            EXPECT_EQ(rig.td.screen.cell(1, 55).fg, 15) << c.reply;  // then bright white
        } else {
            // The prefix "Illegal message : " has 18 characters; the reply follows it with its
            // trailing blanks, which an illegal message keeps.
            EXPECT_EQ(rig.td.screen.text(1, 1, int(18 + text.size())), "Illegal message : " + text) << c.reply;
            EXPECT_EQ(rig.td.screen.cell(1, 1).fg, 15) << c.reply;
            EXPECT_EQ(rig.row(2), "F A T A L  E R R O R") << c.reply;
            EXPECT_EQ(rig.td.screen.cell(2, 1).fg, 15) << c.reply;
        }
    }
}

// A reply longer than the screen is shown as far as the screen holds it:
// nothing scrolls, and the screen's own lines stay.
TEST(CheckReply, AReplyLongerThanTheScreenIsCutToIt) {
    struct Case {
        const char* name;
        std::string reply;
        std::string firstRow;  // its start
        int fatalRow;          // 0: none
    };
    // Far more than the 2000 cells of a screen of 25 rows and 80 columns.
    const std::string huge(100000, 'x');
    // The third case fits exactly: 18 characters of prefix and 23 * 80 - 18 of reply fill rows 1
    // to 23 and leave row 24 to the fatal line. The second uses up the rows with line breaks
    // before its text begins.
    const Case cases[] = {
        {"illegal", huge, "Illegal message : xxx", 24},
        {"illegalWithLineBreaks", std::string(40, '\r') + huge, "Illegal message :", 24},
        {"illegalThatFits", std::string(23 * 80 - 18, 'y'), "Illegal message : yyy", 24},
        {"error", "E" + huge, "Exxx", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
        rig.s.replyLine = c.reply;
        rig.expectAbort([&] { checkReply(rig.s); });
        EXPECT_EQ(rig.row(1).substr(0, c.firstRow.size()), c.firstRow);
        if (c.fatalRow) {
            EXPECT_EQ(rig.row(c.fatalRow), "F A T A L  E R R O R");
            // Forty line breaks run past row 23, which stays empty; a plain long reply fills it to
            // the last column.
            EXPECT_EQ(rig.row(23).size(), c.reply[0] == '\r' ? 0u : 80u);
        } else {
            // An error reply has no fatal line below it, so its text may take row 24 too.
            EXPECT_EQ(rig.row(24).size(), 80u);
        }
    }
}

TEST(CheckReply, BulkWithTrailingBlanksRunsAMeasurement) {
    Rig rig;
    rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
    rig.s.calibrationFactor = 0.007f;
    // The reply line is set by hand, so the port has to hold just what follows it: the range word
    // and the samples.
    rig.port->feed(blockBytes(5, stepWords(4000)));
    rig.s.replyLine = "** BULK      ";
    checkReply(rig.s);
    // Range 5 with calibration 0.007 has a scale of 1e-6, so a step of 4000 reads 4000e-6.
    EXPECT_NEAR(rig.s.bulkReading, 4000e-6f, 1e-9f);
    EXPECT_EQ(rig.s.bulkState, BulkState::measured);
    // The progress text starts in column 11, so three blanks separate it from the seven characters
    // of "** BULK".
    EXPECT_TRUE(rig.history.began(1, "** BULK   Transferred    0  %"));
}

TEST(ZeroingRecovery, SecondZeroingThenAFullBulkExchange) {
    Rig rig;
    // The answers are used in turn, one for each "Z". The second comes after 14.5 s, near the end
    // of its own limit.
    rig.bridge.answers("Z", {{{"E7 ZEROING ERROR\r\n", 1.0}}, {{"** END OF ZEROING\r\n", 14.5}}});
    rig.bridge.answer("B", "** BULK\r\n" + blockBytes(5, stepWords(1234)), 1.0);
    startBridgeLink(rig.s);
    // After a zeroing error the start goes beyond its usual end: it zeroes again and then takes a
    // bulk reading by itself, which is why "B" appears without a call for it.
    EXPECT_EQ(rig.bridge.commands, (Commands{"R", "h", "t", "R", "Z", "Z", "B"}));
    EXPECT_TRUE(rig.history.began(1, "E7 ZEROING ERROR   --> Some Disturbing"));
    EXPECT_TRUE(rig.history.began(1, "** END OF ZEROING"));
    EXPECT_EQ(rig.td.screen.toneCount(), 3);
    // Three tones of 10 ticks a second apart, then the second "Z" at once:
    // about 3.6 s after the error came.
    const double tone = 10 / 18.2;
    // From the first "Z" to the second: 1 s until the error comes, three tones of 0.55 s and the
    // two one-second gaps between them, about 4.65 s.
    EXPECT_NEAR(rig.bridge.times[5] - rig.bridge.times[4], 1.0 + 3 * tone + 2.0, 1e-6);
    EXPECT_NEAR(rig.s.bulkReading, 1234e-6f, 1e-9f);
    EXPECT_EQ(rig.td.screen.bellCount(), 0);
}

TEST(ZeroingRecovery, FailsOnAnyOtherSecondAnswer) {
    // Another message, the same error again and an answer one letter short. The last would pass
    // checkReply as a fragment, but the second zeroing demands the full text.
    const std::vector<FakeBridge::Answer> second = {
        {{"** LEVEL HALT\r\n", 1.0}},
        {{"E7 ZEROING ERROR\r\n", 1.0}},
        {{"** END OF ZEROIN\r\n", 1.0}},
    };
    for (const auto& a : second) {
        Rig rig;
        rig.bridge.answers("Z", {{{"E7 ZEROING ERROR\r\n", 1.0}}, a});
        rig.expectAbort([&] { startBridgeLink(rig.s); });
        EXPECT_EQ(rig.bridge.commands, (Commands{"R", "h", "t", "R", "Z", "Z"}));
        // The first error is what the screen still shows, also when the second answer was a
        // different message.
        EXPECT_EQ(rig.td.screen.text(1, 1, 17), "E7 ZEROING ERROR ");
        EXPECT_EQ(rig.td.screen.cell(1, 55).fg, 15);
    }
}

TEST(ZeroingRecovery, TheSecondZeroingWaitsFifteenSeconds) {
    Rig rig;
    // 19 s is in time for the first "Z", which has 20. 15.2 s would be too under that limit, but
    // the second "Z" is given less.
    rig.bridge.answers("Z", {{{"E7 ZEROING ERROR\r\n", 19.0}}, {{"** END OF ZEROING\r\n", 15.2}}});
    rig.expectAbort([&] { startBridgeLink(rig.s); });
    EXPECT_EQ(rig.row(1).substr(0, 19), "No message received");
    EXPECT_EQ(rig.bridge.commands.back(), "Z");
}

TEST(ReadBulkBridge, BrolixAndTivanScreens) {
    for (ProgramKind kind : {ProgramKind::brolix, ProgramKind::tivan}) {
        Rig rig(kind);
        startBridgeLink(rig.s);
        // Range 4 has a scale of 1e-7, so -2500 gives -250e-6, or -250 in the units of
        // currentReading. The drift of 300 must not show in the result.
        rig.bridge.answer("B", "** BULK\r\n" + blockBytes(4, stepWords(-2500, 300)), 2.0);
        // Both rows get some text first, so that a row that was cleared can be told from one left
        // alone.
        rig.td.screen.locate(1, 1);
        rig.td.screen.write("row one");
        rig.td.screen.locate(2, 1);
        rig.td.screen.write("row two");
        rig.td.screen.locate(14, 20);
        EXPECT_EQ(readBulkBridge(rig.s), ReadingOutcome::normal);
        EXPECT_NEAR(rig.s.currentReading, -250.0f, 1e-3f);
        EXPECT_TRUE(rig.history.began(1, "Zeroing in progress ..."));
        EXPECT_EQ(rig.row(1), "");
        // Brolix clears rows 1 and 2, notes the cursor row in displayRow and goes back to it.
        // Tivan clears row 1 alone and leaves the cursor on row 2.
        if (kind == ProgramKind::brolix) {
            EXPECT_EQ(rig.s.displayRow, 14.0f);
            EXPECT_EQ(rig.row(2), "");
            EXPECT_EQ(rig.td.screen.row(), 14);
        } else {
            EXPECT_EQ(rig.row(2), "row two");
            EXPECT_EQ(rig.td.screen.row(), 2);
        }
        EXPECT_EQ(rig.td.screen.column(), 1);
    }
}

TEST(ReadBulkBridge, NoReadingWhenTheBlockBreaksOffOrNeverComes) {
    struct Case {
        std::string answer;
        const char* rowOne;
    };
    std::vector<std::int16_t> noRange = stepWords(1000), position = stepWords(1000);
    // The error words stand at the two ends of the data: the first word after the range here, and
    // the last of the 400 in the other block.
    noRange[0] = blockWord::withoutRange;
    position[399] = blockWord::positionError;
    // The third answer is a valid status message that brings no block: it does not end the run,
    // yet there is nothing to read.
    const Case cases[] = {
        {"** BULK\r\n" + blockBytes(5, noRange), "** WITHOUT RANGE"},
        {"** BULK\r\n" + blockBytes(5, position), "E4 POSITION ERROR"},
        {"** READY\r\n", "Zeroing in progress ..."},
    };
    for (const auto& c : cases) {
        Rig rig;
        startBridgeLink(rig.s);
        rig.bridge.answer("B", c.answer, 1.0);
        // A mark that must survive, since a failed reading leaves the previous value as it was.
        rig.s.currentReading = 77;
        rig.td.screen.locate(11, 1);
        rig.td.keyboard.type("k");  // the error screen's pauses pass at once
        EXPECT_EQ(readBulkBridge(rig.s), ReadingOutcome::noReading) << c.rowOne;
        EXPECT_EQ(rig.s.currentReading, 77.0f) << c.rowOne;
        EXPECT_EQ(rig.row(1), c.rowOne);
        EXPECT_EQ(rig.td.screen.row(), 11);
        // Unlike a bridge that falls silent, a broken block keeps the channel open.
        ASSERT_NE(rig.s.serialChannel, nullptr);
        // The next reading works again; the rest of the broken block is flushed.
        rig.bridge.answer("B", "** BULK\r\n" + blockBytes(5, stepWords(2000)), 1.0);
        // In the first case 399 words, or 798 bytes, are still in the port; taken as a reply they
        // would spoil this reading.
        EXPECT_EQ(readBulkBridge(rig.s), ReadingOutcome::normal);
        EXPECT_NEAR(rig.s.currentReading, 2000.0f, 1e-2f);
    }
}

TEST(OpenSerialChannel, ParameterTextsOfTheModels) {
    struct Case {
        Instrument model;
        const char* port;
        const char* text;
    };
    const Case cases[] = {
        {Instrument::qmb5r, "COM1:", "COM1:  4800, N, 8, 1, RB4096,CS,DS,"},
        {Instrument::qmb5, "COM2:", "COM2:  4800, N, 8, 1, RB4096,CS,DS,"},
        {Instrument::qmb4, "COM1:", "COM1:300,E,7,1,cs,ds"},
        {Instrument::qmb4w, "COM2:", "COM2:300,E,7,1,cs,ds"},
        {Instrument::qmf5, "COM1:", "COM1:1200,N,8,1"},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.s.portName = c.port;
        // The model is passed in and decides the text, apart from the instrument the rig was built
        // with.
        openSerialChannelTrapped(rig.s, c.model);
        EXPECT_EQ(rig.td.serial.opened, std::vector<std::string>{c.text});
        EXPECT_NE(rig.s.serialChannel, nullptr);
    }
}

TEST(OpenSerialChannel, TrapWritesFourLinesAndGoesBackToTheTop) {
    struct Case {
        ProgramKind kind;
        std::string detail;  // of the failure; a fifth line when given
        std::vector<std::string> lines;
    };
    const std::string inUse = "COM2: (/dev/ttyUSB1) is in use by another program";
    const Case cases[] = {
        {ProgramKind::tivan,
         "",
         {"####  RS-232 COMMUNICATION ERROR", "Current communication port : COM2", "Check serial channel connection",
          "Switch off and on the instrument and run the program again", ""}},
        {ProgramKind::brolix,
         "",
         {"####  RS-232  COMMUNICATION  ERROR", "Current communication  port : COM2", "Check serial channel connection",
          "Switch off and on the instrument and run the program again", ""}},
        {ProgramKind::tivan,
         inUse,
         {"####  RS-232 COMMUNICATION ERROR", "Current communication port : COM2", "Check serial channel connection",
          "Switch off and on the instrument and run the program again", inUse}},
        {ProgramKind::brolix,
         inUse,
         {"####  RS-232  COMMUNICATION  ERROR", "Current communication  port : COM2", "Check serial channel connection",
          "Switch off and on the instrument and run the program again", inUse}},
    };
    for (const auto& c : cases) {
        Rig rig(c.kind);
        // Without an opener the failure has no detail, which is the case of four lines; the other
        // branch supplies the detail for the fifth.
        if (c.detail.empty()) {
            rig.td.serial.opener = nullptr;
        } else {
            rig.td.serial.opener = [&](std::string_view) -> std::unique_ptr<SerialPort> {
                throw Failure("Device unavailable", c.detail);
            };
        }
        rig.s.portName = "COM2:";
        // The lines start at the cursor's row and keep the colours in force, unlike the error
        // screens of the start, which begin at row 1.
        rig.td.screen.locate(6, 1);
        rig.td.screen.color(11, 1);
        // The trapped failure leads back to the top of the program and does not end it, so the
        // caller can try again.
        EXPECT_THROW(openSerialChannelTrapped(rig.s, Instrument::qmf5), ReturnToTop);
        // All five rows are compared; without a detail the fifth must be empty.
        for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(rig.row(int(6 + k)), c.lines[k]) << c.detail;
        EXPECT_EQ(rig.td.screen.cell(6, 1).fg, 11);  // in the current colours
        EXPECT_EQ(rig.td.screen.cell(6, 1).bg, 1);
        EXPECT_EQ(rig.td.screen.bellCount(), 0);
        EXPECT_EQ(rig.s.serialChannel, nullptr);
    }
}

TEST(AbortProgram, ClosesEverythingAndWaitsForOneKey) {
    Rig rig;
    // The serial channel, the data file and, through readSetting, the settings file are open, so
    // that the closing of each can be seen.
    rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
    rig.s.dataChannel.open(rig.td.files, "DATA.SUS", 66);
    (void)readSetting(rig.s, 1);
    // Two keys are waiting, and the one still pending afterwards shows that a single key was
    // taken.
    rig.td.keyboard.type("xy");
    try {
        abortProgram(rig.s);
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.status, abortStatus);
    }
    EXPECT_EQ(rig.td.keyboard.pending(), 1u);
    EXPECT_EQ(rig.s.serialChannel, nullptr);
    EXPECT_FALSE(rig.s.dataChannel.isOpen());
    EXPECT_FALSE(rig.s.settingsChannel.isOpen());
    EXPECT_EQ(rig.td.screen.text(1, 55, 20), "< CR > abort program");
    EXPECT_EQ(rig.td.screen.row(), 1);
    EXPECT_EQ(rig.td.screen.column(), 75);  // no line end
}

TEST(FlushSerialInput, ReturnsAfterMoreThanATenthOfQuiet) {
    Rig rig;
    rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
    rig.port->feed("abc");
    // The gaps of 0.09 s are short of the tenth that counts as quiet, so the flush goes on to "e"
    // at 0.18 s and returns just after 0.28 s.
    rig.port->feed("d", 0.09);
    rig.port->feed("e", 0.18);
    rig.port->feed("late", 0.5);
    const double t0 = rig.td.clock.now();
    EXPECT_TRUE(flushSerialInput(rig.s, 3.0));
    EXPECT_GT(rig.td.clock.now() - t0, 0.28);
    EXPECT_LT(rig.td.clock.now() - t0, 0.29);
    EXPECT_EQ(rig.port->bytesWaiting(), 0u);
    // Lets "late" arrive: it was due at 0.5 s, after the flush had returned, and so must still be
    // there.
    rig.td.clock.advance(1);
    EXPECT_EQ(rig.port->read(10), "late");
}

// A device that sends steadily (a stream of 48 characters every 0.1 s, or
// a byte every 0.05 s) never leaves the line quiet.
void feedStream(ScriptedSerialPort& port, double period, const std::string& piece, double seconds) {
    // The whole stream is scripted in advance; it has to outlast the longest limit under test, or
    // the line would fall quiet after all.
    for (double t = 0; t < seconds; t += period) port.feed(piece, t);
}

TEST(FlushSerialInput, ALineThatKeepsSendingIsGivenUp) {
    Rig rig;
    rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
    feedStream(*rig.port, 0.05, "x", 100);
    const double t0 = rig.td.clock.now();
    // The limit is checked although bytes keep coming, and false tells the caller that the line
    // did not become quiet.
    EXPECT_FALSE(flushSerialInput(rig.s, 3.0));
    EXPECT_GT(rig.td.clock.now() - t0, 3.0);
    EXPECT_LT(rig.td.clock.now() - t0, 3.2);
}

// The first contact on a line that never falls quiet ends as a silent
// bridge does, within its three seconds; a command's flush, as a reply
// that never comes.
TEST(StartBridgeLink, ALineThatKeepsSendingIsACommunicationError) {
    // At 0.1 s the gap just equals the quiet time, which must be exceeded, so this stream never
    // counts as quiet either.
    for (double period : {0.1, 0.05}) {
        Rig rig;
        // Removes whatever the rig leaves on the line by default, so that the stream is all there
        // is.
        rig.leftOnLine.clear();
        for (double t = 0; t < 100; t += period) rig.leftOnLine.push_back({"$GPGGA,123519,4807.038,N,01131.000,E*47\r\n", t});
        const double t0 = rig.td.clock.now();
        rig.expectAbort([&] { startBridgeLink(rig.s); });
        EXPECT_TRUE(rig.bridge.commands.empty()) << "R is not sent into the stream";
        EXPECT_EQ(rig.row(1).substr(0, 34), "####  RS-232  COMMUNICATION  ERROR");
        EXPECT_EQ(rig.row(4), "Check serial channel connection");
        EXPECT_LT(rig.td.clock.now() - t0, 3.2 + 2.0 + 0.1) << "three seconds, then the alarm's two pauses";
    }
}

TEST(SendCommand, ALineThatKeepsSendingEndsAsNoReply) {
    Rig rig;
    rig.s.serialChannel = rig.td.devices.serialPorts.open(qmb5Text);
    feedStream(*rig.port, 0.05, "x", 100);
    const double t0 = rig.td.clock.now();
    rig.expectAbort([&] { sendCommand(rig.s, "i"); });
    // The flush comes before the command, so a line that does not fall quiet keeps the command
    // from being sent.
    EXPECT_TRUE(rig.bridge.commands.empty());
    EXPECT_EQ(rig.row(1).substr(0, 19), "No message received");
    // The flush shares the 15 seconds of the reply; then come the two pauses between the three
    // alarm bells.
    EXPECT_LT(rig.td.clock.now() - t0, 15.2 + 2.0 + 0.1);
}

TEST(AlarmBeeps, ThreeBellsOneSecondApart) {
    Rig rig;
    const double t0 = rig.td.clock.now();
    alarmBeeps(rig.s);
    EXPECT_EQ(rig.td.screen.bellCount(), 3);
    // The pauses lie between the bells, two for three bells; the screen of a broken block also
    // waits after its last bell and takes three seconds.
    EXPECT_DOUBLE_EQ(rig.td.clock.now() - t0, 2.0);
}

}  // namespace
}  // namespace tevrak::link
