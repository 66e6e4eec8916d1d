/*
 * Checks selectFromMenu by queueing keys, running it on a test screen, and comparing the returned
 * item with the colours and text left behind. The bar is recognised by its colours in column 10,
 * the first column of the band. The returned item and the bar are checked separately because a
 * digit chooses without moving the bar. Each call needs keys that end in Enter or a valid digit,
 * since nothing else makes the menu return.
 */
#include "tevrak/console/menu.h"

#include <gtest/gtest.h>

#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

// The texts are padded to the same 44 characters, which the width checks below depend on.
const std::vector<std::string> mainItems = {
    " on line measurement of susceptibility      ", " off line measurement of susceptibility     ",
    " manual inputting mass and volume data      ", " calculation of bulk or mass susceptibility ",
    " print calculated data on line printer      ", " viewing the disk file                      ",
    " end of work                                ",
};

class MenuTest : public ::testing::Test {
protected:
    TestDevices t;
    int run(const std::vector<std::string>& items, int top, int def) {
        // The count passed is the number of items, so tests that use this helper cannot ask for
        // more items than there are.
        return selectFromMenu(t.devices, "MAIN MENU", items, static_cast<int>(items.size()), top, def);
    }
    // Row of item k when the title stands on `top`.
    static int itemRow(int top, int k) { return top + k + 2; }
    // The bar is light grey on black, the band black on light cyan. Looking at column 10 alone is
    // enough to tell them apart.
    bool barOn(int row) const { return t.screen.cell(row, 10).fg == 7 && t.screen.cell(row, 10).bg == 0; }
};

TEST_F(MenuTest, DrawsTitleBandAndBar) {
    // White differs from the light grey that the menu leaves behind, so the title's colour shows
    // that it was drawn before the menu set its own.
    t.screen.color(15, 0);
    t.keyboard.press(keys::enter);
    EXPECT_EQ(run(mainItems, 12, 1), 1);

    EXPECT_EQ(t.screen.text(12, 10, 9), "MAIN MENU");
    EXPECT_EQ(t.screen.cell(12, 10).fg, 15);  // the colours in force on entry
    EXPECT_EQ(t.screen.rowText(13), std::string(80, ' '));
    // 44-character items make a band of 49 columns, blank lines included.
    for (int row = 14; row <= 22; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(t.screen.cell(row, 9).ch, ' ');
        EXPECT_EQ(t.screen.cell(row, 59).bg, 0) << "band wider than 49";
        if (row != itemRow(12, 1)) {
            EXPECT_EQ(t.screen.cell(row, 10).bg, 11);
            EXPECT_EQ(t.screen.cell(row, 58).bg, 11);
            EXPECT_EQ(t.screen.cell(row, 10).fg, 0);
        }
    }
    EXPECT_EQ(t.screen.text(14, 10, 49), std::string(49, ' '));
    // The number takes five columns and " end of work" twelve, so 32 blanks are left of the 49.
    EXPECT_EQ(t.screen.text(21, 10, 49), " (7)  end of work" + std::string(32, ' '));
    EXPECT_TRUE(barOn(15));
    EXPECT_EQ(t.screen.text(15, 10, 49), " (1) " + mainItems[0]);
    EXPECT_EQ(t.screen.foreground(), 7);
    EXPECT_EQ(t.screen.background(), 0);
    // The cursor ends just after the bar: the band covers columns 10 to 58, and item 1 is on row
    // 15.
    EXPECT_EQ(t.screen.row(), 15);
    EXPECT_EQ(t.screen.column(), 59);
}

// The expected item and the bar's item are separate fields because they differ when a digit is
// pressed.
struct KeyCase {
    const char* name;
    std::vector<Key> keys;
    int defaultItem;
    int expected;
    int barRowAfter;  // item whose line holds the bar on return
};

class MenuKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MenuKeys, ChoosesAsTheKeysSay) {
    const KeyCase& c = GetParam();
    TestDevices t;
    for (const auto& k : c.keys) t.keyboard.press(k);
    int got = selectFromMenu(t.devices, "T", mainItems, 7, 12, c.defaultItem);
    EXPECT_EQ(got, c.expected);
    for (int k = 1; k <= 7; ++k) {
        // Item k is on row 12 + k + 2 for a title on row 12. Checking the seven rows also catches
        // a bar left behind on an item it has moved away from.
        bool bar = t.screen.cell(k + 14, 10).bg == 0;
        EXPECT_EQ(bar, k == c.barRowAfter) << "item " << k;
    }
    // Keys left over would mean that the menu returned too early, for example on a key it should
    // have skipped.
    EXPECT_TRUE(t.keyboard.empty());
}

