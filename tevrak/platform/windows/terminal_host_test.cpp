// The Windows console's keys and colours, as ReadConsoleInputW gives them
// and WriteConsoleOutputW takes them.
#include <windows.h>

#include <gtest/gtest.h>

#include "tevrak/platform/windows/console_keys.h"

namespace tevrak {
namespace {

// Checks the two conversions between the console's records and the PC's keys and colours, with
// plain values and no console opened. decodeConsoleKey looks up the virtual key first and turns to
// the character only when that finds nothing; consoleAttribute packs a cell's two colours into one
// number.
TEST(ConsoleKeys, VirtualKeysAndCharactersAreThePcsKeys) {
    struct Case {
        const char* what;
        ConsoleKey key;
        std::optional<Key> expected;
    };
    // Enter is settled by its virtual key, so its character is not consulted. Ctrl-C is not in
    // that table and passes as character 3. Characters from 128 up need a code page 437 byte: o
    // umlaut gives 94, the euro sign has none and gives no key.
    const Case cases[] = {
        {"Up", {VK_UP, 0}, keys::up},
        {"Down", {VK_DOWN, 0}, keys::down},
        {"Left", {VK_LEFT, 0}, keys::left},
        {"Right", {VK_RIGHT, 0}, keys::right},
        {"Home", {VK_HOME, 0}, keys::home},
        {"End", {VK_END, 0}, keys::end},
        {"Insert", {VK_INSERT, 0}, keys::insert},
        {"Delete", {VK_DELETE, 0}, keys::del},
        {"Page Up", {VK_PRIOR, 0}, keys::extended(73)},
        {"Page Down", {VK_NEXT, 0}, keys::extended(81)},
        {"F1", {VK_F1, 0}, keys::extended(59)},
        {"F2 stands in for Insert", {VK_F2, 0}, keys::insert},
        {"F10", {VK_F10, 0}, keys::extended(68)},
        {"Enter", {VK_RETURN, u'\r'}, keys::enter},
        {"Backspace", {VK_BACK, u'\b'}, keys::backspace},
        {"Escape", {VK_ESCAPE, 0x1b}, keys::escape},
        {"a letter", {'K', u'K'}, Key("K")},
        {"a digit", {'7', u'7'}, Key("7")},
        {"Ctrl-C", {'C', 3, true}, Key("\x03")},
        {"o umlaut", {0xC0, u'ö'}, Key("\x94")},
        {"a box corner", {0, u'╔'}, Key("\xc9")},
        {"Shift alone", {VK_SHIFT, 0}, std::nullopt},
        {"a character outside the code page", {0, u'€'}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeConsoleKey(c.key), c.expected) << c.what;
}

// The console's attribute bits are the PC's colour numbers: blue 1, green
// 2, red 4, bright 8, the background above them. Blinking is not shown.
TEST(ConsoleColours, TheSixteenColoursKeepTheirNumbers) {
    EXPECT_EQ(consoleAttribute({' ', 7, 0}), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
    // 14 | (1 << 4) is 30: yellow in the low four bits, blue above.
    EXPECT_EQ(consoleAttribute({' ', 14, 1}), FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
    EXPECT_EQ(consoleAttribute({' ', 4, 15}),
              FOREGROUND_RED | BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE | BACKGROUND_INTENSITY);
    // 23 & 15 is 7; unmasked, the 16 would fall on the background's blue bit.
    EXPECT_EQ(consoleAttribute({' ', 16 + 7, 0}), consoleAttribute({' ', 7, 0}));
}

}  // namespace
}  // namespace tevrak
