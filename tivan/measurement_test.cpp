#include "tivan/measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>

#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tivan/tivan_test_util.h"

namespace tivan {
namespace {

using tevrak::ScriptedKeyboard;
using tevrak::ScriptedSerialPort;
using testing::TivanBench;
using testing::ScriptedQmb4;
using testing::title1Record;
using testing::title3Record;


// Also cuts a text longer than the width, so a field built with it has its exact size in both
// cases.
std::string pad(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// One record of a .SU1 file: 14 + 2 + 10 + 8 + 10 characters and the line end make 46 bytes. The
// tests below cut fields out by these offsets: the state at 26, the susceptibility at 34.
std::string record1(const std::string& name, const std::string& t, const std::string& vm, const std::string& state,
                    const std::string& susc) {
    return pad(name, 14) + pad(t, 2) + pad(vm, 10) + pad(state, 8) + pad(susc, 10) + "\r\n";
}

// The .SU3 record has the same first four fields, then the mean at offset 34 and the directions at
// 44, 54 and 64. With the line end it is 76 bytes long.
std::string record3(const std::string& name, const std::string& t, const std::string& vm, const std::string& state,
                    const std::string& mean, const std::string& s1, const std::string& s2, const std::string& s3) {
    return pad(name, 14) + pad(t, 2) + pad(vm, 10) + pad(state, 8) + pad(mean, 10) + pad(s1, 10) + pad(s2, 10) +
           pad(s3, 10) + "\r\n";
}

// The result line of one direction: name at column 18, the value at 69.
std::string oneDirectionLine(const std::string& name, const std::string& rest) {
    // The eleven blanks are the measurement label of a one-direction run. They start at column 30,
    // so the type label begins at column 41, one column left of where "Direction 1 " would put it.
    return pad("Specimen Name    " + name, 29) + std::string(11, ' ') + rest;
}

// Tests that end their series with the name 0 use run. Those that look at the screen in the middle
// of a dialog set the options themselves, leave out the later keys and expect ScriptExhausted at
// the next question.
class TivanManualRun : public ::testing::Test, public TivanBench {
protected:
    // Too few keys make the run throw and too many leave the keyboard non-empty, so a test passes
    // only when the program asks exactly as many questions as were scripted. A failed ASSERT_TRUE
    // leaves this function but not the test that called it.
    void run(const std::string& codes, const std::vector<std::string>& keys) {
        ASSERT_TRUE(useOptions(codes));
        answers(keys);
        runMeasurement(cx);
        EXPECT_TRUE(t.keyboard.empty());
    }
};

TEST_F(TivanManualRun, ThreeDirectionsBelowOneAreEngineeringTexts) {
    // The volume 10 equals this instrument's nominal volume, so the scaling is 10 / 10 and the
    // results are the readings as typed. The same choice keeps the numbers plain in many tests
    // below.
    run("MM1BCNN3", {"data", "", "10", "S1", "NRM", "0.4", "0.5", "0.6", "0"});
    EXPECT_EQ(file("DATA.SU3"), title3Record + record3("S1", "B", " 10", "NRM", " 500.0E-03", " 400.0E-03", " 500.0E-03", " 600.0E-03"));
    // The title is record 1, so one stored specimen ends the run on 2.
    EXPECT_EQ(cx.recordNumber, 2);
    EXPECT_FALSE(cx.dataChannel.isOpen());
}

// The mean comes from the unrounded values: 10.04, 10.04 and 10.14 give a
// mean of 10.07 (10.1), the rounded texts 10, 10 and 10.1 would give 10.
TEST_F(TivanManualRun, ThreeDirectionsOfOneOrMoreAreTenths) {
    run("MM1BCNN3", {"data", "", "10", "S2", "", "10.04", "10.04", "10.14", "0"});
    EXPECT_EQ(file("DATA.SU3"), title3Record + record3("S2", "B", " 10", "", " 10.1", " 10", " 10", " 10.1"));
}

// The text depends on the signed value and not on its size. From 1 upwards it has at most one
// decimal and drops a zero one, so 10.04 gives 10; below 1, which takes in 0 and -25, it has an
// exponent.
TEST_F(TivanManualRun, OneDirectionSusceptibilityTexts) {
    struct Case {
        const char* typed;
        const char* field;
    } cases[] = {
        {"10.04", " 10       "}, {"10.06", " 10.1     "}, {"-0.0004", "-400.0E-06"}, {"123.44", " 123.4    "},
        {"2", " 2        "},    {"0", " 0.000E+00"},    {"0.5", " 500.0E-03"},  {"-25", "-25.00E+00"},
    };
    std::vector<std::string> keys = {"data", "", "10"};
    std::string expected = title1Record;
    // The constant volume is asked once, so a specimen takes three keys here: name, Enter to
    // retain the state, and reading.
    for (const auto& c : cases) {
        keys.insert(keys.end(), {"X", "", c.typed});
        expected += record1("X", "B", " 10", "", c.field);
    }
    keys.push_back("0");
    run("MM1BCNN1", keys);
    EXPECT_EQ(file("DATA.SU1"), expected);
    // The title's 1 plus the eight specimens of the table.
    EXPECT_EQ(cx.recordNumber, 9);
}

TEST_F(TivanManualRun, NamesAreCutToTwelveAndAnEmptyNameIsTwelveBlanks) {
    // Enter alone as a name does not end the series, only 0 does. The first three keys after the
    // volume are therefore a blank name, a retained state and the reading 1.
    run("MM1BCNN1", {"data", "", "10", "", "", "1", "ABCDEFGHIJKLMNO", "", "2", "0"});
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("", "B", " 10", "", " 1") + record1("ABCDEFGHIJKL", "B", " 10", "", " 2"));
}

TEST_F(TivanManualRun, ResultLineLayout) {
    ASSERT_TRUE(useOptions("MM1BCNN3"));
    // The keys stop after the third direction. The run has then drawn the whole block and stored
    // the record, and throws at the next name question, before the table moves on.
    answers({"data", "", "10", "ABCDEFGHIJKLMNO", "", "1.25", "-2.26", "3"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    const int r = 11;  // below the file dialog and the volume question
    // A name of twelve characters fills columns 18 to 29 and touches the label at column 30. The
    // value 1.25 is shown as 1.3 and -2.26 as -2.3, right-aligned in ten columns.
    EXPECT_EQ(row(r), "Specimen Name    ABCDEFGHIJKLDirection 1 Bulk Susceptibility (E-6) =       1.3");
    EXPECT_EQ(t.screen.rowText(r).substr(68, 10), "       1.3");
    // The second and third lines have no name. They are written from column 30 on the two rows
    // below the first, which were blanked after the first direction.
    EXPECT_EQ(row(r + 1), std::string(29, ' ') + "Direction 2 Bulk Susceptibility (E-6) =      -2.3");
    EXPECT_EQ(row(r + 2), std::string(29, ' ') + "Direction 3 Bulk Susceptibility (E-6) =       3.0");
}

TEST_F(TivanManualRun, MagneticStateIsRetainedUntilANewOneIsTyped) {
    run("MM1BCNN1", {"data", "", "10", "A", "", "1", "B", "AF10", "1", "C", "", "1", "D", "ABCDEFGHIJ", "1", "0"});
    const std::string f = file("DATA.SU1");
    // The title and four specimens. Specimen k starts at byte 46 * k, and its state is at 26
    // within the record.
    ASSERT_EQ(f.size(), 5u * 46u);
    // A's empty answer retains the state that runMeasurement cleared at the start of the run, so
    // the field is blank.
    EXPECT_EQ(f.substr(46 + 26, 8), "        ");
    EXPECT_EQ(f.substr(92 + 26, 8), "AF10    ");
    EXPECT_EQ(f.substr(138 + 26, 8), "AF10    ");
    // The field holds eight characters, so the ten typed ones lose their last two in the file.
    EXPECT_EQ(f.substr(184 + 26, 8), "ABCDEFGH");
}

TEST_F(TivanManualRun, TheStateQuestionShowsTheCurrentState) {
    ASSERT_TRUE(useOptions("MM1BCNN1"));
    // The keys end at B's state question. It stands one row below the name question and shows the
    // AF10 typed for A.
    answers({"data", "", "10", "A", "AF10", "1", "B"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(row(static_cast<int>(cx.tableRow) + 1), "Magnetic State (max 7 chars, CR ->retain) AF10  ?");
}

TEST_F(TivanManualRun, NameZeroFirstLeavesOnlyTheTitleRecord) {
    // The title is written when the file is opened, before the first name. The record number goes
    // up only after a name other than 0, so it is still 1.
    run("MM1BCNN3", {"data", "", "10", "0"});
    EXPECT_EQ(file("DATA.SU3"), title3Record);
    EXPECT_EQ(cx.recordNumber, 1);
}

// A zero volume or mass, typed or given by Enter alone, is asked again on
// the next row; nothing infinite reaches the file.
TEST_F(TivanManualRun, ZeroVolumeIsAskedAgain) {
    // 10 / 0 is not finite, so the typed 0 is refused, and so is Enter alone, which counts as 0.
    // The third answer, 10, is taken.
    run("MM1BCNN1", {"data", "", "0", "", "10", "A", "", "5", "0"});
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("A", "B", " 10", "", " 5"));
    int rows = 0;
    for (int r = 1; r <= 25; ++r)
        if (row(r).rfind("Specimen Volume (in ccm)?", 0) == 0) ++rows;
    // One row for each of the answers 0, Enter and 10.
    EXPECT_EQ(rows, 3);
}

TEST_F(TivanManualRun, ZeroVolumeIsAskedAgainInVariableMode) {
    // The refused 0 comes after the state here, and the 2 replaces it: 5 * 10 / 2 = 25.
    run("MM1BVNN1", {"data", "", "A", "", "0", "2", "5", "0"});
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("A", "B", " 2", "", " 25"));
}

TEST_F(TivanManualRun, VariableVolumeIsAskedForEverySpecimenAfterTheState) {
    ASSERT_TRUE(useOptions("MM1BVNN1"));
    answers({"data", "", "A", "S", "2.5", "1"});
    // B gets no reading. The rows of its questions are blanked after a reading, so all three can
    // still be seen when the keys run out.
    answers({"B", "", "20"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    const int r = static_cast<int>(cx.tableRow);
    EXPECT_EQ(row(r), "Specimen Name (max.12 chars, 0->end) ? B");
    EXPECT_EQ(row(r + 1), "Magnetic State (max 7 chars, CR ->retain) S  ?");
    EXPECT_EQ(row(r + 2), "Specimen Volume (in ccm)? 20");
    const std::string f = file("DATA.SU1");
    // 1 * 10 / 2.5 = 4, with the volume typed for A and not the later 20.
    EXPECT_EQ(f.substr(46, 46), record1("A", "B", " 2.5", "S", " 4"));
}

TEST_F(TivanManualRun, MassSusceptibility) {
    ASSERT_TRUE(useOptions("MM1MCNN1"));
    // 50 * 10 / 20 = 25: a mass divides the reading just as a volume does, and only the label and
    // the unit differ. The screen shows 25.0 where the file has 25.
    answers({"data", "", "20", "A", "", "50"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(row(11), oneDirectionLine("A", "Mass Susceptibility (E-9) =      25.0"));
    EXPECT_EQ(file("DATA.SU1").substr(46), record1("A", "M", " 20", "", " 25"));
}

TEST_F(TivanManualRun, MassIsAskedInGrams) {
    ASSERT_TRUE(useOptions("MM1MCNN1"));
    // The keys end at the mass question, so the cursor is still on its row.
    answers({"data", ""});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(row(t.screen.row()), "Specimen Mass (in grams)?");
}

// The QMB-4W readings refer to 65 cm3.
TEST_F(TivanManualRun, LargeCoilsReferToSixtyFiveCubicCentimetres) {
    // Typed pairs are range, then reading. Range 5 leaves the reading as it is: 13 * 65 / 65 = 13
    // for A, and 13 * 65 / 6.5 = 130 for B.
    run("MW1BVNN1", {"data", "", "A", "", "65", "5,13", "B", "", "6.5", "5,13", "0"});
    EXPECT_EQ(cx.nominalVolume, 65.0f);
    const std::string f = file("DATA.SU1");
    EXPECT_EQ(f.substr(46 + 34, 10), " 13       ");
    EXPECT_EQ(f.substr(92 + 34, 10), " 130      ");
}

// The manual reading step of every instrument code.
TEST_F(TivanManualRun, ManualReadingStepOfEachInstrument) {
    // The first three instruments take the susceptibility itself, the other two a range and a
    // reading. Range 1 multiplies by 0.05, so 499 gives 24.95, stored as 25; range 4 multiplies by
    // 0.5, so 1000 gives 500.
    struct Case {
        char instrument;
        const char* prompt;
        const char* typed;
        const char* field;
    } cases[] = {
        {'5', "(Total) Susceptibility (in E-6)? ", "12.5", " 12.5     "},
        {'R', "(Total) Susceptibility (in E-6)? ", "12.5", " 12.5     "},
        {'M', "(Total) Susceptibility (in E-6)? ", "12.5", " 12.5     "},
        {'4', "Range Number, Data Reading? ", "5,1234", " 1234     "},
        {'4', "Range Number, Data Reading? ", "1,499", " 25       "},
        {'W', "Range Number, Data Reading? ", "4,1000", " 500      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.instrument) + " " + c.typed);
        // A bench of its own for each case. With a shared one, DATA.SU1 would already exist in the
        // second case and the file dialog would meet another state.
        TivanBench b;
        std::string codes = "M 1BVNN1";
        // Fills the blank at the second place of the codes, which is the instrument.
        codes[1] = c.instrument;
        ASSERT_TRUE(b.useOptions(codes));
        // The QMB-4W's readings refer to 65 cm3, the others' to 10.
        b.answers({"data", "", "A", "", c.instrument == 'W' ? "65" : "10", c.typed});
        EXPECT_THROW(runMeasurement(b.cx), ScriptedKeyboard::ScriptExhausted);
        // The reading question is asked on row 1. It can still be read there because the run stops
        // at the next name question, before anything blanks that row.
        EXPECT_EQ(b.t.screen.rowText(1).rfind(std::string(c.prompt) + c.typed, 0), 0u) << b.row(1);
        EXPECT_EQ(b.file("DATA.SU1").substr(46 + 34, 10), c.field);
    }
}

// An answer whose result would not be finite is refused like one that
// cannot be read, and the value typed next is used.
TEST(TivanTypedOverflow, AnswerIsAskedAgain) {
    // Results must fit a float, whose largest value is about 3.4E38. 10 / 1E-45 does not, so that
    // volume is refused; 10 / 1E-30 does, but the reading 1E10 with it does not. With the holder
    // at -3E37 and volume 1, the reading 3E37 gives 6E37 * 10 and is refused, while 0 gives 3E37 *
    // 10 = 3E38 and is stored.
    struct Case {
        const char* name;
        const char* codes;
        std::vector<std::string> keys;
        std::string record;
    } cases[] = {
        {"VolumeTooSmall", "MM1BCNN1", {"data", "", "1E-45", "10", "A", "", "5", "0"},
         record1("A", "B", " 10", "", " 5")},
        {"MassTooSmall", "MM1MVNN1", {"data", "", "A", "", "1E-45", "20", "50", "0"},
         record1("A", "M", " 20", "", " 25")},
        {"ScaledReading", "MM1BCNN1", {"data", "", "1E-30", "A", "", "1E10", "1", "0"},
         record1("A", "B", " 1E-30", "", " 1E+31")},
        {"RangeTimesReading", "M41BCNN1", {"data", "", "10", "A", "", "11,1E37", "5,1234", "0"},
         record1("A", "B", " 10", "", " 1234")},
        {"HolderReading", "M41BCNM1", {"11,1E37", "5,10", "n", "10", "data", "", "10", "A", "", "5,1234", "0"},
         record1("A", "B", " 10", "", " 1224")},
        {"LessTheHolder", "MM1BCNI1", {"-3E37", "data", "", "1", "A", "", "3E37", "0", "0"},
         record1("A", "B", " 1", "", " 3E+38")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TivanBench b;
        // Keeps the rows shown during the run, because the refusal may be overwritten long before
        // the run ends.
        tevrak::ScreenLog log;
        b.t.screen.attach(&log);
        ASSERT_TRUE(b.useOptions(c.codes));
        b.answers(c.keys);
        runMeasurement(b.cx);
        // The log is destroyed before the bench, so the screen must let go of it first.
        b.t.screen.attach(nullptr);
        EXPECT_TRUE(b.t.keyboard.empty());
        EXPECT_EQ(b.file("DATA.SU1"), title1Record + c.record);
        EXPECT_TRUE(std::any_of(log.seen.begin(), log.seen.end(),
                                [](const auto& rowText) { return rowText.second == "Redo from start"; }));
    }
}

// Three directions each near the largest value: their mean is stored, not
// the overflow of their sum.
TEST_F(TivanManualRun, MeanOfThreeLargeValues) {
    // 3E37 * 10 / 1 = 3E38 fits a float, but the sum of three such values, 9E38, does not. meanOf
    // then repeats the sum in double and gets 3E38.
    run("MM1BCNN3", {"data", "", "1", "A", "", "3E37", "3E37", "3E37", "0"});
    EXPECT_EQ(file("DATA.SU3"), title3Record + record3("A", "B", " 1", "", " 3E+38", " 3E+38", " 3E+38", " 3E+38"));
}

// Appending, the stop comes only when the next specimen's record number
// would not fit a 16-bit integer: 32767 is the last record written.
TEST(TivanRecordNumbers, LastOneThatFitsIsWritten) {
    // The count includes the title. After 32766 records the specimen becomes number 32767, the
    // largest 16-bit value; after 32767 there is no number left for it.
    struct Case {
        std::uintmax_t records;
        bool stored;
    } cases[] = {{32766, true}, {32767, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        TivanBench b;
        b.t.driveC.write("DATA.SU1", title1Record);
        const auto path = b.t.driveC.path() / "DATA.SU1";
        // Makes the file as long as that many records without writing them. Its length is what
        // matters here, not what the added records hold.
        std::filesystem::resize_file(path, c.records * 46u);
        ASSERT_TRUE(b.useOptions("MM1BCNN1"));
        // The 1 after the empty answer goes to the file dialog, which finds DATA.SU1 present this
        // time. The 10 is the volume.
        b.answers({"data", "", "1", "10", "A", "", "5", "0"});
        if (c.stored) {
            runMeasurement(b.cx);
            EXPECT_EQ(b.cx.recordNumber, 32767);
            EXPECT_EQ(b.file("DATA.SU1").substr(c.records * 46u), record1("A", "B", " 10", "", " 5"));
        } else {
            EXPECT_THROW(runMeasurement(b.cx), tevrak::Failure);
            // The stop comes right after the name, before a reading is taken or a record written,
            // so the file keeps its length.
            EXPECT_EQ(std::filesystem::file_size(path), c.records * 46u);
        }
    }
}

// ---- the holder ----

TEST_F(TivanManualRun, HolderTypedInIsSubtracted) {
    // The holder value is asked before the file dialog, so it is the first key: 102.5 - 2.5 = 100.
    run("M41BCNI1", {"2.5", "data", "", "10", "A", "", "5,102.5", "0"});
    EXPECT_EQ(cx.holderSusceptibility, 2.5f);
    EXPECT_EQ(file("DATA.SU1").substr(46 + 34, 10), " 100      ");
}

TEST_F(TivanManualRun, HolderTypedInIsAskedOnRowThree) {
    ASSERT_TRUE(useOptions("M41BCNI1"));
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    // holderStep moves two rows down before this question, also when no holder was measured.
    EXPECT_EQ(row(3), "Selected Holder Susceptibility (in E-6) ?");
    EXPECT_EQ(t.screen.row(), 3);
}

TEST_F(TivanManualRun, HolderMeasuredTwiceThenSelected) {
    ASSERT_TRUE(useOptions("MM1BCNM1"));
    // The first line goes on row 6, and "y" after a shown reading moves the next to row 7. The
    // question for the selected value then follows two rows below the last line, on row 9.
    answers({"3", "y", "4", "n"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(row(6), "Holder Susceptibility (in E-6) =       3.0");
    EXPECT_EQ(row(7), "Holder Susceptibility (in E-6) =       4.0");
    EXPECT_EQ(row(8), "");
    EXPECT_EQ(row(9), "Selected Holder Susceptibility (in E-6) ?");
    // Both prompt rows are blanked after each "once more" answer.
    EXPECT_EQ(row(1), "");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(cx.measurementLabel, "Empty Holder: ");
}

TEST_F(TivanManualRun, HolderMeasuredIsSelectedAndSubtracted) {
    // A capital Y counts as yes and Enter alone as no. The value used is the one typed at the end,
    // 3.5, and neither of the readings 3 and 4: 13.5 - 3.5 = 10.
    run("MM1BCNM1", {"3", "Y", "4", "", "3.5", "data", "", "10", "A", "", "13.5", "0"});
    EXPECT_EQ(cx.holderSusceptibility, 3.5f);
    EXPECT_EQ(file("DATA.SU1").substr(46 + 34, 10), " 10       ");
}

TEST_F(TivanManualRun, NoHolderCorrectionAsksNothing) {
    // A value left from an earlier run must not be subtracted: holderStep sets it to 0 when no
    // correction is chosen.
    cx.holderSusceptibility = 7;
    run("MM1BCNN1", {"data", "", "10", "A", "", "7", "0"});
    EXPECT_EQ(cx.holderSusceptibility, 0.0f);
    EXPECT_EQ(file("DATA.SU1").substr(46 + 34, 10), " 7        ");
}

// ---- the running table ----

TEST_F(TivanManualRun, OneDirectionTableScrollsWithTheNameQuestionOnRow19) {
    std::vector<std::string> keys = {"data", "", "10"};
    for (int i = 1; i <= 6; ++i) keys.insert(keys.end(), {"S" + std::to_string(i), "", std::to_string(i)});
    keys.push_back("0");
    // From the third specimen on, the name question is held on row 19. A result there leaves the
    // cursor on row 22, two line ends bring it to 24, and five more scroll the screen by five. S6
    // thus goes from row 19 to 14, S5 to 9 and S4 to 4.
    run("MM1BCNN1", keys);
    EXPECT_EQ(row(19), "Specimen Name (max.12 chars, 0->end) ? 0");
    const std::string result = oneDirectionLine("S6", "Bulk Susceptibility (E-6) =       6.0");
    EXPECT_EQ(row(14), result);
    for (int r = 15; r <= 18; ++r) EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(row(9).substr(0, 19), "Specimen Name    S5");
    EXPECT_EQ(row(4).substr(0, 19), "Specimen Name    S4");
    // The title and six specimens: the rows that scrolled off the screen are all in the file.
    EXPECT_EQ(file("DATA.SU1").size(), 7u * 46u);
}

TEST_F(TivanManualRun, ThreeDirectionTableKeepsOneEmptyRowBetweenBlocks) {
    std::vector<std::string> keys = {"data", "", "10"};
    for (int i = 1; i <= 5; ++i) keys.insert(keys.end(), {"S" + std::to_string(i), "", "1", "2", "3"});
    keys.push_back("0");
    // A block on rows 19 to 21 leaves the cursor on its last line, not below it. Two line ends
    // bring it to row 23, the next to 24, and the other four scroll, so the block moves to rows 15
    // to 17 and row 18 stays empty.
    run("MM1BCNN3", keys);
    EXPECT_EQ(row(19), "Specimen Name (max.12 chars, 0->end) ? 0");
    EXPECT_EQ(row(18), "");
    EXPECT_EQ(row(15).substr(0, 19), "Specimen Name    S5");
    EXPECT_EQ(row(16).substr(29, 11), "Direction 2");
    EXPECT_EQ(row(17).substr(29, 11), "Direction 3");
    EXPECT_EQ(row(14), "");
    EXPECT_EQ(row(11).substr(0, 19), "Specimen Name    S4");
}

TEST_F(TivanManualRun, TheFirstNameQuestionFollowsTheVolume) {
    ASSERT_TRUE(useOptions("MM1BCNN1"));
    answers({"data", "", "10"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(row(8), "Specimen Volume (in ccm)? 10");
    // The answer leaves the cursor on row 9, and the two line ends at the start of measureSpecimen
    // bring it to 11. The expected rows in other tests with a constant volume and no holder rest
    // on this.
    EXPECT_EQ(row(11), "Specimen Name (max.12 chars, 0->end) ?");
    EXPECT_EQ(cx.tableRow, 11.0f);
}

// Calls the formula alone, with no options or dialog. The holder is subtracted before the scaling:
// (102.5 - 2.5) * 10 / 10 = 100, and (-3 - 1) * 10 / 10 = -4, so a negative result is kept.
TEST(TivanNormaliseReading, HolderVolumeAndMass) {
    struct Case {
        float reading, holder, nominal, volume, expected;
    } cases[] = {
        {102.5f, 2.5f, 10, 10, 100}, {13, 0, 65, 65, 13}, {13, 0, 65, 6.5f, 130},
        {50, 0, 10, 20, 25},         {-3, 1, 10, 10, -4},
    };
    for (const auto& c : cases) {
        TivanBench b;
        b.cx.currentReading = c.reading;
        b.cx.holderSusceptibility = c.holder;
        b.cx.nominalVolume = c.nominal;
        b.cx.volumeOrMass = c.volume;
        normaliseReading(b.cx);
        EXPECT_FLOAT_EQ(b.cx.currentReading, c.expected);
    }
}

// ---- on line, against scripted bridges ----

class TivanOnLineRun : public TivanManualRun {
protected:
    // The port the program opens; kept so that tests can script it.
    ScriptedSerialPort* port = nullptr;
    // The port is made when the program opens it, so wire runs in the middle of the run, and
    // whatever it holds by reference must live until then. The program owns the port; the pointer
    // kept here ends with the serial channel, which runMeasurement resets at its end.
    void wirePort(std::function<void(ScriptedSerialPort&)> wire) {
        t.serial.opener = [this, wire](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(t.clock);
            port = p.get();
            wire(*p);
            return p;
        };
    }
};

TEST_F(TivanOnLineRun, Qmb4SeriesWithATooStrongSpecimen) {
    ScriptedQmb4 bridge;
    // The bridge sends the reading first and the range second, the reverse of the typed pairs.
    // Range 5 gives 1234 as it is, and range 6 doubles 600 to 1200.
    bridge.readings = {"1234,5", "1999,11", "600,6"};
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p); });
    // After a name come two empty answers, one for the state and one for the go-ahead. The strong
    // specimen needs them too, since it is found out only by its reading.
    run("L41BCNN1", {"data", "", "10", "A", "", "", "STRONG", "", "", "B", "", "", "0"});
    ASSERT_EQ(t.serial.opened.size(), 1u);
    EXPECT_EQ(t.serial.opened[0], "COM1:300,E,7,1,cs,ds");
    EXPECT_EQ(bridge.gCount, 3);
    // The strong specimen gave its record number back to the next one.
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("A", "B", " 10", "", " 1234") + record1("B", "B", " 10", "", " 1200"));
    EXPECT_EQ(cx.recordNumber, 3);
    EXPECT_EQ(cx.serialChannel, nullptr);
}

// The reading step leaves the cursor below its message on row 3, and the
// next name question comes two empty lines lower, over the table, whichever
// direction was too strong.
TEST(TivanOnLine, TheNextNameAfterATooStrongSpecimenIsAskedOnRow6) {
    const struct {
        const char* how;
        std::deque<std::string> strong;  // the too strong specimen's readings
        std::vector<std::string> keys;   // from its name to the reading that is too strong
        const char* shown;               // what row 15 still shows of it
    } cases[] = {
        {"in the first direction", {"1999,11"}, {"STRONG", "", ""}, "Specimen Name (max.12 chars, 0->end) ? STRONG"},
        {"in the second direction",
         {"1000,5", "1999,11"},
         {"STRONG", "", "", ""},
         "Specimen Name    STRONG      Direction 1 Bulk Susceptibility (E-6) =    1000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        TivanBench b;
        ScriptedQmb4 bridge;
        // The first reading is the holder's, and the next three are specimen A's directions. A's
        // lines fill rows 11 to 13, which puts the next name question on row 15.
        bridge.readings = {"500,1", "1000,5", "1100,5", "1200,5"};
        bridge.readings.insert(bridge.readings.end(), c.strong.begin(), c.strong.end());
        b.t.serial.opener = [&](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(b.t.clock);
            bridge.attach(*p);
            return p;
        };
        ASSERT_TRUE(b.useOptions("L41BCYM3"));
        // Go-ahead for the holder, no repeat, a selected value of 0, the file dialog and the
        // volume. Then A with its state and three go-aheads.
        b.answers({"", "n", "0", "data", "", "10", "A", "", "", "", ""});
        b.answers(c.keys);
        EXPECT_THROW(runMeasurement(b.cx), ScriptedKeyboard::ScriptExhausted);
        EXPECT_EQ(b.row(3), " specimen is too strong, cannot be measured");
        EXPECT_EQ(b.row(6).substr(0, 39), "Specimen Name (max.12 chars, 0->end) ?");
        EXPECT_EQ(b.t.screen.row(), 6);
        EXPECT_EQ(b.row(13), "                             Direction 3 Bulk Susceptibility (E-6) =    1200.0");
        EXPECT_EQ(b.row(15), c.shown);
        // A's record only: the number taken for the strong specimen was given back.
        EXPECT_EQ(b.cx.recordNumber, 2);
    }
}

TEST_F(TivanOnLineRun, Qmb4TooStrongInTheThirdDirection) {
    ScriptedQmb4 bridge;
    bridge.readings = {"1000,5", "1100,5", "1999,11", "700,5", "800,5", "900,5"};
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p); });
    // A's first two directions were good, but a record is written after the third, so nothing of A
    // reaches the file. B takes the number given back, with the mean (700 + 800 + 900) / 3 = 800.
    run("L41BCNN3", {"data", "", "10", "A", "", "", "", "", "B", "", "", "", "", "0"});
    EXPECT_EQ(file("DATA.SU3"), title3Record + record3("B", "B", " 10", "", " 800", " 700", " 800", " 900"));
}

TEST_F(TivanOnLineRun, HolderTooStrongShowsNoLineAndMayBeMeasuredAgain) {
    ScriptedQmb4 bridge;
    bridge.readings = {"1999,11", "800,1"};
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p); });
    ASSERT_TRUE(useOptions("L41BCNM1"));
    // There is a single go-ahead for the holder, asked before the first measurement, and "y"
    // measures again without another.
    answers({"", "y", "n"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    // The refused reading did not use up a row, so the second one is shown on row 6: 800 in range
    // 1 is 800 * 0.05 = 40.
    EXPECT_EQ(row(6), "Holder Susceptibility (in E-6) =      40.0");
    EXPECT_EQ(row(7), "");
    EXPECT_EQ(row(8), "Selected Holder Susceptibility (in E-6) ?");
    EXPECT_EQ(cx.recordNumber, 1);
}

TEST_F(TivanOnLineRun, HolderTooStrongThenMeasuredKeepsTheRecordNumbers) {
    ScriptedQmb4 bridge;
    bridge.readings = {"1999,11", "800,1", "1500,5"};
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p); });
    run("L41BCNM1", {"", "y", "n", "40", "data", "", "10", "A", "", "", "0"});
    // 1500 - 40 = 1460. Unlike a specimen, a holder that is too strong has no record number to
    // give back, so A is record 2.
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("A", "B", " 10", "", " 1460"));
    EXPECT_EQ(cx.recordNumber, 2);
}

TEST_F(TivanOnLineRun, HolderTooStrongCanBeTypedInstead) {
    ScriptedQmb4 bridge;
    bridge.readings = {"1999,11", "1500,5"};
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p); });
    // After "n" the selected value is asked although no reading was shown, and the typed 40
    // corrects the specimen like a measured one.
    run("L41BCNM1", {"", "n", "40", "data", "", "10", "A", "", "", "0"});
    EXPECT_EQ(cx.holderSusceptibility, 40.0f);
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("A", "B", " 10", "", " 1460"));
}

