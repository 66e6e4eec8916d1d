/*
 * Checks the text given to a susceptibility, the layout of the .SU1 and .SU3 records, and the
 * dialog that opens a data file and stores specimens in it. The dialog tests script the answers as
 * keys, run openDataFile, then compare the Context, the screen and the bytes on disk. A script has
 * to match the path taken: a file that already holds records brings the menu and needs a choice as
 * well, a new one does not. Text that is cleared again is looked up in a log of the screen.
 */
#include "tivan/data_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tevrak/console/number_text.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/platform/errors.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using tevrak::ScriptedKeyboard;
using testing::TivanBench;
using testing::title1Record;
using testing::title3Record;


TEST(TivanSusceptibilityText, EngineeringBelowOneTenthsOtherwise) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, " 500.0E-03"},    {-0.0004f, "-400.0E-06"}, {123.44f, " 123.4"}, {2, " 2"},
        {10.04f, " 10"},         {10.06f, " 10.1"},        {0, " 0.000E+00"},  {-12.5f, "-12.50E+00"},
        {0.99996f, " 1.000E+00"}, {1, " 1"},               {999.96f, " 1000"},  {1234567.8f, " 1234568"},
    };
    for (const auto& c : cases) EXPECT_EQ(susceptibilityText(c.value), c.text) << c.value;
}

// Values whose short text takes the exponent form are not cut to ten
// characters but given a text that reads back to the same number.
TEST(TivanSusceptibilityText, HugeValuesFitTheirField) {
    // All four are above 2^23 and skip the rounding to tenths: 3.4e38 times 10 would be infinity,
    // and 9999999.96f is already 10000000, because floats there lie 1 apart.
    for (float v : {123456789.0f, 3.4e38f, 12345678.0f, 9999999.96f}) {
        const std::string text = susceptibilityText(v);
        EXPECT_LE(text.size(), 10u) << text;
        // Measured against the uncut text instead of v, so that digits numberText itself rounds
        // away do not count as a loss from the shortening.
        EXPECT_EQ(tevrak::fieldNumber(text), tevrak::fieldNumber(tevrak::numberText(v))) << text;
    }
}

TEST(TivanDataRecords, TitleRecordsAndLayouts) {
    TivanBench b;
    EXPECT_EQ(b.cx.titleRecord3.bytes(), title3Record);
    EXPECT_EQ(b.cx.titleRecord1.bytes(), title1Record);
    // Three fields are too long and are cut to their widths, 16 characters to 14, 10 to 8 and 12
    // to 10; the others are padded with blanks. The widths 14, 2, 10, 8 and four times 10 make 74,
    // and the line end brings the record to 76.
    SpecimenRecord3 r3{"ABCDEFGHIJKLMNOP", "B", " 10", "STATE12345", " 1", " 2", " 3", "-400.0E-06xx"};
    EXPECT_EQ(r3.bytes(), "ABCDEFGHIJKLMNB  10       STATE123 1         2         3        -400.0E-06\r\n");
    EXPECT_EQ(r3.bytes().size(), 76u);
    SpecimenRecord1 r1{"", "M", " .5", "", " 123.4"};
    EXPECT_EQ(r1.bytes(), std::string(14, ' ') + "M  .5                123.4    \r\n");
    EXPECT_EQ(r1.bytes().size(), 46u);
}

// What the writers store, the readers give back field for field.
TEST(TivanDataRecords, StoredRecordsReadBack) {
    const SpecimenRecord3 r3{"ROCK1         ", "B ", " 10       ", "AF20    ", " 53.3     ", " 500.0E-03", "-400.0E-06", " 12345680 "};
    const SpecimenRecord3 back3 = SpecimenRecord3::fromBytes(r3.bytes());
    EXPECT_EQ(back3.bytes(), r3.bytes());
    EXPECT_EQ(back3.state, "AF20    ");
    EXPECT_EQ(back3.susc3, " 12345680 ");
    const SpecimenRecord1 r1{"R2            ", "M ", " .5       ", "NRM     ", " 123.4    "};
    EXPECT_EQ(SpecimenRecord1::fromBytes(r1.bytes()).bytes(), r1.bytes());
    // A record cut short reads as blanks beyond its end.
    const SpecimenRecord1 cut = SpecimenRecord1::fromBytes("R2            M  .5");
    // The 19 characters end inside this field: 16 are used up before it, leaving 3 of its 10. The
    // two fields that start past the end still come back at full width.
    EXPECT_EQ(cut.vm, " .5       ");
    EXPECT_EQ(cut.state, std::string(8, ' '));
    EXPECT_EQ(cut.susc, std::string(10, ' '));
}

