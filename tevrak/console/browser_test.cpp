/*
 * Checks the data file browser in three layers: gridFromListing on hand-written lines,
 * directoryListing on folders made under a test drive, and browseForDataFile run with scripted
 * keys against a test screen. The layers build on one another: listing lines are parsed into a
 * grid of four cells to a row, with CH DRIVE as the last cell, and the browser shows that grid.
 * The dialogue tests share a fixture with the devices and the two strings that receive the choice.
 * Keys and answers must be queued before a run, which ends with a chosen file or when the script
 * is used up.
 */
#include "tevrak/console/browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tevrak/testing/test_devices.h"

namespace fs = std::filesystem;

namespace tevrak {
namespace {

// ---- the parser, fed raw listing lines ----

std::vector<std::string> rowsOf(const DirectoryGrid& g) {
    std::vector<std::string> out;
    for (const auto& r : g.rows) {
        std::string line;
        // The brackets keep padding visible, so "  ..  " and an empty filler cell can be told
        // apart in the expected text.
        for (const auto& c : r) line += "[" + c + "]";
        out.push_back(line);
    }
    return out;
}

// Folders are filtered by extension too: OLD.LIS is dropped while OLD.DAT stays. The parent cell
// comes from the second argument and not from the ".." line, as GridShapes gets one without such a
// line. A two-letter extension keeps its padding, hence the two blanks in the X.AB cell.
TEST(ListingParser, KeepsSusFilesAndDirectoriesOnly) {
    const std::vector<std::string> lines = {
        " Volume in drive C is LAB",
        " Directory of C:\\DATA",
        "",
        ".            <DIR>        01-01-95  12:00a",
        "..           <DIR>        01-01-95  12:00a",
        "ABCDEFGH SUS       660 01-01-95  12:00a",
        "ARCH     SUS   <DIR>        01-01-95  12:00a",
        "DATA         <DIR>        01-01-95  12:00a",
        "LISDIR   LIS       512 01-01-95  12:00a",
        "NOTES    TXT       100 01-01-95  12:00a",
        "OLD      DAT   <DIR>        01-01-95  12:00a",
        "OLD      LIS   <DIR>        01-01-95  12:00a",
        "ROCK1    SUS       132 01-01-95  12:00a",
        "X        AB    <DIR>",
        "        9 file(s)       1404 bytes",
        "                     1024000 bytes free",
    };
    DirectoryGrid g = gridFromListing(lines, true);
    EXPECT_EQ(rowsOf(g), (std::vector<std::string>{
                             "[  ..  ][ABCDEFGH][ARCH.SUS <DIR>][DATA <DIR>]",
                             "[OLD.DAT <DIR>][ROCK1][X.AB  <DIR>][CH DRIVE]",
                         }));
    // Positions count from 1. Seven kept cells and CH DRIVE make eight, so the last one is at row
    // 2, column 4.
    EXPECT_EQ(g.lastRow, 2);
    EXPECT_EQ(g.lastCol, 4);
}

// One grid size. The cells are the entries, one more for the parent when withParent is set, and
// one for CH DRIVE. For n cells lastRow is (n + 3) / 4 and lastCol is (n - 1) % 4 + 1, so three
// entries with a parent make 5 cells ending at row 2, column 1.
struct GridCase {
    const char* name;
    int entries;
    bool withParent;
    int lastRow;
    int lastCol;
    const char* firstCell;
};

class GridShapes : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridShapes, EveryRowButTheLastIsFull) {
    const GridCase& c = GetParam();
    std::vector<std::string> lines;
    // Numbering from 100 keeps the names at four characters for up to 900 entries, so the five
    // blanks put the extension at column 10, as in the listing lines above.
    for (int i = 0; i < c.entries; ++i) lines.push_back("F" + std::to_string(100 + i) + "     SUS       66");
    DirectoryGrid g = gridFromListing(lines, c.withParent);
    EXPECT_EQ(g.lastRow, c.lastRow);
    EXPECT_EQ(g.lastCol, c.lastCol);
    EXPECT_EQ(g.cell(c.lastRow, c.lastCol), "CH DRIVE");
    EXPECT_EQ(g.cell(1, 1), c.firstCell);
    for (int r = 1; r < g.lastRow; ++r)
        for (int col = 1; col <= 4; ++col) EXPECT_FALSE(g.cell(r, col).empty()) << r << "," << col;
    // Positions after CH DRIVE in the last row must read as empty text. When lastCol is 4 there
    // are none and the loop does nothing.
    for (int col = g.lastCol + 1; col <= 4; ++col) EXPECT_TRUE(g.cell(g.lastRow, col).empty());
}

// The sizes sit on the edges: 4 cells just fill a row and 5 begin a second one; 84 cells fill the
// 21 rows that fit on the screen, and 101 need 26.
INSTANTIATE_TEST_SUITE_P(Table, GridShapes,
                         ::testing::Values(GridCase{"EmptyRoot", 0, false, 1, 1, "CH DRIVE"},
                                           GridCase{"OneAtRoot", 1, false, 1, 2, "F100"},
                                           GridCase{"ParentAndTwo", 2, true, 1, 4, "  ..  "},
                                           GridCase{"ParentAndThree", 3, true, 2, 1, "  ..  "},
                                           GridCase{"FullScreen", 83, false, 21, 4, "F100"},
                                           GridCase{"BeyondTheScreen", 100, false, 26, 1, "F100"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the listing built from the drive's folders ----

std::set<std::string> namesIn(const fs::path& dir) {
    // A set is used because directory_iterator yields entries in no specified order.
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// The files are created out of order and partly in lower case, so the expected lines show both the
// sorting and the upper-case names. The totals count listed files only: 132 + 66 + 3 is 201 bytes,
// without the two files that have no 8.3 name.
TEST(DirectoryListing, SortedLinesInTheParsedLayoutAndNoTemporaryFiles) {
    TestDevices t;
    t.driveC.write("DATA/rock2.sus", std::string(132, 'x'));
    t.driveC.write("DATA/ROCK1.SUS", std::string(66, 'x'));
    t.driveC.write("DATA/notes.txt", "abc");
    t.driveC.write("DATA/a long name.sus", "x");  // no 8.3 name: not listed
    t.driveC.write("DATA/toolongname.sus", "x");  // no 8.3 name: not listed
    fs::create_directories(t.driveC.path() / "DATA" / "old.dat");
    fs::create_directories(t.driveC.path() / "DATA" / "Arch");
    auto before = namesIn(t.driveC.path() / "DATA");

    auto lines = directoryListing(t.files, "C:\\DATA\\");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         " Volume in drive C has no label",
                         " Directory of C:\\DATA",
                         "",
                         ".                <DIR>",
                         "..               <DIR>",
                         "ARCH             <DIR>",
                         "NOTES    TXT         3",
                         "OLD      DAT     <DIR>",
                         "ROCK1    SUS        66",
                         "ROCK2    SUS       132",
                         "        3 file(s)            201 bytes",
                     }));
    // Compares names only, which is enough to notice a file left behind in the listed folder.
    EXPECT_EQ(namesIn(t.driveC.path() / "DATA"), before);

    // The root has no "." and ".." lines, and the heading shows C:\ whole.
    auto root = directoryListing(t.files, "C:\\");
    EXPECT_EQ(root.at(1), " Directory of C:\\");
    // Index 3 is the first line after the volume, the heading and the blank line, so an entry
    // stands where a sub-folder has its "." line.
    EXPECT_EQ(root.at(3), "DATA             <DIR>");

    // Feeds the built listing to the parser, so a change of column layout in one of them fails
    // here. The six cells leave two positions of the second row, which are stored as empty texts.
    DirectoryGrid g = gridFromListing(lines, true);
    EXPECT_EQ(rowsOf(g),
              (std::vector<std::string>{"[  ..  ][ARCH <DIR>][OLD.DAT <DIR>][ROCK1]", "[ROCK2][CH DRIVE][][]"}));
}

// ---- whole dialogues on the screen ----

class Browser : public ::testing::Test {
protected:
    TestDevices t;
    // The start folder on the way in, and the full path of the chosen file on return.
    std::string pathName = "C:\\";
    // A marker: it must still hold this text after a run that ended without a choice.
    std::string fileName = "unchanged";

    void file(const std::string& relative) { t.driveC.write(relative, std::string(66, ' ')); }
    void folder(const std::string& relative) { fs::create_directories(t.driveC.path() / relative); }

    // Runs until the keys run out (the browser cannot be left otherwise);
    // true when it returned with a choice.
    bool run(const std::string& header = "") {
        t.screen.color(7, 0);  // as the caller leaves them
        try {
            browseForDataFile(t.devices, pathName, fileName, header);
            return true;
        } catch (const ScriptedKeyboard::ScriptExhausted&) {
            // Running out of keys is the expected end of a dialogue without a choice. The screen
            // stays as last drawn, so the tests can inspect it afterwards.
            return false;
        }
    }
    void keys(std::initializer_list<Key> ks) {
        for (const auto& k : ks) t.keyboard.press(k);
    }
    // Cells are 20 columns wide, so grid columns 1 to 4 start at screen columns 1, 21, 41 and 61.
    // The colours of the first character stand for the whole cell: black on light cyan.
    bool highlighted(int row, int col) const {
        const Cell& c = t.screen.cell(row, 20 * col - 19);
        return c.fg == 0 && c.bg == 11;
    }
    // Screen row and grid column of the one highlighted cell, or {0, 0}.
    std::pair<int, int> highlight() const {
        std::pair<int, int> at{0, 0};
        int found = 0;
        for (int row = 1; row <= Screen::rows; ++row)
            for (int col = 1; col <= 4; ++col)
                if (highlighted(row, col)) {
                    at = {row, col};
                    ++found;
                }
        // Two highlighted cells give {-2, 0}, which matches no real position. A highlight that was
        // not removed from the old cell therefore fails the test instead of hiding behind the last
        // one found.
        return found == 1 ? at : std::pair<int, int>{-found, 0};
    }
};

TEST_F(Browser, FirstScreenOfTheRootAndAChoice) {
    file("ROCK2.SUS");
    file("ROCK1.SUS");
    file("OTHER.TXT");
    folder("DATA");
    // From DATA the two steps right pass ROCK1 and stop on ROCK2, the third cell. OTHER.TXT takes
    // no cell.
    keys({keys::right, keys::right, keys::enter});
    ASSERT_TRUE(run("HEAD"));
    // brolix passes C:\ , which is listed as a directory name.
    EXPECT_EQ(t.screenText(1, 6),
              "HEAD\n\nDIRECTORY  C:\n\n"
              "DATA <DIR>          ROCK1               ROCK2               CH DRIVE\n\n");
    EXPECT_EQ(fileName, "ROCK2");
    EXPECT_EQ(pathName, "C:\\ROCK2.SUS");
    EXPECT_TRUE(highlighted(5, 3));
    EXPECT_FALSE(highlighted(5, 1));
    EXPECT_EQ(t.screen.cell(5, 1).fg, 7);  // lost the highlight
    EXPECT_EQ(t.screen.foreground(), 7);
    EXPECT_EQ(t.screen.background(), 0);
}

TEST_F(Browser, FirstScreenFromAFileName) {
    file("DATA/ROCK1.SUS");
    // ROCK9.SUS does not exist; the folder part of the path alone decides what is listed.
    pathName = "C:\\DATA\\ROCK9.SUS";
    ASSERT_FALSE(run());
    EXPECT_EQ(t.screenText(1, 5), "\n\nDIRECTORY  C:\\DATA\n\n  ..                ROCK1               CH DRIVE\n");
    EXPECT_TRUE(highlighted(5, 1));
    EXPECT_EQ(fileName, "unchanged");
}

TEST_F(Browser, IntoASubFolderAndBackToTheParent) {
    file("DATA/OLD/ROCK3.SUS");
    file("DATA/ROCK1.SUS");
    folder("ARCH.SUS");
    folder("DATA/X.LIS");
    pathName = "0";
    // Each step runs the browser afresh with all keys so far, since it can
    // only be left by choosing a file.
    std::vector<Key> walk;
    // The replay relies on two things: a run that fails to choose uses up the queued keys, and it
    // leaves pathName as it was, so the next run starts from the same root.
    auto screenAfter = [&](std::initializer_list<Key> more) {
        walk.insert(walk.end(), more);
        for (const auto& k : walk) t.keyboard.press(k);
        EXPECT_FALSE(run("HEAD"));
        return t.screenText(1, 5);
    };
    EXPECT_EQ(screenAfter({}), "HEAD\n\nDIRECTORY C:\n\nARCH.SUS <DIR>      DATA <DIR>          CH DRIVE\n");
    EXPECT_EQ(screenAfter({keys::right, keys::enter}),
              "HEAD\n\nDIRECTORY  C:\\DATA\n\n  ..                OLD <DIR>           ROCK1               CH DRIVE\n");
    EXPECT_EQ(screenAfter({keys::right, keys::enter}),
              "HEAD\n\nDIRECTORY  C:\\DATA\\OLD\n\n  ..                ROCK3               CH DRIVE\n");
    // The parent's screen has no header and the directory line on row 2.
    EXPECT_EQ(screenAfter({keys::enter}),
              "\nDIRECTORY  C:\\DATA\n\n\n  ..                OLD <DIR>           ROCK1               CH DRIVE\n");
    // In a sub-folder the highlight starts on the parent cell, so Enter alone climbs one level
    // each time: from OLD to DATA, then from DATA to the root.
    EXPECT_EQ(screenAfter({keys::enter}), "\nDIRECTORY  C:\n\n\nARCH.SUS <DIR>      DATA <DIR>          CH DRIVE\n");
    // A folder with the extension SUS is entered as a folder.
    EXPECT_EQ(screenAfter({keys::enter}), "HEAD\n\nDIRECTORY  C:\\ARCH.SUS\n\n  ..                CH DRIVE\n");
    EXPECT_EQ(fileName, "unchanged");
}

TEST_F(Browser, ChoosesAnEightCharacterNameInASubFolder) {
    file("DATA/ABCDEFGH.SUS");
    pathName = "C:\\DATA\\";
    // The parent cell comes first, so one step right is needed to reach the file.
    keys({keys::right, keys::enter});
    ASSERT_TRUE(run());
    EXPECT_EQ(fileName, "ABCDEFGH");
    EXPECT_EQ(pathName, "C:\\DATA\\ABCDEFGH.SUS");
}

struct MoveCase {
    const char* name;
    std::vector<Key> keys;
    int row;  // screen row of the highlight
    int col;
};

// WithParamInterface adds the table parameter without a second ::testing::Test base, which
// TestWithParam would bring in beside the one from Browser.
class BrowserMoves : public Browser, public ::testing::WithParamInterface<MoveCase> {};

// Six files at the root: A1 A2 A3 A4 on row 5, A5 A6 CH DRIVE on row 6.
TEST_P(BrowserMoves, HighlightFollowsTheKeys) {
    for (int i = 1; i <= 6; ++i) file("A" + std::to_string(i) + ".SUS");
    for (const auto& k : GetParam().keys) t.keyboard.press(k);
    ASSERT_FALSE(run());
    EXPECT_EQ(highlight(), std::make_pair(GetParam().row, GetParam().col));
}

// The highlight stops at the edges and does not wrap. For the shorter row: End goes to (6, 3), Up
// to (5, 3), Right to (5, 4), and Down has no fourth cell below it, so it falls back to (6, 3).
INSTANTIATE_TEST_SUITE_P(
    Table, BrowserMoves,
    ::testing::Values(MoveCase{"Start", {}, 5, 1}, MoveCase{"UpOnFirstRow", {keys::up}, 5, 1},
                      MoveCase{"LeftOnFirstColumn", {keys::left}, 5, 1},
                      MoveCase{"RightAlongTheRow", {keys::right, keys::right, keys::right, keys::right}, 5, 4},
                      MoveCase{"DownIntoShorterRowLandsOnLast", {keys::end, keys::up, keys::right, keys::down}, 6, 3},
                      MoveCase{"DownOnLastRow", {keys::down, keys::down}, 6, 1},
                      MoveCase{"RightAtLastCell", {keys::end, keys::right}, 6, 3},
                      MoveCase{"EndThenHome", {keys::end, keys::home}, 5, 1},
                      MoveCase{"UpKeepsColumn", {keys::down, keys::right, keys::up}, 5, 2},
                      MoveCase{
                          "OtherKeysIgnored", {keys::right, keys::escape, keys::insert, Key("x"), keys::del}, 5, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Browser, EnterOnTheChosenCellOfALaterRow) {
    for (int i = 1; i <= 6; ++i) file("A" + std::to_string(i) + ".SUS");
    // Down and Right lead to grid row 2, column 2, which is cell 4 + 2, the sixth file.
    keys({keys::down, keys::right, keys::enter});
    ASSERT_TRUE(run());
    EXPECT_EQ(fileName, "A6");
}

// Covers three kinds of refused answer: an empty one, a drive that is not there, and a missing
// folder on a drive that is. The letter alone is then taken as the root of A:.
TEST_F(Browser, ChangeDriveAsksAgainUntilTheAnswerNamesAFolder) {
    TempFolder driveA;
    driveA.write("DATA/ROCK7.SUS", std::string(66, ' '));
    t.files = DosFileSystem({{'C', t.driveC.path()}, {'A', driveA.path()}});
    keys({keys::enter});  // the only cell at an empty root is CH DRIVE
    t.keyboard.answer("");
    t.keyboard.answer("b");
    t.keyboard.answer("a:\\nothere");
    t.keyboard.answer("a");
    // The accepted answer replaces the dialogue with a new listing, so the refusals can only be
    // checked in a log of what was shown. Questions stand on rows 2, 4, 6 and 8 with the refusals
    // between them.
    ScreenLog log;
    t.screen.attach(&log);
    ASSERT_FALSE(run("HEAD"));
    t.screen.attach(nullptr);
    EXPECT_EQ(t.screenText(1, 5), "HEAD\n\nDIRECTORY A:\n\nDATA <DIR>          CH DRIVE\n");
    // Each answer that names no folder is followed by the drives there are.
    for (int row : {3, 5, 7})
        EXPECT_TRUE(log.showed(row, "No such drive or folder; the drives are A:, C: (TEVRAK_DRIVE_x)")) << row;
    EXPECT_TRUE(log.showed(8, "DRIVE? a"));

    // The answer a:\data lists A:\DATA\ .
    keys({keys::end, keys::enter});
    t.keyboard.answer("a:\\data");
    keys({keys::right, keys::enter});
    ASSERT_TRUE(run("HEAD"));
    EXPECT_EQ(pathName, "A:\\DATA\\ROCK7.SUS");
    EXPECT_EQ(fileName, "ROCK7");
}

TEST_F(Browser, RefusedDriveAnswersStayOnTheScreen) {
    keys({keys::enter});
    t.keyboard.answer("q");
    // The second question finds no answer in the script, which ends the run with the refusal still
    // in view.
    ASSERT_FALSE(run());
    EXPECT_EQ(t.screenText(1, 4),
              "\nDRIVE? q\nNo such drive or folder; the drives are C: (TEVRAK_DRIVE_x)\nDRIVE?\n");
}

// Grid row r starts with file 100 + 4 * (r - 1), so row 21 starts with F180 and row 26 holds only
// CH DRIVE. The checks below follow from this numbering.
TEST_F(Browser, MoreCellsThanTheScreenScrollWithoutLosingAny) {
    for (int i = 100; i < 200; ++i) file("F" + std::to_string(i) + ".SUS");
    ASSERT_FALSE(run());
    // 101 cells make 26 rows; the screen shows grid rows 1 to 21 on rows 5 to 25.
    EXPECT_EQ(t.screen.text(25, 1, 4), "F180");
    EXPECT_EQ(t.screen.text(25, 61, 4), "F183");
    EXPECT_EQ(t.screen.text(24, 1, 4), "F176");
    EXPECT_EQ(t.screen.text(1, 1, 1), " ");  // nothing scrolled off the top

    // Each run() below starts the browser afresh with its own keys.
    keys({keys::end});
    ASSERT_FALSE(run());
    EXPECT_EQ(t.screen.text(25, 1, 8), "CH DRIVE");
    EXPECT_EQ(highlight(), std::make_pair(25, 1));
    // With grid row 26 on screen row 25, the top row is grid row 6, which starts with F120. The
    // directory line above stays in place.
    EXPECT_EQ(t.screen.text(5, 1, 4), "F120");
    EXPECT_EQ(t.screen.text(5, 21, 4), "F121");
    EXPECT_EQ(t.screen.text(3, 1, 13), "DIRECTORY  C:");

    keys({keys::end, keys::home});
    ASSERT_FALSE(run());
    EXPECT_EQ(highlight(), std::make_pair(5, 1));
    EXPECT_EQ(t.screen.text(5, 1, 4), "F100");
    EXPECT_EQ(t.screen.text(25, 1, 4), "F180");

    // Down past the last screen row moves the grid one row up.
    for (int i = 0; i < 21; ++i) t.keyboard.press(keys::down);
    ASSERT_FALSE(run());
    // 21 steps from grid row 1 lead to row 22, one more than fits, so rows 2 to 22 are shown, from
    // F104 to F187.
    EXPECT_EQ(highlight(), std::make_pair(25, 1));
    EXPECT_EQ(t.screen.text(25, 1, 4), "F184");
    EXPECT_EQ(t.screen.text(5, 1, 4), "F104");
    EXPECT_EQ(t.screen.text(25, 61, 4), "F187");

    // Every file can be chosen: the last one before CH DRIVE.
    keys({keys::end, keys::up, keys::right, keys::right, keys::right, keys::enter});
    // End is at (26, 1), Up goes to (25, 1), and three steps right reach (25, 4), the hundredth
    // file.
    ASSERT_TRUE(run());
    EXPECT_EQ(fileName, "F199");
}

}  // namespace
}  // namespace tevrak
