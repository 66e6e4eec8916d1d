/*
 * Runs the printout and the file viewer on small files built in memory and compares what reaches
 * the printer or the screen. The helpers print and view write ROCK1.SUS, queue the keys, set the
 * menu item and run the operation. Afterwards they check that the keys were used up, the file was
 * closed and its bytes are unchanged. The cases cover the choice of columns, page breaks, the two
 * refusals and the stops of the viewer.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "brolix/test_fixture.h"

namespace brolix {
namespace {

using testing::BrolixTest;
using testing::headerBytes;
using testing::measuredFile;
using testing::specimenBytes;

// Nine blanks bring the text that follows to column 10, where the report starts its lines.
const std::string col10(9, ' ');

class Printout : public BrolixTest {
protected:
    // ROCK1.SUS alone at the root is the browser's first cell.
    void print(const std::string& bytes) {
        // The file and the key must be in place before runPrintout, which goes straight to the
        // browser.
        writeFile("ROCK1.SUS", bytes);
        press(tevrak::keys::enter);
        // Item 5 makes chooseDataFile use the browser and open the file read-only; an item below 3
        // would ask for a name and path instead.
        st.mainChoice = 5;
        runPrintout(st);
        EXPECT_TRUE(t.keyboard.empty());
        EXPECT_FALSE(st.dataChannel.isOpen());
        EXPECT_EQ(file("ROCK1.SUS"), bytes) << "the printout writes nothing";
    }
};

TEST_F(Printout, BulkAndMassReport) {
    // S2 has no bulk value and S3 no mass value, yet both columns print because S1 has both.
    // 125.0253 is rounded to 125.03 and -3.456 to -3.46, while the missing values come out as
    // 0.00.
    print(headerBytes() + specimenBytes("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
          specimenBytes("S2", " 8", "0", " 100", "0", " 12.5") +
          specimenBytes("S3", "0", " 10", "-3.456", "-3.456", "0"));
    EXPECT_EQ(t.printer.bytes(),
              "\r\n"
              "         BULK AND MASS SUSCEPTIBILITY OF SPECIMENS IN THE FILE: ROCK1\r\n"
              "\r\n"
              "         SPEC. NAME      BULK SUSC  MASS SUSC\r\n"
              "                             [E-6]      [E-9]\r\n"
              "\r\n"
              "         S1                 125.03      48.77\r\n"
              "         S2                   0.00      12.50\r\n"
              "         S3                  -3.46       0.00\r\n"
              "\r\n"
              "         SUSCEPTIBILITIES ARE GIVEN IN SI OF UNITS\r\n"
              "         bulk susceptibility is dimensionless\r\n"
              "                                     -1 3\r\n"
              "         mass susceptibility is in kg  m  .\r\n"
              "\f\r\n");
}

// The bulk and mass texts go into the fields of the first specimen, where "0" means not given. The
// remaining members are the lines expected from them.
struct KindCase {
    const char* name;
    const char* bulk;
    const char* mass;
    std::vector<std::string> heading;  // printed lines 2, 4 and 5
    std::string specimenLine;
    std::string uncalculatedLine;
};

// Takes print from Printout and runs it once for each row of the table below.
class PrintoutKinds : public Printout, public ::testing::WithParamInterface<KindCase> {};

TEST_P(PrintoutKinds, KindFollowsWhatTheFileHolds) {
    const KindCase& c = GetParam();
    // S2 gets no results, so S1 alone decides the kind of report. S2 must still be listed, with
    // 0.00 in the one column printed.
    print(headerBytes() + specimenBytes("S1", " 1", " 1", " 1", c.bulk, c.mass) +
          specimenBytes("S2", " 1", " 1", " 1"));
    // Six heading lines, two specimens and six closing lines, the last of them the form feed.
    ASSERT_EQ(t.printer.lines.size(), 14u);
    EXPECT_EQ((std::vector<std::string>{t.printer.lines[1], t.printer.lines[3], t.printer.lines[4]}), c.heading);
    EXPECT_EQ(t.printer.lines[6], c.specimenLine);
    EXPECT_EQ(t.printer.lines[7], c.uncalculatedLine);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrintoutKinds,
    ::testing::Values(KindCase{"Bulk",
                               " 125.0253",
                               "0",
                               {col10 + "BULK SUSCEPTIBILITY OF SPECIMENS IN THE FILE: ROCK1",
                                col10 + "SPEC. NAME      BULK SUSC", std::string(23, ' ') + "     [E-6]"},
                               col10 + "S1            " + "     125.03",
                               col10 + "S2            " + "       0.00"},
                      KindCase{"Mass",
                               "0",
                               " 48.7747",
                               {col10 + "MASS SUSCEPTIBILITY OF SPECIMENS IN THE FILE: ROCK1",
                                col10 + "SPEC. NAME      MASS SUSC", std::string(23, ' ') + "     [E-9]"},
                               col10 + "S1            " + "      48.77",
                               col10 + "S2            " + "       0.00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only bulk values are given, which keeps the lines short. 120 specimens fill two pages of fifty
// and leave twenty for a third, so the last feed comes from the closing lines and not from the
// counter.
TEST_F(Printout, PageBreakEveryFiftySpecimens) {
    std::string bytes = headerBytes();
    for (int i = 1; i <= 120; ++i) bytes += specimenBytes("S" + std::to_string(i), " 1", " 1", " 1", " 1.5");
    print(bytes);
    const auto& lines = t.printer.lines;
    std::vector<std::size_t> feeds;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "\f") feeds.push_back(i);
    // Six heading lines, then specimens; a feed after the 50th and the 100th.
    EXPECT_EQ(feeds, (std::vector<std::size_t>{56, 107, lines.size() - 1}));
    // The heading takes indexes 0 to 5, so S1 is at 6 and S50 at 55.
    EXPECT_EQ(lines[55], col10 + "S50           " + "       1.50");
    EXPECT_EQ(lines[57], col10 + "S51           " + "       1.50");
    // The second feed is at 107, so S101 is at 108 and S120 at 108 + 19 = 127.
    EXPECT_EQ(lines[127], col10 + "S120          " + "       1.50");
    // The caption line appears once, which shows that a new page does not repeat the heading.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("SPEC. NAME") != std::string::npos; }),
              1);
}

TEST_F(Printout, NothingToPrint) {
    // A file of one header gives a record count of 1, below the 2 needed for a specimen.
    print(headerBytes());
    // Written where the browser left the cursor, after a blank; the shell
    // clears it at once.
    EXPECT_EQ(t.screenText(5, 6), "ROCK1 Empty File, No Outprint\n\n");
    EXPECT_TRUE(t.printer.lines.empty());

    t.printer.lines.clear();
    // These specimens have a total but no bulk or mass value, so the file passes the count check
    // and stops at the second refusal.
    print(measuredFile(3));
    EXPECT_EQ(t.screenText(5, 9),
              "ROCK1               CH DRIVE\n Susceptibilities not calculated, printing supressed\n\n\n\n");
    // The browser left the cursor on row 5. One line end moves to row 6 for the message, and the
    // message with its two blank lines moves on to row 9.
    EXPECT_EQ(t.screen.row(), 9);
    EXPECT_TRUE(t.printer.lines.empty());
}

// The shell clears the screen right after either message: each reaches the
// terminal and stays about a second first.
TEST_F(Printout, NothingToPrintIsHeld) {
    const std::pair<std::string, std::string> cases[] = {
        {headerBytes(), "Empty File, No Outprint"},
        {measuredFile(3), "Susceptibilities not calculated, printing supressed"},
    };
    for (const auto& [bytes, message] : cases) {
        // The hold is measured on the fixture's clock, from the texts the screen passes to this
        // listener.
        tevrak::HeldTexts held(t.clock);
        t.screen.attach(&held);
        // A key typed ahead would end a hold early, so the script hands out its keys only when the
        // program asks for one.
        t.keyboard.typeOnlyWhenAsked();
        print(bytes);
        // The listener lives for one pass of the loop, so the screen has to let go of it before
        // the pass ends.
        t.screen.attach(nullptr);
        EXPECT_GE(held.heldSeconds(message), 0.8) << message;
        EXPECT_LE(held.heldSeconds(message), 1.5) << message;
    }
}

// ---- the viewer ----

class Viewer : public BrolixTest {
protected:
    // Returns true when the viewer finished with exactly the given number of Enter keys after the
    // one that picks the file, and false when it asked for more.
    bool view(const std::string& bytes, int enters) {
        writeFile("ROCK1.SUS", bytes);
        press(tevrak::keys::enter);
        for (int i = 0; i < enters; ++i) press(tevrak::keys::enter);
        st.mainChoice = 6;
        try {
            runFileViewer(st);
        } catch (const tevrak::ScriptedKeyboard::ScriptExhausted&) {
            // The run was cut off at a prompt, so the checks on a finished run do not apply.
            return false;
        }
        EXPECT_TRUE(t.keyboard.empty());
        EXPECT_FALSE(st.dataChannel.isOpen());
        EXPECT_EQ(file("ROCK1.SUS"), bytes);
        return true;
    }
};

TEST_F(Viewer, NumberedLinesOfTheFile) {
    // The record text follows a number padded to five places. A positive value has a blank in its
    // sign place, so 25.3 starts one column to the right of the "0" below it.
    ASSERT_TRUE(view(headerBytes() + specimenBytes("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                         specimenBytes("S2", "0", "0", "-5"),
                     1));
    EXPECT_EQ(t.screenText(1, 7),
              "File: ROCK1\n"
              "     Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\n"
              "1    S1             25.3      9.87      123.4     125.0253  48.7747\n"
              "2    S2            0         0         -5        0         0\n"
              "\n"
              "For Continuation Press ENTER?\n"
              "\n");
}

TEST_F(Viewer, CommaInANameMakesTwoItems) {
    // The comma ends the first item, and the rest of that record becomes item 2 with its fields
    // three columns further left. Both numbered items come from the first record, and S2 does not
    // show.
    ASSERT_TRUE(view(headerBytes() + specimenBytes("AB,CD", "0", "0", " 1") + specimenBytes("S2", "0", "0", " 2"), 1));
    EXPECT_EQ(t.screenText(3, 5),
              "1    AB\n"
              "2    CD         0         0          1        0         0\n"
              "\n");
}

TEST_F(Viewer, StopsEveryTwentyItems) {
    // 45 specimens stop after 20, after 40 and at the end. Two Enter keys therefore run out at the
    // third prompt, and three are just enough.
    EXPECT_FALSE(view(measuredFile(45), 2));
    EXPECT_TRUE(view(measuredFile(45), 3));
    // Row 14 still shows item 40 and the second prompt below it, as the list scrolls on without
    // clearing the screen.
    EXPECT_EQ(t.screenText(14, 25),
              "40   S40           0         0          40       0         0\n"
              "\n"
              "For Continuation Press ENTER?\n"
              "41   S41           0         0          41       0         0\n"
              "42   S42           0         0          42       0         0\n"
              "43   S43           0         0          43       0         0\n"
              "44   S44           0         0          44       0         0\n"
              "45   S45           0         0          45       0         0\n"
              "\n"
              "For Continuation Press ENTER?\n"
              "\n\n");
}

TEST_F(Viewer, HeaderOnlyAndEmptyFiles) {
    // The closing prompt comes even when there is no specimen to list, so one Enter is still
    // needed.
    ASSERT_TRUE(view(headerBytes(), 1));
    EXPECT_EQ(t.screenText(1, 4),
              "File: ROCK1\n     Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\n\nFor Continuation "
              "Press ENTER?\n");
    // A file of no bytes, or shorter than its record count, ends the list.
    ASSERT_TRUE(view("", 1));
    EXPECT_EQ(t.screenText(1, 3), "File: ROCK1\n\nFor Continuation Press ENTER?\n");
    ASSERT_TRUE(view(headerBytes() + std::string(100, 'x'), 1));
    // Only the start of the row is compared: the item number, padded to five places, and the first
    // characters of the damaged record.
    EXPECT_EQ(t.screen.text(3, 1, 8), "1    xxx");
}

}  // namespace
}  // namespace brolix