class TivanDataFileDialog : public ::testing::Test, public TivanBench {
protected:
    tevrak::ScreenLog history;
    void SetUp() override { t.screen.attach(&history); }
    // The log is a member and is destroyed before the bench base class, so it is detached first
    // and the screen keeps no pointer to it.
    void TearDown() override { t.screen.attach(nullptr); }

    // codes holds one character per option, the eighth being the number of directions, which picks
    // record length and extension. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void open(const std::string& codes, const std::vector<std::string>& keys) {
        ASSERT_TRUE(useOptions(codes));
        answers(keys);
        openDataFile(cx);
    }
    // A file of the title record and n specimens.
    void existing(const std::string& name, int n, int length) {
        std::string bytes = length == 76 ? title3Record : title1Record;
        for (int i = 0; i < n; ++i) bytes += std::string(static_cast<std::size_t>(length) - 2, 'x') + "\r\n";
        t.driveC.write(name, bytes);
    }
};

TEST_F(TivanDataFileDialog, NamesAndPaths) {
    struct Case {
        const char* name;
        const char* path;
        const char* directions;
        const char* fullName;
        const char* host;
    } cases[] = {
        {"data", "a", "3", "A:\\DATA.SU3", "A/DATA.SU3"},
        {"data", "a:", "1", "A:\\DATA.SU1", "A/DATA.SU1"},
        {"data", "C:\\WORK", "3", "C:\\WORK\\DATA.SU3", "C/WORK/DATA.SU3"},
        {"data", "c:\\work\\", "1", "C:\\WORK\\DATA.SU1", "C/work/DATA.SU1"},
        {"Data", "", "3", "DATA.SU3", "C/DATA.SU3"},
        {"data", "work", "3", "WORK\\DATA.SU3", "C/WORK/DATA.SU3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fullName);
        tevrak::TestDevices td;
        tevrak::TempFolder drives;
        std::filesystem::create_directories(drives.path() / "A");
        // One row has its folder in lower case on the host: C:\WORK\DATA.SU1 must find the
        // existing folder work in spite of the different letters.
        std::filesystem::create_directories(drives.path() / "C" / (std::string(c.host).find("work") != std::string::npos ? "work" : "WORK"));
        tevrak::DosFileSystem files({{'A', drives.path() / "A"}, {'C', drives.path() / "C"}});
        tevrak::Devices dev{td.screen, td.keyboard, td.clock, td.printer, files, td.serial};
        Context cx(dev);
        for (int option = 1; option <= 8; ++option) cx.options[option] = std::string(1, "MM1BCNN3"[option - 1]);
        cx.options[directionsOption] = c.directions;
        ASSERT_FALSE(checkMeasurementOptions(cx));
        td.keyboard.answer(c.name);
        td.keyboard.answer(c.path);
        openDataFile(cx);
        EXPECT_EQ(cx.dataFileSpec, c.fullName);
        EXPECT_EQ(drives.read(c.host), std::string(c.directions) == "3" ? title3Record : title1Record);
        // openDataFile does not set the record number for a new file; the 1 was there before, and
        // it is the number of the title record just written.
        EXPECT_EQ(cx.recordNumber, 1);
    }
}

TEST_F(TivanDataFileDialog, QuestionsOnRowsThreeAndFive) {
    open("MM1BCNN3", {"data", ""});
    EXPECT_EQ(row(3), "Name of File (max 8 char)? data");
    EXPECT_EQ(row(5), "path (CR is current)?");
    EXPECT_EQ(t.screen.row(), 6);
}

TEST_F(TivanDataFileDialog, NewFileGetsItsTitleRecordAndNoMenu) {
    open("MM1BCNN1", {"new", ""});
    EXPECT_EQ(file("NEW.SU1"), title1Record);
    EXPECT_FALSE(history.began(16, "         This file contains data of some specimens"));
    EXPECT_FALSE(cx.dataChannel.isOpen());
}

TEST_F(TivanDataFileDialog, SameNameGivesTwoFilesForOneAndThreeDirections) {
    open("MM1BCNN1", {"same", ""});
    TivanBench other;
    other.t.driveC.write("SAME.SU1", file("SAME.SU1"));
    ASSERT_TRUE(other.useOptions("MM1BCNN3"));
    other.answers({"same", ""});
    openDataFile(other.cx);
    EXPECT_EQ(other.file("SAME.SU3"), title3Record);
    EXPECT_EQ(other.file("SAME.SU1"), title1Record);
}

TEST_F(TivanDataFileDialog, AppendFollowsTheLastRecord) {
    existing("DATA.SU3", 5, 76);
    open("MM1BCNN3", {"data", "", "1"});
    // The title and 5 specimens are 456 bytes, 6 records of 76. The number is that of the last
    // record in use, not of the next free one.
    EXPECT_EQ(cx.recordNumber, 6);
    EXPECT_EQ(cx.recordCount, 6.0f);
    EXPECT_TRUE(history.began(16, "         This file contains data of some specimens"));
    EXPECT_TRUE(history.began(19, "          (1)  append                                "));
    EXPECT_TRUE(history.began(20, "          (2)  overwrite                             "));
    EXPECT_TRUE(history.began(21, "          (3)  close the file                        "));
    EXPECT_EQ(t.screenText(), std::string(25, '\n'));  // cleared after the choice

    // The caller steps on before storing; without this the new specimen would overwrite record 6.
    cx.recordNumber += 1;
    cx.record3 = {"NEXT", "B", " 10", "", " 1", " 1", " 1", " 1"};
    storeSpecimenRecord(cx);
    const std::string f = file("DATA.SU3");
    ASSERT_EQ(f.size(), 7u * 76u);
    EXPECT_EQ(f.substr(6 * 76, 4), "NEXT");
    EXPECT_EQ(f.substr(5 * 76, 2), "xx");
    EXPECT_FALSE(cx.dataChannel.isOpen());
}

TEST_F(TivanDataFileDialog, OverwriteLeavesOnlyTheTitleRecord) {
    existing("DATA.SU1", 3, 46);
    // The file is removed and made anew, not written over from its start, so the three old
    // specimens cannot stay behind the title.
    open("MM1BCNN1", {"data", "", "2"});
    EXPECT_EQ(cx.recordNumber, 1);
    EXPECT_EQ(file("DATA.SU1"), title1Record);
}

TEST_F(TivanDataFileDialog, CloseTheFileEndsTheProgram) {
    existing("DATA.SU1", 3, 46);
    const std::string before = file("DATA.SU1");
    ASSERT_TRUE(useOptions("MM1BCNN1"));
    answers({"data", ""});
    // Two steps down from the first entry reach the third, which falls to the default case of
    // openDataFile: it closes the files and throws ProgramEnd.
    t.keyboard.press(tevrak::keys::down);
    t.keyboard.press(tevrak::keys::down);
    t.keyboard.press(tevrak::keys::enter);
    try {
        openDataFile(cx);
        ADD_FAILURE() << "the dialog returned";
    } catch (const tevrak::ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(file("DATA.SU1"), before);
    EXPECT_FALSE(cx.dataChannel.isOpen());
}

// Another run measuring into the file (a new one, or one it overwrote and
// so made anew) holds it: the dialog refuses it by name and asks again.
TEST_F(TivanDataFileDialog, AFileAnotherRunMeasuresIntoIsAskedAgain) {
    // In the first row the other run creates the file and gets no menu; in the second it
    // overwrites three specimens, which moves its lock from the removed file to the new one.
    struct Case {
        const char* name;
        int existingSpecimens;  // then the other run overwrites the file
    } cases[] = {{"newFile", 0}, {"overwritten", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TivanBench b;
        tevrak::ScreenLog log;
        b.t.screen.attach(&log);
        if (c.existingSpecimens > 0) {
            std::string bytes = title3Record;
            for (int i = 0; i < c.existingSpecimens; ++i) bytes += std::string(74, 'x') + "\r\n";
            b.t.driveC.write("DATA.SU3", bytes);
        }
        // A second Context on the same devices plays the other run. Its lock outlasts the dialog,
        // although openDataFile has closed the channel by then.
        Context other(b.t.devices);
        for (int option = 1; option <= 8; ++option) other.options[option] = std::string(1, "MM1BCNN3"[option - 1]);
        ASSERT_FALSE(checkMeasurementOptions(other));
        b.answers({"data", ""});
        if (c.existingSpecimens > 0) {
            b.t.keyboard.press(tevrak::keys::down);
            b.t.keyboard.press(tevrak::keys::enter);
        }
        openDataFile(other);
        ASSERT_EQ(b.file("DATA.SU3"), title3Record);
        const std::string held = b.file("DATA.SU3");

        ASSERT_TRUE(b.useOptions("MM1BCNN3"));
        b.answers({"data", ""});
        // The key ends the five-second wait and is kept for the name question, yet the file is
        // MINE.SU3: the leading blank does not get into the name.
        b.t.keyboard.type(" ");  // read the message
        b.answers({"mine", ""});
        openDataFile(b.cx);
        b.t.screen.attach(nullptr);
        EXPECT_TRUE(log.showed(1, "BAD FILE NAME OR PATH, REPEAT AND WORK MORE CAREFULLY"));
        EXPECT_TRUE(log.showed(2, "DATA.SU3 is in use by another program"));
        EXPECT_EQ(b.cx.dataFileSpec, "MINE.SU3");
        EXPECT_EQ(b.file("DATA.SU3"), held);
        EXPECT_TRUE(b.t.keyboard.empty());

        tevrak::link::closeAllFiles(other);  // that run ends: the file is free
        // The file holds its title record, a count of 1, so the menu comes up and needs an answer
        // although no specimen is in it.
        b.answers({"data", "", "1"});
        EXPECT_NO_THROW(openDataFile(b.cx));
        EXPECT_EQ(b.cx.dataFileSpec, "DATA.SU3");
    }
}

// A partial last record: append rounds the record count half to even. A
// file shorter than half a record still keeps record 1 for its title.
TEST_F(TivanDataFileDialog, AppendRoundsAFractionalRecordCount) {
    // Divided by 46, the sizes give about 5.28, 5.72, 5.5, 6.5, 0.22 and 0.5 records. Of the
    // halves, 5.5 and 6.5 both go to 6, and the last two sizes round to 0, which is raised to 1.
    struct Case {
        int bytes;
        int recordNumber;
    } cases[] = {{46 * 5 + 13, 5}, {46 * 5 + 33, 6}, {46 * 5 + 23, 6}, {46 * 6 + 23, 6}, {10, 1}, {23, 1}};
    for (const auto& c : cases) {
        TivanBench b;
        b.t.driveC.write("DATA.SU1", std::string(static_cast<std::size_t>(c.bytes), 'x'));
        ASSERT_TRUE(b.useOptions("MM1BCNN1"));
        b.answers({"data", "", "1"});
        openDataFile(b.cx);
        EXPECT_EQ(b.cx.recordNumber, c.recordNumber) << c.bytes;
    }
}

// Record numbers are 16-bit: a file past the last one is refused rather
// than wrapped onto its first records; a last record of 32767 still fits.
TEST_F(TivanDataFileDialog, AppendPastTheLastRecordNumberStops) {
    // Cut to 16 bits, 65538 would become 2, the first specimen, and 32768 would turn negative.
    struct Case {
        std::uintmax_t records;
        bool stops;
    } cases[] = {{32767, false}, {32768, true}, {65538, true}};
    for (const auto& c : cases) {
        TivanBench b;
        b.t.driveC.write("DATA.SU1", title1Record);
        std::filesystem::resize_file(b.t.driveC.path() / "DATA.SU1", c.records * 46u);
        ASSERT_TRUE(b.useOptions("MM1BCNN1"));
        b.answers({"data", "", "1"});
        if (c.stops) {
            EXPECT_THROW(openDataFile(b.cx), tevrak::Failure) << c.records;
        } else {
            openDataFile(b.cx);
            EXPECT_EQ(b.cx.recordNumber, 32767);
        }
        // The size is unchanged in the refused cases as well: the limit is checked before anything
        // is written.
        EXPECT_EQ(std::filesystem::file_size(b.t.driveC.path() / "DATA.SU1"), c.records * 46u);
    }
}

TEST_F(TivanDataFileDialog, BadNameIsReportedForFiveSecondsAndAskedAgain) {
    ASSERT_TRUE(useOptions("MM1BCNN3"));
    answers({"data", "q"});
    const double start = t.clock.now();
    // The script has no answers for a second round. The questions stand outside the try block of
    // openDataFile, so running out of keys ends the dialog there.
    EXPECT_THROW(openDataFile(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_TRUE(history.began(1, "BAD FILE NAME OR PATH, REPEAT AND WORK MORE CAREFULLY"));
    EXPECT_GE(t.clock.now() - start, 5.0);
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(3), "Name of File (max 8 char)?");
}

// The reason stands under the refusal: the name's blank, the folder or
// drive that is not there.
TEST_F(TivanDataFileDialog, BadNameOrPathSaysWhy) {
    const struct {
        const char* name;
        const char* path;
        const char* reason;
    } cases[] = {
        {"da ta", "", "DA TA.SU3: a blank in the name"},
        {"data", "c:\\nowhere", "the folder C:\\NOWHERE does not exist"},
        {"data", "q:", "drive Q: is not mapped (TEVRAK_DRIVE_Q, or DRIVE_Q= in tevrak.ini)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        TivanBench b;
        tevrak::ScreenLog log;
        b.t.screen.attach(&log);
        ASSERT_TRUE(b.useOptions("MM1BCNN3"));
        // No key is spent on the message: the w of the next name ends the wait and still counts as
        // its first letter.
        b.answers({c.name, c.path, "w", ""});
        openDataFile(b.cx);
        b.t.screen.attach(nullptr);
        EXPECT_TRUE(log.showed(1, "BAD FILE NAME OR PATH, REPEAT AND WORK MORE CAREFULLY"));
        EXPECT_TRUE(log.showed(2, c.reason));
        EXPECT_EQ(b.cx.dataFileSpec, "W.SU3");
    }
}

// A key cuts the wait short and is kept as the first key of the name, as
// the one-second holds keep theirs.
TEST_F(TivanDataFileDialog, AKeyEndsTheWaitAndIsKeptForTheName) {
    struct Case {
        const char* name;
        const char* path;
    } bad[] = {{"da*ta", ""}, {"data", "nowhere"}, {"", ""}, {"data", "q:"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(std::string(c.name) + " " + c.path);
        TivanBench b;
        ASSERT_TRUE(b.useOptions("MM1BCNN3"));
        b.answers({c.name, c.path});
        b.t.keyboard.press("q");
        b.answers({"w", ""});
        const double start = b.t.clock.now();
        openDataFile(b.cx);
        EXPECT_LT(b.t.clock.now() - start, 5.0);
        EXPECT_EQ(b.cx.dataFileSpec, "QW.SU3");
        EXPECT_EQ(b.file("QW.SU3"), title3Record);
        EXPECT_TRUE(b.t.keyboard.empty());
    }
}

TEST_F(TivanDataFileDialog, StoreWritesTheRecordNumberAndClosesTheFile) {
    open("MM1BCNN1", {"data", ""});
    // Record 2 was never written. A record's place comes from its number alone, so record 3 starts
    // at 2 * 46 = 92 and the file is three records long.
    cx.recordNumber = 3;
    cx.record1 = {"THIRD", "M", " 1.5", "AF", " 2"};
    storeSpecimenRecord(cx);
    const std::string f = file("DATA.SU1");
    ASSERT_EQ(f.size(), 3u * 46u);
    EXPECT_EQ(f.substr(92), "THIRD         M  1.5      AF       2        \r\n");
    EXPECT_FALSE(cx.dataChannel.isOpen());
}

// The file is gone meanwhile in a folder that is gone too: not caught.
TEST_F(TivanDataFileDialog, StoreFailureIsNotCaught) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not remove a folder while the data file in it is locked";
#endif
    std::filesystem::create_directories(t.driveC.path() / "SUB");
    open("MM1BCNN1", {"data", "sub"});
    std::filesystem::remove_all(t.driveC.path() / "SUB");
    cx.recordNumber = 2;
    // storeSpecimenRecord opens the file by name again and has no retry of its own, so the failure
    // reaches the caller.
    EXPECT_THROW(storeSpecimenRecord(cx), tevrak::Failure);
}

}  // namespace
}  // namespace tivan