// The bar stops at both ends: eight steps down from item 1 still end on 7. In digitAtOnce the bar
// has moved to item 2 when the 5 returns item 5 without Enter. The digits 0, 8 and 9 are outside 1
// to 7 and are skipped like the letter.
INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeys,
    ::testing::Values(KeyCase{"enter", {keys::enter}, 1, 1, 1}, KeyCase{"default2", {keys::enter}, 2, 2, 2},
                      KeyCase{"downdown", {keys::down, keys::down, keys::enter}, 1, 3, 3},
                      KeyCase{"upOnFirst", {keys::up, keys::up, keys::enter}, 1, 1, 1},
                      KeyCase{"downStopsAtLast",
                              {keys::down, keys::down, keys::down, keys::down, keys::down, keys::down, keys::down,
                               keys::down, keys::enter},
                              1, 7, 7},
                      KeyCase{"downThenUp", {keys::down, keys::down, keys::up, keys::enter}, 1, 2, 2},
                      KeyCase{"digitAtOnce", {keys::down, Key("5")}, 1, 5, 2},
                      KeyCase{"ignored",
                              {keys::escape, keys::left, keys::right, keys::home, keys::end, keys::insert, Key("a"),
                               Key("0"), Key("8"), Key("9"), keys::enter},
                              1, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, DigitAboveCountIgnored) {
    std::vector<std::string> three = {" append", " overwrite", " close the file"};
    // 4 would be valid in a longer menu; with a count of 3 it is skipped, and the 3 after it makes
    // the choice.
    t.keyboard.press(Key("4"));
    t.keyboard.press(Key("3"));
    EXPECT_EQ(selectFromMenu(t.devices, "This file contains data of some specimens", three, 3, 16, 1), 3);
    // The bar did not move for the digit.
    EXPECT_TRUE(barOn(itemRow(16, 1)));
}

TEST_F(MenuTest, OneItemMenu) {
    std::vector<std::string> one = {" only"};
    t.keyboard.press(keys::down);
    t.keyboard.press(keys::up);
    t.keyboard.press(Key("2"));
    t.keyboard.press(keys::enter);
    // The single item is the first and the last at once, so neither arrow can move the bar, and
    // Enter still returns 1.
    EXPECT_EQ(selectFromMenu(t.devices, "ONE", one, 1, 5, 1), 1);
    EXPECT_TRUE(barOn(itemRow(5, 1)));
}

TEST_F(MenuTest, BlankLinesNeverWiderThan59) {
    std::vector<std::string> wide = {std::string(70, 'x'), "short"};
    t.keyboard.press(keys::enter);
    run(wide, 3, 1);
    // Rows 5 and 8 are the blank band lines above and below the two items. Their 59 columns end at
    // column 68, so column 69 must keep the black background.
    EXPECT_EQ(t.screen.cell(5, 10 + 58).bg, 11);
    EXPECT_EQ(t.screen.cell(5, 10 + 59).bg, 0);
    EXPECT_EQ(t.screen.cell(8, 10 + 58).bg, 11);
    EXPECT_EQ(t.screen.cell(8, 10 + 59).bg, 0);
    // The item line itself is written whole: the band is ragged.
    EXPECT_EQ(t.screen.cell(6, 10 + 74).ch, 'x');
}

// A menu of n items takes n + 4 rows: the title, an empty row, and the band with a blank line at
// each end. Five items from row 1 therefore end on row 9, just above the second title on row 10.
// Three items from row 17 end on row 23. The earlier titles remain because the menu does not clear
// the screen.
TEST_F(MenuTest, StackedMenusDoNotOverlap) {
    std::vector<std::string> five(5, std::string(47, ' ')), two(2, std::string(39, ' ')), three(3, std::string(39, ' '));
    t.keyboard.press(keys::enter);
    selectFromMenu(t.devices, "ON LINE MEASUREMENT", five, 5, 1, 1);
    t.keyboard.press(keys::enter);
    selectFromMenu(t.devices, "INSTRUMENT IS CONNECTED TO", two, 2, 10, 1);
    t.keyboard.press(keys::enter);
    EXPECT_EQ(selectFromMenu(t.devices, "CORRECTION FOR SUSCEPTIBILITY OF VESSEL", three, 3, 17, 2), 2);
    EXPECT_EQ(t.screen.text(1, 10, 19), "ON LINE MEASUREMENT");
    EXPECT_EQ(t.screen.text(10, 10, 26), "INSTRUMENT IS CONNECTED TO");
    EXPECT_EQ(t.screen.text(17, 10, 39), "CORRECTION FOR SUSCEPTIBILITY OF VESSEL");
    EXPECT_EQ(t.screen.cell(9, 10).bg, 11);   // last band line of the first menu
    EXPECT_EQ(t.screen.cell(23, 10).bg, 11);  // last band line of the third
    EXPECT_EQ(t.screen.rowText(24), std::string(80, ' '));
}

}  // namespace
}  // namespace tevrak