// A reading whose scaled result would not be finite is no reading: the
// specimen is given up and the next one takes its record number.
TEST_F(TivanOnLineRun, Qmf5ReadingThatOverflowsIsNoReading) {
    wirePort([&](ScriptedSerialPort& p) {
        // 0.0001 is 100 in units of E-6. For A, 10 / 1E-37 = 1E38 is finite and the volume is
        // accepted, but 100 times that overflows. For B, 100 * 10 / 10 = 100.
        p.feed("0.0001\r\n");
        p.feed("0.0001\r\n", 10);
    });
    tevrak::ScreenLog log;
    t.screen.attach(&log);
    run("LM1BVNN1", {"data", "", "A", "", "1E-37", "", "B", "", "10", "", "0"});
    t.screen.attach(nullptr);
    EXPECT_EQ(file("DATA.SU1"), title1Record + record1("B", "B", " 10", "", " 100"));
    EXPECT_EQ(cx.recordNumber, 2);
    // Looked up in the log because row 1 is used again for B's prompts.
    EXPECT_TRUE(log.showed(1, "reading overflows, cannot be measured"));
}

TEST_F(TivanOnLineRun, Qmf5Series) {
    wirePort([&](ScriptedSerialPort& p) {
        p.feed("0.0001259\r\n");
        p.feed("-0.0000004\r\n", 10);
        p.feed("0.00000045\r\n", 20);
    });
    run("LM1BCNN3", {"data", "", "10", "A", "", "", "", "", "0"});
    // The readings become 125.9, -0.4 and 0.45 in units of E-6. Their mean is 125.95 / 3 = 41.98,
    // stored as 42.
    EXPECT_EQ(file("DATA.SU3"), title3Record + record3("A", "B", " 10", "", " 42", " 125.9", "-400.0E-03", " 450.0E-03"));
}

