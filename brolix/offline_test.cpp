/*
 * Tests the off-line dialogue by queuing a whole session of keys, running it once and comparing
 * the data file byte for byte. The start helper queues the answers up to the file step, the test
 * adds names and readings ending with "0", and run then consumes them. Several tests also check
 * the state left behind, because the range factor, record number and reopening counter are carried
 * in ProgramState. Tables of cases cover the instrument models and the readings whose total
 * overflows.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "brolix/test_fixture.h"

namespace brolix {
namespace {

using testing::BrolixTest;
using testing::headerBytes;
using testing::measuredFile;
using tevrak::ScreenLog;
using testing::specimenBytes;

class OffLine : public BrolixTest {
protected:
    // Menu digit, vessel value and the file step of a new or existing file.
    void start(char model, const std::string& vessel, const std::string& fileName = "rock1") {
        // The menu takes the digit alone, so it goes straight to the keyboard and not through
        // type, which is used for line answers.
        t.keyboard.type(std::string(1, model));
        type(vessel);
        answerFileStep(fileName);
    }
    void run() {
        st.mainChoice = 2;
        runOffLineMeasurement(st);
        // Leftover keys would mean that the dialogue asked fewer questions than the test foresaw.
        EXPECT_TRUE(t.keyboard.empty());
        EXPECT_FALSE(st.dataChannel.isOpen());
    }
};

TEST_F(OffLine, WholeDialogueWithRangeNumbers) {
    tevrak::ScreenLog log;
    t.screen.attach(&log);
    start('3', "1.5");
    type("S1");
    type("abc");  // refused by the prompt
    type("4,100");
    type("S2");
    type("12,100");  // no such range: the factor of range 4 stays
    type("S3");
    // A range number of 2.5 leaves the factor alone too, as the total of S3 shows.
    type("2.5,100");
    type("0");
    run();
    t.screen.attach(nullptr);

    // The menu and the vessel question are no longer on the final screen, whose first three rows
    // are blank, so they are looked up in the log.
    EXPECT_TRUE(log.showed(3, "         OFF LINE MEASUREMENT"));
    EXPECT_TRUE(log.showed(6, "          (1)  using the QMB-5R Zentrograph (spinner)"));
    EXPECT_TRUE(log.showed(10, "          (5)  using the QMF-5  mini-Zento"));
    EXPECT_TRUE(log.showed(2, "Total Susceptibility of Vessel (in E-6) ? 1.5"));
    // Range 4 has the factor 0.5, so the three totals are 100 * 0.5 - 1.5 = 48.5. The blank before
    // the number is its sign column.
    EXPECT_EQ(file("ROCK1.SUS"),
              "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\r\n"
              "S1            0         0          48.5     0         0         \r\n"
              "S2            0         0          48.5     0         0         \r\n"
              "S3            0         0          48.5     0         0         \r\n");
    EXPECT_EQ(t.screenText(1, 22),
              "\n\n\n"
              "Name of File (max 8 char)? rock1\n"
              "\n"
              "path (CR is current)?\n"
              "\n"
              "SPECIMEN NAME (max 12 chars, 0 -> end of work)? S1\n"
              "\n"
              "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? abc\n"
              "Redo from start\n"
              "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? 4,100\n"
              "\n"
              "SPECIMEN NAME (max 12 chars, 0 -> end of work)? S2\n"
              "\n"
              "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? 12,100\n"
              "\n"
              "SPECIMEN NAME (max 12 chars, 0 -> end of work)? S3\n"
              "\n"
              "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)? 2.5,100\n"
              "\n"
              "SPECIMEN NAME (max 12 chars, 0 -> end of work)? 0\n");
    EXPECT_EQ(st.instrumentModel, 3.0f);
    EXPECT_EQ(st.vesselSusceptibility, 1.5f);
    // The header is record 1 and the three specimens are 2 to 4. The closing "0" is recognised
    // before another number is taken.
    EXPECT_EQ(st.recordNumber, 4);
}

// Totals follow the factor in force: A gets 0 * 100 - 1.5 = -1.5, B gets 1 * 100 - 1.5 = 98.5 from
// range 5, and C repeats that because 12 matches no range. In the second run D gets 1 * 7 - 0 = 7.
TEST_F(OffLine, RangeFactorCarriesOverSpecimensAndOperations) {
    // Nothing has matched since the start: the factor is 0.
    start('3', "1.5");
    type("A");
    type("12,100");
    type("B");
    type("5,100");
    type("C");
    type("12,100");
    type("0");
    run();
    EXPECT_EQ(st.rangeFactor, 1.0f);
    // A second run appends and still uses the factor of range 5.
    start('4', "0");
    t.keyboard.type("1");  // append
    type("D");
    type("12,7");
    type("0");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes() + specimenBytes("A", "0", "0", "-1.5") +
                                     specimenBytes("B", "0", "0", " 98.5") + specimenBytes("C", "0", "0", " 98.5") +
                                     specimenBytes("D", "0", "0", " 7"));
    EXPECT_EQ(st.nominalVolume, 65.0f) << "QMB-4W, though the header keeps 10";
}

// One instrument model with its question, a typed answer and the total expected in the file. The
// total includes its sign column, and headerVolume is the number that ends the header of a new
// file.
struct ModelCase {
    const char* name;
    char model;
    const char* vessel;
    const char* prompt;
    const char* answer;
    const char* total;
    const char* headerVolume;
};

class OffLineModels : public OffLine, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(OffLineModels, ReadingBecomesTheTotal) {
    const ModelCase& c = GetParam();
    start(c.model, c.vessel);
    type("X");
    type(c.answer);
    type("0");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes(c.headerVolume) + specimenBytes("X", "0", "0", c.total));
    // Row 10 holds the first reading question, below the file step and the specimen name. The 2 in
    // the length stands for the "? " between question and answer.
    EXPECT_EQ(t.screen.rowText(10).substr(0, std::string(c.prompt).size() + 2 + std::string(c.answer).size()),
              std::string(c.prompt) + "? " + c.answer);
}

// Models 3 and 4 ask for a range as well as a reading, and model 4 alone writes 65 into the
// header. Range 11 multiplies by 100, so 123.4 becomes 12340. The long total comes back as
// 12345680 because seven significant digits are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, OffLineModels,
    ::testing::Values(
        ModelCase{"Spinner", '1', "0", "SUSCEPTIBILITY (E-6)", "250", " 250", "10"},
        ModelCase{"Static", '2', "2.5", "SUSCEPTIBILITY (E-6)", "-3", "-5.5", "10"},
        ModelCase{"Mini", '5', "0.1", "SUSCEPTIBILITY (E-6)", "12.3", " 12.2", "10"},
        ModelCase{"StandardCoils", '3', "1.5", "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)", "4,100", " 48.5", "10"},
        ModelCase{"LargeCoils", '4', "0", "RANGE NUMBER, SUSCEPTIBILITY READING (E-6)", "11,123.4", " 12340", "65"},
        ModelCase{"LongTotal", '1', "0", "SUSCEPTIBILITY (E-6)", "12345678", " 12345680", "10"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name column is 14 characters wide, so the second name loses its last two. An empty name is
// accepted and stored as blanks.
TEST_F(OffLine, NamesAreCutToFourteen) {
    start('1', "0");
    for (const char* name : {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNOP", "", "00"}) {
        type(name);
        type("1");
    }
    type("0");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes() + specimenBytes("ABCDEFGHIJKLMN", "0", "0", " 1") +
                                     specimenBytes("ABCDEFGHIJKLMN", "0", "0", " 1") +
                                     specimenBytes("", "0", "0", " 1") + specimenBytes("00", "0", "0", " 1"));
}

TEST_F(OffLine, ElevenSpecimensReopenTheFileOnce) {
    start('1', "0");
    std::string expected = headerBytes();
    for (int i = 1; i <= 11; ++i) {
        type("S" + std::to_string(i));
        type(std::to_string(i));
        expected += specimenBytes("S" + std::to_string(i), "0", "0", " " + std::to_string(i));
    }
    type("0");
    st.flushCounter = 7;  // left by an earlier measurement: reset at the start
    run();
    EXPECT_EQ(file("ROCK1.SUS"), expected);
    // The tenth record reopens the file and restarts the count, and the eleventh brings it to 1.
    // Had the 7 been kept, the reopening would have come after the third record and the count
    // would end at 8.
    EXPECT_EQ(st.flushCounter, 1);
    EXPECT_EQ(st.recordNumber, 12);
}

TEST_F(OffLine, OverwriteKeepsTheHeaderAndLaterRecords) {
    const std::string old = measuredFile(30, "65");
    writeFile("ROCK1.SUS", old);
    start('1', "0");
    t.keyboard.type("2");  // overwrite
    std::string expected = headerBytes("65");
    for (int i = 1; i <= 5; ++i) {
        type("N" + std::to_string(i));
        type("7");
        expected += specimenBytes("N" + std::to_string(i), "0", "0", " 7");
    }
    type("0");
    run();
    // The five new specimens fill records 2 to 6, so the old bytes from record 7 onward must
    // survive. The header also keeps its 65, although model 1 would write 10 into a new file.
    expected += old.substr(6 * 66);
    EXPECT_EQ(file("ROCK1.SUS"), expected);
    // The count includes the header: 30 old specimens and 1.
    EXPECT_EQ(st.recordCount, 31.0f);
}

TEST_F(OffLine, AppendFollowsTheLastRecord) {
    writeFile("ROCK1.SUS", measuredFile(5));
    start('1', "0");
    t.keyboard.type("1");
    type("N");
    type("9");
    type("0");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), measuredFile(5) + specimenBytes("N", "0", "0", " 9"));
}

// A reading whose total would not be finite is refused like one that
// cannot be read; the measurement goes on and stores the next answer.
struct OverflowCase {
    const char* name;
    char model;
    const char* vessel;
    const char* overflowing;
    const char* good;
    const char* total;
};

class OffLineOverflow : public OffLine, public ::testing::WithParamInterface<OverflowCase> {};

TEST_P(OffLineOverflow, ReadingIsAskedAgain) {
    const OverflowCase& c = GetParam();
    start(c.model, c.vessel);
    type("A");
    type(c.overflowing);
    type(c.good);
    type("0");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes(c.model == '4' ? "65" : "10") + specimenBytes("A", "0", "0", c.total));
    // The refused reading takes no record number of its own, so A is still record 2.
    EXPECT_EQ(st.recordNumber, 2);
    // The refused answer, "Redo from start", the question again.
    const int r = t.screen.row();
    // Counting up from the cursor: the closing name question is at r - 1, a blank line at r - 2,
    // the accepted answer at r - 3 and the refusal at r - 4.
    EXPECT_EQ(t.screen.rowText(r - 4).substr(0, 16), "Redo from start ");
    EXPECT_NE(t.screen.rowText(r - 3).find(std::string("? ") + c.good), std::string::npos);
}

// A float ends near 3.4E38. The refused totals are 100 * 1E37 = 1E39, 3E38 + 3E38 = 6E38 twice,
// and -1E38 - 3E38 = -4E38. In the accepted answers a 1 vanishes beside 3E38, which leaves the
// vessel value with its sign reversed.
INSTANTIATE_TEST_SUITE_P(
    Table, OffLineOverflow,
    ::testing::Values(OverflowCase{"RangeFactorTimesReading", '3', "0", "11,1E37", "1,10", " .5"},
                      OverflowCase{"LessANegativeVessel", '4', "-3E38", "5,3E38", "5,1", " 3E+38"},
                      OverflowCase{"TypedTotal", '1', "-3E38", "3E38", "1", " 3E+38"},
                      OverflowCase{"NegativeTotal", '5', "3E38", "-1E38", "1", "-3E+38"}),
    [](const auto& info) { return std::string(info.param.name); });

// Appending, the stop comes only when the next specimen's record number
// would not fit a 16-bit integer: 32767 is the last record written.
TEST(OffLineRecordNumbers, LastOneThatFitsIsWritten) {
    struct Case {
        std::uintmax_t records;
        bool stored;
    } cases[] = {{32766, true}, {32767, false}, {32768, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        tevrak::TestDevices t;
        ProgramState st(t.devices);
        t.driveC.write("ROCK1.SUS", headerBytes());
        const auto path = t.driveC.path() / "ROCK1.SUS";
        // Growing the file fills it with zero bytes, which gives the wanted record count without
        // writing specimens. The count includes the header, so 32766 records make the next one
        // 32767.
        std::filesystem::resize_file(path, c.records * 66u);
        t.keyboard.type("1");
        for (const char* answer : {"0", "rock1", ""}) t.keyboard.answer(answer);
        t.keyboard.type("1");  // append
        for (const char* answer : {"A", "5", "0"}) t.keyboard.answer(answer);
        st.mainChoice = 2;
        if (c.stored) {
            runOffLineMeasurement(st);
            EXPECT_EQ(st.recordNumber, 32767);
            EXPECT_EQ(t.driveC.read("ROCK1.SUS").substr(c.records * 66u), specimenBytes("A", "0", "0", " 5"));
        } else {
            EXPECT_THROW(runOffLineMeasurement(st), tevrak::Failure);
            // The exception leaves the dialogue before its own closing step, so the files are
            // closed here before the size is compared.
            tevrak::link::closeAllFiles(st);
            EXPECT_EQ(std::filesystem::file_size(path), c.records * 66u);
        }
    }
}

// After the bad path the file step alone is repeated; the vessel value typed earlier still holds,
// and the total is 9 - 2 = 7.
TEST_F(OffLine, BadPathBringsBackTheFileStepAndTheLoopGoesOn) {
    t.keyboard.type("1");
    type("2");
    answerFileStep("rock1", "C:\\NOWHERE");
    answerFileStep("rock2");
    type("N");
    type("9");
    type("0");
    run();
    EXPECT_EQ(file("ROCK2.SUS"), headerBytes() + specimenBytes("N", "0", "0", " 7"));
    EXPECT_EQ(st.vesselSusceptibility, 2.0f);
}

}  // namespace
}  // namespace brolix
