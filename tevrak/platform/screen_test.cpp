/*
 * Drives the screen model through its public calls and checks cells, colours and cursor. A second
 * view copies just the rows and cursor positions it is told about, and expectCursor compares that
 * copy with the model. A change made without a notification therefore fails the test even when the
 * model itself is right.
 */
#include "tevrak/platform/screen.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace tevrak {
namespace {

// A view that copies the rows it is told about, so that a missed
// notification shows as a difference from the model.
class MirrorView : public ScreenView {
public:
    // Reads the cells during the call, so the copy holds the model as it stood at that
    // notification.
    void rowsChanged(const Screen& s, int first, int last) override {
        for (int r = first; r <= last; ++r)
            for (int c = 1; c <= Screen::columns; ++c) cells[r - 1][c - 1] = s.cell(r, c);
    }
    void cursorMoved(const Screen& s) override {
        row = s.row();
        column = s.column();
    }
    void bell() override { ++bells; }
    void tone(int frequency, double seconds) override {
        lastFrequency = frequency;
        lastSeconds = seconds;
    }
    // Compares all 25 rows and the last reported cursor, not only what the latest call touched.
    bool mirrors(const Screen& s) const {
        for (int r = 1; r <= Screen::rows; ++r)
            for (int c = 1; c <= Screen::columns; ++c)
                if (!(cells[r - 1][c - 1] == s.cell(r, c))) return false;
        return row == s.row() && column == s.column();
    }
    Cell cells[Screen::rows][Screen::columns];
    int row = 0, column = 0, bells = 0, lastFrequency = 0;
    double lastSeconds = 0;
};

// Cuts blanks at the end only, so a row of blanks gives "" whatever its colours are.
std::string trimmed(const Screen& s, int row) {
    std::string t = s.rowText(row);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

class ScreenTest : public testing::Test {
protected:
    // Attaching sends all rows and the cursor, so the copy matches the model before the first
    // write.
    void SetUp() override { screen.attach(&view); }
    void expectCursor(int row, int column) {
        EXPECT_EQ(screen.row(), row);
        EXPECT_EQ(screen.column(), column);
        EXPECT_TRUE(view.mirrors(screen)) << "the view missed a change";
    }
    Screen screen;
    MirrorView view;
};

TEST_F(ScreenTest, OnlyWrittenCharactersTakeTheColours) {
    screen.color(14, 1);
    screen.write("AB");
    expectCursor(1, 3);
    screen.color(15, 4);
    screen.writeLine("CD");
    expectCursor(2, 1);
    EXPECT_EQ(screen.cell(1, 1), (Cell{'A', 14, 1}));
    EXPECT_EQ(screen.cell(1, 2), (Cell{'B', 14, 1}));
    EXPECT_EQ(screen.cell(1, 3), (Cell{'C', 15, 4}));
    EXPECT_EQ(screen.cell(1, 5), (Cell{' ', 7, 0}));  // the line break colours nothing
    EXPECT_EQ(screen.cell(2, 1), (Cell{' ', 7, 0}));
    // The form with one argument leaves the background at 4.
    screen.color(23);
    EXPECT_EQ(screen.foreground(), 23);
    EXPECT_EQ(screen.background(), 4);
    // An empty write does nothing; the empty writeLine after it still breaks the line, from row 2
    // to row 3.
    screen.write("");
    screen.writeLine();
    expectCursor(3, 1);
    EXPECT_EQ(trimmed(screen, 2), "");
}

TEST_F(ScreenTest, WrapsAtColumn80) {
    const std::string line(80, 'x');
    screen.write(line);
    // The wrap is only pending here, but the cursor already reads as row 2, column 1.
    expectCursor(2, 1);
    EXPECT_EQ(screen.rowText(1), line);
    EXPECT_EQ(trimmed(screen, 2), "");
    // A line of exactly 80 characters and its line break move one row only.
    screen.locate(5, 1);
    screen.writeLine(line);
    expectCursor(6, 1);
    screen.write("y");
    expectCursor(6, 2);
    // The 81st character goes to the next row.
    screen.locate(10, 75);
    // Columns 75 to 80 take "123456"; "789" fills columns 1 to 3 of row 11 and leaves the cursor
    // in column 4.
    screen.write("123456789");
    expectCursor(11, 4);
    EXPECT_EQ(screen.text(10, 75, 6), "123456");
    EXPECT_EQ(screen.text(11, 1, 3), "789");
}

TEST_F(ScreenTest, PrintingScrollsRows1To24Only) {
    screen.locate(25, 1);
    // Written first, so that each scroll below has the chance to disturb it.
    screen.write("STATUS LINE");
    for (int r = 1; r <= 24; ++r) {
        screen.locate(r, 1);
        screen.write("row " + std::to_string(r));
    }
    screen.color(7, 1);
    screen.locate(24, 1);
    // The break on row 24 scrolls: "row 1" is lost, "row 2" moves to row 1, and a blank row comes
    // in at 24.
    screen.writeLine("");
    expectCursor(24, 1);
    EXPECT_EQ(trimmed(screen, 1), "row 2");
    EXPECT_EQ(trimmed(screen, 23), "row 24");
    EXPECT_EQ(trimmed(screen, 24), "");
    EXPECT_EQ(screen.cell(24, 1).bg, 1);  // the new row has the current background
    EXPECT_EQ(trimmed(screen, 25), "STATUS LINE");

    // A full row 24 scrolls when the next character comes, not before.
    screen.locate(24, 1);
    screen.write(std::string(80, 'z'));
    // The pending wrap reads as column 1 of row 24, since there is no printing row below it.
    expectCursor(24, 1);
    EXPECT_EQ(trimmed(screen, 23), "row 24");
    screen.write("!");
    expectCursor(24, 2);
    EXPECT_EQ(screen.rowText(23), std::string(80, 'z'));
    EXPECT_EQ(trimmed(screen, 24), "!");
    EXPECT_EQ(trimmed(screen, 25), "STATUS LINE");
}

TEST_F(ScreenTest, ClearFillsWithTheBackgroundAndHomesTheCursor) {
    screen.locate(12, 40);
    screen.write("text");
    // Set after the text is written: clear must use the colours current at its call.
    screen.color(0, 3);
    screen.clear();
    expectCursor(1, 1);
    for (int r = 1; r <= Screen::rows; ++r) {
        EXPECT_EQ(trimmed(screen, r), "");
        EXPECT_EQ(screen.cell(r, 80).bg, 3);
    }
}

TEST_F(ScreenTest, LocateClampsAndTextReadsBack) {
    struct Case {
        int row, column, wantRow, wantColumn;
    };
    // Row 26 and column 81 lie one past the edges, and zero and negative values go to 1.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{26, 81, 25, 80}, Case{-3, 40, 1, 40}, Case{13, 7, 13, 7}}) {
        screen.locate(c.row, c.column);
        expectCursor(c.wantRow, c.wantColumn);
    }
    screen.locate(3, 78);
    screen.write("ABC");
    EXPECT_EQ(screen.text(3, 78, 10), "ABC");  // cut at the row's end
    // Reading clamps as locate does: row 0 becomes 1 and column 99 becomes 80.
    EXPECT_EQ(screen.cell(0, 99), screen.cell(1, 80));
}

TEST_F(ScreenTest, TabMovesToAColumnOrToItOnTheNextLine) {
    struct Case {
        const char* before;
        int column;
        int wantRow, wantColumn;
    };
    // "ABCDEF" leaves the cursor in column 7, past column 3, so the tab breaks the line and writes
    // two blanks on row 2.
    const Case cases[] = {
        {"ABC", 10, 1, 10},  // blanks up to the column
        {"ABC", 4, 1, 4},    // already there
        {"ABCDEF", 3, 2, 3}, // past it: the next line
        {"", 1, 1, 1},
        {"", 0, 1, 1},       // clamped to column 1
        {"AB", 99, 1, 80},   // clamped to column 80
    };
    for (const auto& c : cases) {
        // Clears in background 0 before changing to 2, so that cells written by the case differ
        // from untouched ones.
        screen.color(7, 0);
        screen.clear();
        screen.color(7, 2);
        screen.write(c.before);
        screen.tab(c.column);
        expectCursor(c.wantRow, c.wantColumn);
        // The mark shows that the next character really lands where the cursor was reported.
        screen.write("*");
        EXPECT_EQ(screen.cell(c.wantRow, c.wantColumn).ch, '*') << c.before << " tab " << c.column;
    }
    // The blanks are written in the current colours.
    screen.clear();
    screen.write("A");
    screen.tab(5);
    EXPECT_EQ(screen.cell(1, 3), (Cell{' ', 7, 2}));
    // From a full row the tab goes on in the next row.
    screen.clear();
    screen.write(std::string(80, '-'));
    screen.tab(6);
    // The row was full, so the cursor counted as column 1 of row 2 and five blanks lead to column
    // 6.
    expectCursor(2, 6);
}

TEST_F(ScreenTest, NextZoneGoesToColumn14kPlus1) {
    struct Case {
        int column, wantRow, wantColumn;
    };
    // Zones start at 1, 15, 29, 43, 57 and 71. From 71 on the next start would be 85, beyond
    // column 80, so the cursor goes to row 6.
    const Case cases[] = {{1, 5, 15}, {2, 5, 15}, {14, 5, 15}, {15, 5, 29}, {56, 5, 57},
                          {57, 5, 71}, {70, 5, 71}, {71, 6, 1}, {80, 6, 1}};
    for (const auto& c : cases) {
        screen.locate(5, c.column);
        screen.nextZone();
        expectCursor(c.wantRow, c.wantColumn);
    }
    screen.locate(1, 1);
    screen.write("NAME");
    screen.nextZone();
    screen.write("VALUE");
    // "NAME" ends in column 4, and ten blanks bring "VALUE" to column 15.
    EXPECT_EQ(trimmed(screen, 1), "NAME          VALUE");
}

TEST_F(ScreenTest, BellAndToneReachTheView) {
    screen.bell();
    screen.bell();
    screen.tone(800, 18.2);
    EXPECT_EQ(screen.bellCount(), 2);
    EXPECT_EQ(screen.toneCount(), 1);
    EXPECT_EQ(view.bells, 2);
    EXPECT_EQ(view.lastFrequency, 800);
    // 18.2 ticks at 18.2 ticks a second make one second.
    EXPECT_DOUBLE_EQ(view.lastSeconds, 1.0);
}

TEST_F(ScreenTest, AttachShowsTheWholeModel) {
    // What follows is written with no view to tell, so the new view can learn of it only from
    // attach.
    screen.attach(nullptr);
    screen.locate(7, 7);
    screen.write("while detached");
    MirrorView late;
    screen.attach(&late);
    EXPECT_TRUE(late.mirrors(screen));
}

}  // namespace
}  // namespace tevrak