// The QMF-5 step takes its row from the cursor: the holder line still
// lands on row 6, below the prompts, and stays there.
TEST_F(TivanOnLineRun, Qmf5HolderLineStaysOnRowSix) {
    wirePort([&](ScriptedSerialPort& p) { p.feed("0.0000025\r\n"); });
    ASSERT_TRUE(useOptions("LM2BCNM1"));
    answers({"", "n"});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(t.serial.opened.at(0), "COM2:1200,N,8,1");
    EXPECT_EQ(row(6), "Holder Susceptibility (in E-6) =       2.5");
    EXPECT_EQ(row(8), "Selected Holder Susceptibility (in E-6) ?");
}

TEST_F(TivanOnLineRun, PortThatCannotBeOpenedGoesBackToTheOptions) {
    // The port is given no opener. The link is prepared before the holder and the file dialog, so
    // the run goes back to the options without asking for a key, and none is scripted.
    ASSERT_TRUE(useOptions("L42BCNN1"));
    t.screen.clear();
    EXPECT_THROW(runMeasurement(cx), tevrak::ReturnToTop);
    EXPECT_EQ(row(1), "####  RS-232 COMMUNICATION ERROR");
    EXPECT_EQ(row(2), "Current communication port : COM2");
    EXPECT_EQ(row(3), "Check serial channel connection");
    EXPECT_EQ(row(4), "Switch off and on the instrument and run the program again");
    EXPECT_TRUE(t.keyboard.empty());
}

