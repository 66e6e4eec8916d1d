/*
 * Checks the .SUS file from its bytes up to the steps the operations share. The first tests cover
 * the text of header, specimen and number fields. The next ones script the answers to
 * chooseDataFile and compare the file, the screen and the program state it leaves: for the
 * measurements it returns with the file closed, for a file picked in the browser with it open. The
 * last ones follow recordNumber and flushCounter through taking, storing and giving up a specimen.
 */
#include "brolix/sus_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "brolix/test_fixture.h"
#include "tevrak/console/number_text.h"

namespace brolix {
namespace {

using testing::BrolixTest;
using testing::headerBytes;
using testing::measuredFile;
using tevrak::ScreenLog;
using testing::specimenBytes;

// ---- records and fields ----

TEST(SusRecords, HeaderBytesCarryTheNominalVolume) {
    // The volume fills the last two of the 64 text characters, and the line end makes 66 bytes.
    // The length matters because the record count is the file length divided by 66.
    EXPECT_EQ(SusHeaderRecord::make(susHeaderTextValue, 10).toBytes(),
              "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\r\n");
    EXPECT_EQ(SusHeaderRecord::make(susHeaderTextValue, 65).toBytes(),
              "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 65\r\n");
    EXPECT_EQ(SusHeaderRecord::make(susHeaderTextValue, 10).toBytes().size(), 66u);
    EXPECT_EQ(SusHeaderRecord::fromBytes(headerBytes("65")).nominalVolume(), 65.0f);
    // A header whose last two places hold no number gives 0.
    EXPECT_EQ(SusHeaderRecord::fromBytes(headerBytes("xx")).nominalVolume(), 0.0f);
}

TEST(SusRecords, SpecimenBytesAndTheirFields) {
    SusSpecimenRecord r = SusSpecimenRecord::fresh("ROCK1");
    // A fresh record has the "0" marker in its number fields. The stored 48.5 starts with a blank,
    // which is how a given value differs from the marker.
    r.total = numberField(48.5f);
    EXPECT_EQ(r.toBytes(), "ROCK1         0         0          48.5     0         0         \r\n");
    // Names are cut or padded to 14 characters, so the number fields keep their places whatever
    // was typed.
    EXPECT_EQ(SusSpecimenRecord::fresh("ABCDEFGHIJKLMNOP").name, "ABCDEFGHIJKLMN");
    EXPECT_EQ(SusSpecimenRecord::fresh("").name, std::string(14, ' '));

    // Fields are found by position, so a comma in the name does no harm here. They keep their
    // padding, and writing the record back gives the same bytes.
    const std::string bytes = specimenBytes("X,Y", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747");
    SusSpecimenRecord back = SusSpecimenRecord::fromBytes(bytes);
    EXPECT_EQ(back.mass, " 25.3     ");
    EXPECT_EQ(back.massSusceptibility, " 48.7747  ");
    EXPECT_EQ(back.toBytes(), bytes);
    // A record cut short reads as blanks beyond its end.
    EXPECT_EQ(SusSpecimenRecord::fromBytes("AB").toBytes(), "AB" + std::string(62, ' ') + "\r\n");
}

TEST(SusRecords, MarkerAndStoredZero) {
    EXPECT_TRUE(isNotGiven("0         "));
    // A measured zero must not look like a missing value. It is stored as " 0", and the leading
    // blank keeps it from being taken for the marker.
    EXPECT_FALSE(isNotGiven(numberField(0)));
    EXPECT_EQ(numberField(0), " 0        ");
    // As a number the marker is 0 as well, so code that has to tell the two apart must ask
    // isNotGiven on the text first.
    EXPECT_EQ(tevrak::fieldNumber(notGivenMarker), 0.0f);
}

// A value whose short text is longer than the field still fits and reads
// back as the value the short text stands for.
TEST(SusRecords, LongNumbersFitTheirField) {
    const float values[] = {12345678.0f, -12345678.0f, 1.0e-8f,      1.234567e20f, 3.4028235e38f,
                            -1.5e-12f,   123456.7f,    0.001234567f, -0.01234567f, -1.234567e15f};
    for (float x : values) {
        SCOPED_TRACE(x);
        std::string f = numberField(x);
        ASSERT_EQ(f.size(), 10u) << "[" << f << "]";
        EXPECT_FALSE(isNotGiven(f));
        // The field is compared with the short text and not with x, because the short text may
        // already have dropped digits: 12345678 becomes 12345680.
        EXPECT_EQ(tevrak::fieldNumber(f), tevrak::fieldNumber(tevrak::numberText(x))) << "[" << f << "]";
    }
    EXPECT_EQ(numberField(12345678.0f), " 12345680 ");
    // Seven digits with a two-digit exponent, or below 0.01 with a minus
    // sign, take more than ten characters in any form that can be read
    // back; such a value keeps five or six digits.
    for (float hard : {-9.876543e-9f, 9.876543e-9f, -0.001234567f}) {
        std::string f = numberField(hard);
        ASSERT_EQ(f.size(), 10u) << f;
        // The values are as small as 1e-8, so the ratio is tested and not the difference. A lost
        // minus sign would give -1 and fail too.
        EXPECT_NEAR(tevrak::fieldNumber(f) / hard, 1.0, 1e-5) << f;
    }
}

TEST(SusRecords, WholeRecordCountRoundsHalvesToEven) {
    // 5.5 and 4.5 go to 6 and 4, each to its even neighbour. 0.4545 is a file of 30 bytes, 30 /
    // 66, and counts as no whole record.
    const std::pair<float, int> cases[] = {{5.5f, 6}, {4.5f, 4}, {6.0f, 6}, {0.4545f, 0}, {1.5f, 2}, {2.5f, 2}};
    for (auto [count, whole] : cases) EXPECT_EQ(wholeRecordCount(count), whole) << count;
}

// ---- the file step of the measurements ----

class FileStep : public BrolixTest {
protected:
    // An item below 3 sends chooseDataFile to the questions for name and path; the browser is not
    // used.
    void SetUp() override { st.mainChoice = 2; }
};

// fileName and path are typed as they stand, and fullName is the dataFileSpec expected from them.
// onDriveA tells which temporary folder to look in for hostFile.
struct PathCase {
    const char* name;
    const char* fileName;
    const char* path;
    const char* fullName;
    const char* hostFile;  // relative to its drive's folder
    bool onDriveA;
};

// Does not use FileStep, since the test sets menu item 1 itself and so covers the other
// measurement.
class NewFilePaths : public BrolixTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(NewFilePaths, NewFileGetsItsHeaderOnly) {
    const PathCase& c = GetParam();
    tevrak::TempFolder driveA;
    t.files = tevrak::DosFileSystem({{'C', t.driveC.path()}, {'A', driveA.path()}});
    // The folder has to exist beforehand: the file step creates a missing file but refuses a
    // missing folder.
    std::filesystem::create_directories(t.driveC.path() / "DATA");
    st.mainChoice = 1;
    // Values that differ from the defaults show that the volume goes into the new header and that
    // the old record number 9 is put back to 1.
    st.nominalVolume = 65;
    st.recordNumber = 9;
    answerFileStep(c.fileName, c.path);
    chooseDataFile(st);
    EXPECT_EQ(st.dataFileSpec, c.fullName);
    EXPECT_EQ(st.dataFileName, "ROCK1");
    // The count was taken before the header was written and is not taken again, so it stays 0 for
    // a new file.
    EXPECT_EQ(st.recordCount, 0.0f);
    EXPECT_EQ(st.recordNumber, 1);
    EXPECT_FALSE(st.dataChannel.isOpen());
    const std::string bytes = c.onDriveA ? driveA.read(c.hostFile) : file(c.hostFile);
    EXPECT_EQ(bytes, headerBytes("65"));
    // The screen keeps the answers as typed, while the stored name and path are in capitals.
    EXPECT_EQ(t.screenText(1, 7), "\n\n\nName of File (max 8 char)? " + std::string(c.fileName) +
                                      "\n\npath (CR is current)?" + (*c.path ? std::string(" ") + c.path : "") +
                                      "\n\n");
}

// A path of one character gets a colon and a backslash, so "a" becomes "A:\". "A:" and "c:\data"
// lack only the closing backslash. An empty path adds nothing, and the bare name is looked up in
// the current directory.
INSTANTIATE_TEST_SUITE_P(
    Table, NewFilePaths,
    ::testing::Values(PathCase{"CurrentDirectory", "rock1", "", "ROCK1.SUS", "ROCK1.SUS", false},
                      PathCase{"Folder", "Rock1", "c:\\data", "C:\\DATA\\ROCK1.SUS", "DATA/ROCK1.SUS", false},
                      PathCase{"DriveLetter", "rock1", "a", "A:\\ROCK1.SUS", "ROCK1.SUS", true},
                      PathCase{"DriveAndColon", "rock1", "A:", "A:\\ROCK1.SUS", "ROCK1.SUS", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStep, BadPathIsAskedAgain) {
    tevrak::ScreenLog log;
    t.screen.attach(&log);
    // Three refused answers and one good one: each refusal returns to the question for the name,
    // not just to the path.
    answerFileStep("rock1", "C:\\NOWHERE");
    answerFileStep("esc", "..");  // above the root of C:
    answerFileStep("bad*name", "");
    answerFileStep("rock1", "");
    chooseDataFile(st);
    t.screen.attach(nullptr);
    // The screen is cleared before each try, so the lines of earlier tries can only be found in
    // the log.
    EXPECT_TRUE(log.showed(6, "path (CR is current)? C:\\NOWHERE"));
    EXPECT_TRUE(log.showed(7, "BAD FILE NAME OR PATH"));
    EXPECT_TRUE(log.showed(8, "REPEAT AND WORK MORE CAREFULLY"));
    EXPECT_TRUE(log.showed(4, "Name of File (max 8 char)? bad*name"));
    EXPECT_TRUE(log.showed(6, "path (CR is current)? .."));
    EXPECT_EQ(st.dataFileSpec, "ROCK1.SUS");
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes());
    EXPECT_FALSE(std::filesystem::exists(t.driveC.path() / "ESC.SUS"));
    // The guard's lines are wiped by the next try at once.
    EXPECT_EQ(t.screenText(1, 8), "\n\n\nName of File (max 8 char)? rock1\n\npath (CR is current)?\n\n\n");
    // The answers typed ahead cut the holds short, and none of them was lost on the way to its
    // question.
    EXPECT_TRUE(t.keyboard.empty());
}

// The guard's two lines reach the terminal with the reason under them and
// stay as long as a refusal that names its file before the next try clears
// them (typed ahead, the answers end the hold and go to the next
// questions, as above).
TEST_F(FileStep, BadPathMessageSaysWhyAndIsHeld) {
    const struct {
        const char* name;
        const char* path;
        const char* reason;
    } cases[] = {
        {"rock 1", "", "ROCK 1.SUS: a blank in the name"},
        {"rock1", "C:\\NOWHERE", "the folder C:\\NOWHERE does not exist"},
        {"rock1", "Q", "drive Q: is not mapped (TEVRAK_DRIVE_Q, or DRIVE_Q= in tevrak.ini)"},
    };
    int good = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        tevrak::HeldTexts held(t.clock);
        t.screen.attach(&held);
        // Without this the second pair of answers would already be waiting and would end the hold
        // at once.
        t.keyboard.typeOnlyWhenAsked();
        answerFileStep(c.name, c.path);
        // Each pass needs a new name. An existing file would bring up the question whether to
        // append or overwrite, and no answer to it is scripted.
        const std::string name = "ok" + std::to_string(++good);
        answerFileStep(name, "");
        chooseDataFile(st);
        t.screen.attach(nullptr);
        for (const char* line : {"BAD FILE NAME OR PATH", "REPEAT AND WORK MORE CAREFULLY", c.reason}) {
            // A refusal with a reason is held for 5 seconds, and the margin is half a second
            // either way.
            EXPECT_GE(held.heldSeconds(line), 4.5) << line;
            EXPECT_LE(held.heldSeconds(line), 5.5) << line;
        }
        EXPECT_EQ(file("OK" + std::to_string(good) + ".SUS"), headerBytes());
    }
}

// bytes is the length of the existing file, which need not be a multiple of 66, and recordNumber
// is the value the step must leave for the given answer.
struct ExistingCase {
    const char* name;
    int bytes;
    char answer;
    int recordNumber;
};

class ExistingFile : public FileStep, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ExistingFile, AppendOrOverwrite) {
    const ExistingCase& c = GetParam();
    // Cutting a longer file allows it to end inside a record, or even inside the header.
    std::string content = measuredFile(40).substr(0, static_cast<std::size_t>(c.bytes));
    writeFile("ROCK1.SUS", content);
    tevrak::ScreenLog log;
    t.screen.attach(&log);
    answerFileStep("rock1");
    t.keyboard.type(std::string(1, c.answer));
    chooseDataFile(st);
    t.screen.attach(nullptr);
    EXPECT_TRUE(log.showed(16, "         This file contains data of some specimens"));
    EXPECT_TRUE(log.showed(19, "          (1)  append"));
    EXPECT_TRUE(log.showed(21, "          (3)  close the file"));
    // The count keeps its fraction, 363 / 66 = 5.5; only the record number is rounded.
    EXPECT_EQ(st.recordCount, static_cast<float>(c.bytes) / 66.0f);
    EXPECT_EQ(st.recordNumber, c.recordNumber);
    EXPECT_FALSE(st.dataChannel.isOpen());
    EXPECT_EQ(file("ROCK1.SUS"), content) << "the step itself writes nothing";
    EXPECT_EQ(t.screenText(), std::string(25, '\n'));
}

// Appending goes on from the rounded count: 363 bytes give 5.5 and so 6, 297 bytes give 4.5 and so
// 4. 30 bytes round to 0, which is raised to 1 so that the next specimen goes to record 2.
// Overwriting starts from 1 whatever the length.
INSTANTIATE_TEST_SUITE_P(Table, ExistingFile,
                         ::testing::Values(ExistingCase{"AppendToSix", 6 * 66, '1', 6},
                                           ExistingCase{"AppendFiveAndAHalf", 363, '1', 6},
                                           ExistingCase{"AppendFourAndAHalf", 297, '1', 4},
                                           ExistingCase{"AppendHeaderOnly", 66, '1', 1},
                                           // Less than a header: the header stays where it is.
                                           ExistingCase{"AppendDamagedHeader", 30, '1', 1},
                                           ExistingCase{"OverwriteThirtyOne", 31 * 66, '2', 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileStep, CloseTheFileEndsTheProgram) {
    writeFile("ROCK1.SUS", measuredFile(2));
    answerFileStep("rock1");
    t.keyboard.type("3");
    // The third answer leaves through endProgram, which does not return: the end of the program
    // arrives here as an exception with the exit status.
    try {
        chooseDataFile(st);
        FAIL() << "the program went on";
    } catch (const tevrak::ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_FALSE(st.dataChannel.isOpen());
}

TEST_F(FileStep, CloseTheFileFromTheMainMenuEndsWithStatusZero) {
    writeFile("ROCK1.SUS", measuredFile(2));
    // The same answer given from the main menu: runProgram turns the exception into its return
    // value. The keys must follow the order of the questions, with instrument and vessel before
    // the file step.
    t.keyboard.type("2");  // off line measurement
    t.keyboard.type("1");  // QMB-5R
    type("0");             // vessel
    answerFileStep("rock1");
    t.keyboard.type("3");
    EXPECT_EQ(runProgram(st), 0);
    EXPECT_EQ(file("ROCK1.SUS"), measuredFile(2));
}

// ---- the file step of the other operations ----

TEST_F(BrolixTest, PickedFileIsOpenWithItsRecordCount) {
    writeFile("DATA/ROCK2.SUS", measuredFile(3));
    writeFile("ROCK1.SUS", measuredFile(1));
    // Item 4 writes its file back, so the step opens it for writing, takes the lock and returns
    // with the file open.
    st.mainChoice = 4;
    press(tevrak::keys::enter);  // DATA <DIR>
    press(tevrak::keys::right);
    press(tevrak::keys::enter);  // ROCK2
    chooseDataFile(st);
    EXPECT_EQ(st.dataFileName, "ROCK2");
    EXPECT_EQ(st.dataFileSpec, "C:\\DATA\\ROCK2.SUS");
    // Header and three specimens. ROCK1 in the root has only two records, so the count also shows
    // which file was opened.
    EXPECT_EQ(st.recordCount, 4.0f);
    ASSERT_TRUE(st.dataChannel.isOpen());
    // The header is record 1, so the third specimen is record 4.
    EXPECT_EQ(readRecord(st, 4), specimenBytes("S3", "0", "0", " 3"));
}

// ---- numbering and flushing ----

TEST_F(BrolixTest, TenthRecordReopensTheFileAndAGivenUpNumberIsReused) {
    // The state is set by hand, as chooseDataFile is not run here.
    st.dataFileSpec = "ROCK1.SUS";
    writeFile("ROCK1.SUS", headerBytes());
    openDataFile(st);
    st.recordNumber = 1;
    st.flushCounter = 0;
    for (int i = 1; i <= 12; ++i) {
        takeNextRecordNumber(st);
        if (i == 5) {
            // The fifth specimen took number 6 and raised the flush count to 5. Giving up sets
            // both back, to 5 and 4, so the sixth specimen gets number 6 and no gap is left in the
            // file.
            giveUpSpecimen(st);
            continue;
        }
        storeSpecimenRecord(st, SusSpecimenRecord::fresh("S" + std::to_string(i)));
        EXPECT_TRUE(st.dataChannel.isOpen());
        // The fifth gave up, so the tenth stored record is specimen 11.
        EXPECT_EQ(st.flushCounter, i < 5 ? i : i < 11 ? i - 1 : i - 11) << i;
    }
    // The header's 1 plus eleven stored records.
    EXPECT_EQ(st.recordNumber, 12);
    closeDataFile(st);
    std::string expected = headerBytes();
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12})
        expected += specimenBytes("S" + std::to_string(i), "0", "0", "0");
    EXPECT_EQ(file("ROCK1.SUS"), expected);
}

TEST_F(BrolixTest, RecordNumberDoesNotWrap) {
    // At the largest 16-bit value one more step would make the number negative, so taking a number
    // has to fail before it is raised.
    st.recordNumber = std::numeric_limits<std::int16_t>::max();
    EXPECT_THROW(takeNextRecordNumber(st), tevrak::Failure);
}

}  // namespace
}  // namespace brolix
