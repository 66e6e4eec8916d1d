/*
 * Tests the dialogue that completes an existing data file with masses and volumes typed by hand. A
 * test queues its keystrokes with start and type, and nothing consumes them until run plays the
 * dialogue, so the answers must be queued beforehand in the order of the questions. The outcome is
 * checked byte for byte in ROCK1.SUS and partly on the screen. The header is record 1, so specimen
 * n is record n + 1 and begins at byte 66 * n.
 */
#include <gtest/gtest.h>

#include "brolix/test_fixture.h"

namespace brolix {
namespace {

using testing::BrolixTest;
using testing::headerBytes;
using testing::measuredFile;
using tevrak::ScreenLog;
using testing::specimenBytes;

class ManualInput : public BrolixTest {
protected:
    // Menu digit, then the viewer: ROCK1.SUS alone at the root is the
    // browser's first cell, and Enter after the listing.
    void start(char mode, const std::string& bytes) {
        writeFile("ROCK1.SUS", bytes);
        t.keyboard.type(std::string(1, mode));
        press(tevrak::keys::enter);
        type("");
    }
    void run() {
        st.mainChoice = 3;
        runManualInput(st);
        EXPECT_TRUE(t.keyboard.empty());
        EXPECT_FALSE(st.dataChannel.isOpen());
    }
};

TEST_F(ManualInput, MassAndVolumeForARangeOfSpecimens) {
    tevrak::ScreenLog log;
    t.screen.attach(&log);
    start('1', measuredFile(5));
    type("2,4");
    type("25.3,9.87");
    type("x");  // refused
    type("1,2");
    type("0,0");
    run();
    t.screen.attach(nullptr);
    EXPECT_TRUE(log.showed(3, "         Input Manually the Following Data"));
    EXPECT_TRUE(log.showed(7, "          (2)  mass and density"));
    EXPECT_TRUE(log.showed(1, "File: ROCK1"));
    EXPECT_EQ(st.manualInputMode, 1.0f);
    EXPECT_EQ(t.screenText(1, 15),
              "\n"
              "succesive numbers of the first and last specimens? 2,4\n"
              "\n"
              "Specimen  S2\n"
              "mass (in grams), volume (in ccm)? 25.3,9.87\n"
              "\n"
              "Specimen  S3\n"
              "mass (in grams), volume (in ccm)? x\n"
              "Redo from start\n"
              "mass (in grams), volume (in ccm)? 1,2\n"
              "\n"
              "Specimen  S4\n"
              "mass (in grams), volume (in ccm)? 0,0\n"
              "\n"
              "\n");
    // A record has 14 characters of name, five columns of 10 and CR LF, 66 bytes together. Typed
    // numbers carry a sign column, so the 0 typed for S4 is stored as " 0", while the untouched
    // zeros of S1 and S5 stay "0" at the start of their column.
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes() + specimenBytes("S1", "0", "0", " 1") +
                                     "S2             25.3      9.87      2        0         0         \r\n"
                                     "S3             1         2         3        0         0         \r\n"
                                     "S4             0         0         4        0         0         \r\n" +
                                     specimenBytes("S5", "0", "0", " 5"));
}

struct RangeCase {
    const char* name;
    int specimens;
    int extraBytes;  // a damaged file: part of one more record
    const char* answer;
    std::vector<int> asked;  // record numbers completed
};

class ManualRanges : public ManualInput, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ManualRanges, AsksForTheSpecimensInRange) {
    const RangeCase& c = GetParam();
    // One specimen more than needed is built so that the cut can fall inside it: 4 specimens and
    // 33 extra bytes keep 66 * 5 + 33 = 363 of 396 bytes, which is five and a half records.
    std::string bytes =
        measuredFile(c.specimens + 1).substr(0, static_cast<std::size_t>(66 * (c.specimens + 1) + c.extraBytes));
    start('4', bytes);
    type(c.answer);
    for (std::size_t i = 0; i < c.asked.size(); ++i) type("7");
    run();
    std::string expected = bytes;
    // Completing a half record writes it in full, so 363 bytes grow to 66 * 6 = 396. The max keeps
    // a half record that is not asked for: 297 bytes stay 297 when record 4 is the last one
    // completed.
    expected.resize(std::max(expected.size(), static_cast<std::size_t>(66 * (c.asked.empty() ? 0 : c.asked.back()))),
                    ' ');
    for (int k : c.asked) {
        std::string rec = SusSpecimenRecord::fromBytes(bytes.substr(static_cast<std::size_t>(66 * (k - 1)))).toBytes();
        // Offset 24 is the volume column, after 14 characters of name and 10 of mass.
        rec.replace(24, 10, " 7        ");
        expected.replace(static_cast<std::size_t>(66 * (k - 1)), 66, rec);
    }
    EXPECT_EQ(file("ROCK1.SUS"), expected);
    EXPECT_EQ(file("ROCK1.SUS").substr(0, 66), headerBytes()) << "the header is never changed";
}