// Writes the seven records of dorel.SAV, which the QMB-5 and QMB-5R runs read when the link
// starts, so call it before runMeasurement. Record 7 is the calibration factor and must be usable;
// the channel is closed before the program opens the file itself.
void writeDorelSettings(tevrak::Devices& dev) {
    tevrak::link::LinkSession settings(dev, tevrak::link::ProgramKind::tivan);
    for (int k = 1; k <= 7; ++k) tevrak::link::writeSetting(settings, k, k == 7 ? 0.007f : 1.0f, "setting");
    settings.settingsChannel.close();
}

// A QMB-5 block that reports a position error gives no reading: the
// specimen is abandoned like a too strong one.
TEST_F(TivanOnLineRun, Qmb5BlockWithoutReadingAbandonsTheSpecimen) {
    writeDorelSettings(t.devices);
    using tevrak::link::testing::blockBytes;
    using tevrak::link::testing::stepWords;
    std::vector<std::int16_t> broken = stepWords(2000);
    // One word of the block is replaced by the position error mark; the other words stay those of
    // the good block.
    broken[150] = tevrak::link::blockWord::positionError;
    const std::string good = "** BULK\r\n" + blockBytes(5, stepWords(2000));
    tevrak::link::testing::FakeBridge bridge;
    // Three answers serve five B commands: good for BAD's first direction, broken for its second,
    // and the last good one for all three directions of GOOD.
    bridge.answers("B", {{{good, 1.0}}, {{"** BULK\r\n" + blockBytes(5, broken), 1.0}}, {{good, 1.0}}});
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p, t.clock); });
    ASSERT_TRUE(useOptions("L51BCNN3"));
    answers({"data", "", "10", "BAD", "", "", "", "GOOD", "", "", "", "", "0"});
    runMeasurement(cx);
    EXPECT_EQ(std::count(bridge.commands.begin(), bridge.commands.end(), "B"), 5);
    EXPECT_EQ(std::count(bridge.commands.begin(), bridge.commands.end(), "h"), 1);
    const std::string f = file("DATA.SU3");
    // The title and one record. BAD's good first direction left nothing in the file, and GOOD took
    // over its number.
    ASSERT_EQ(f.size(), 2u * 76u);
    EXPECT_EQ(f.substr(76, 4), "GOOD");
    EXPECT_EQ(cx.recordNumber, 2);
}

// QMB-5R: settings file, first contact, identification, zeroing, then one
// bulk block per direction.
TEST_F(TivanOnLineRun, Qmb5rThreeDirections) {
    writeDorelSettings(t.devices);
    tevrak::link::testing::FakeBridge bridge;
    wirePort([&](ScriptedSerialPort& p) { bridge.attach(p, t.clock); });
    ASSERT_TRUE(useOptions("LR1BCNN3"));
    answers({"data", "", "10", "A", "NRM", "", "", ""});
    EXPECT_THROW(runMeasurement(cx), ScriptedKeyboard::ScriptExhausted);
    EXPECT_EQ(t.serial.opened.at(0), "COM1:  4800, N, 8, 1, RB4096,CS,DS,");
    // The three B commands are the directions, and what stands before them is sent once, when the
    // link starts. The order is compared as well as the count.
    const std::vector<std::string> expectedCommands = {"R", "i", "R", "Z", "B", "B", "B"};
    EXPECT_EQ(bridge.commands, expectedCommands);
    const std::string f = file("DATA.SU3");
    ASSERT_EQ(f.size(), 2u * 76u);
    // The value is taken from the run and not worked out here. The same block answers all three
    // directions, so they and their mean must give one and the same text.
    const float v = cx.directionValues[0];
    EXPECT_GT(v, 0.0f);
    const std::string text = susceptibilityText(v);
    EXPECT_EQ(f.substr(76), record3("A", "B", " 10", "NRM", text, text, text, text));
}