// The range is clipped to the file: 3,99 with five specimens ends at record 6, and 0 or -5 starts
// at specimen 1. A half record is rounded to the even count, so 5.5 records are taken as 6 and the
// damaged one is completed, while 4.5 are taken as 4 and it is left alone.
INSTANTIATE_TEST_SUITE_P(Table, ManualRanges,
                         ::testing::Values(RangeCase{"Middle", 5, 0, "2,4", {3, 4, 5}},
                                           RangeCase{"PastTheEnd", 5, 0, "3,99", {4, 5, 6}},
                                           RangeCase{"FirstAfterLast", 5, 0, "4,2", {}},
                                           RangeCase{"HalvesToEven", 5, 0, "2.5,3.5", {4, 5}},
                                           RangeCase{"FirstZeroStartsAtOne", 5, 0, "0,2", {2, 3}},
                                           RangeCase{"FirstNegative", 5, 0, "-5,1", {2}},
                                           RangeCase{"FiveAndAHalfRecords", 4, 33, "1,99", {2, 3, 4, 5, 6}},
                                           RangeCase{"FourAndAHalfRecords", 3, 33, "1,99", {2, 3, 4}},
                                           RangeCase{"HeaderOnly", 0, 0, "1,5", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The density serves to compute the volume, 25 / 2.5 = 10, and is not stored itself. A zero would
// have to be divided by, so the question is put again.
TEST_F(ManualInput, MassAndDensityRefusesADensityOfZero) {
    start('2', measuredFile(1));
    type("1,1");
    type("25,0");
    type("25,2.5");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes() + specimenBytes("S1", " 25", " 10", " 1"));
    EXPECT_EQ(t.screenText(4, 8),
              "Specimen  S1\n"
              "mass (in grams), density (in g/ccm)? 25,0\n"
              "Redo from start\n"
              "mass (in grams), density (in g/ccm)? 25,2.5\n"
              "\n");
}

TEST_F(ManualInput, OnlyMassKeepsTheVolumeAndOnlyVolumeTheMass) {
    // The last two columns start as 2.5 and 3.3 to show that a new mass or volume leaves them as
    // they were.
    const std::string before = headerBytes() + specimenBytes("S1", " 3", " 4", " 1", " 2.5", " 3.3");
    start('3', before);
    type("1,1");
    type("12.5");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes() + specimenBytes("S1", " 12.5", " 4", " 1", " 2.5", " 3.3"));
    EXPECT_EQ(t.screen.rowText(5).substr(0, 21), "mass (in grams)? 12.5");

    start('4', before);
    type("1,1");
    type("-2");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes() + specimenBytes("S1", " 3", "-2", " 1", " 2.5", " 3.3"));
    EXPECT_EQ(t.screen.rowText(5).substr(0, 19), "volume (in ccm)? -2");
}

TEST_F(ManualInput, ConstantVolumeForEverySpecimen) {
    start('5', headerBytes("65") + specimenBytes("S1", " 3", " 4", " 1", " 2.5", " 3.3") +
                   specimenBytes("S2", "0", "0", " 2"));
    type("10");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes("65") + specimenBytes("S1", " 3", " 10", " 1", " 2.5", " 3.3") +
                                     specimenBytes("S2", "0", " 10", " 2"));
    EXPECT_EQ(t.screenText(1, 3), "\nConstant Volume (in ccm)? 10\n\n");

    // With no specimen records the volume is still asked for, and the file stays as it was.
    start('5', headerBytes());
    type("10");
    run();
    EXPECT_EQ(file("ROCK1.SUS"), headerBytes());
}

}  // namespace
}  // namespace brolix