// dorel.SAV without a usable calibration factor would make every reading
// 0: the run ends before the bridge is asked for anything, no data file is
// made, and the screen names record 7.
TEST(TivanOnLineSettings, WithoutAUsableCalibrationFactorNothingIsStored) {
    for (const auto& c : tevrak::link::testing::unusableSettingsFiles) {
        TivanBench b;
        tevrak::link::testing::writeUnusableSettings(b.t, c);
        tevrak::link::testing::FakeBridge bridge;
        b.t.serial.opener = [&](std::string_view) {
            auto p = std::make_unique<ScriptedSerialPort>(b.t.clock);
            bridge.attach(*p, b.t.clock);
            return p;
        };
        ASSERT_TRUE(b.useOptions("LR1BCNN1"));
        b.t.keyboard.press(tevrak::keys::enter);  // the key of "< CR > abort program"
        // Enough answers for a complete run. A program that wrongly went on would reach its end
        // with status 0 and fail the checks below, instead of stopping for want of keys.
        b.answers({"data", "", "10", "A", "NRM", "", "0"});
        int status = 0;
        try {
            runMeasurement(b.cx);
        } catch (const tevrak::ProgramEnd& end) {
            status = end.status;
        } catch (const ScriptedKeyboard::ScriptExhausted&) {
        }
        EXPECT_EQ(status, tevrak::link::abortStatus) << c.name;
        EXPECT_TRUE(bridge.commands.empty()) << c.name;
        // The settings are read while the link is prepared, before the file dialog, so dorel.SAV
        // must still be alone on the drive.
        for (const auto& entry : std::filesystem::directory_iterator(b.t.driveC.path()))
            EXPECT_EQ(entry.path().filename(), "dorel.SAV") << c.name << ": no data file";
        EXPECT_TRUE(tevrak::link::testing::screenSays(b.t, c.why)) << c.name << ":\n" << b.t.screenText();
    }
}

}  // namespace
}  // namespace tivan
