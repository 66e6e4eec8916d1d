/*
 * These tests pin down the code page's conversions: byte to character and back, upper case, and
 * the text sent to screen and printer. The first group needs no locale. The encoding tests set
 * LC_CTYPE first and then build the encoding from it, once as UTF-8 and once as ASCII; they are
 * compiled on POSIX hosts only.
 */
#include "tevrak/platform/cp437.h"

#include <cwchar>
#include <set>

#include <gtest/gtest.h>

#include "tevrak/testing/test_devices.h"

namespace tevrak {
namespace {

// The attribute is needed on Windows, where the tests that call this are left out. Byte 0 gives a
// string of length one, not an empty one.
[[maybe_unused]] std::string byteText(int b) { return std::string(1, static_cast<char>(b)); }

TEST(Cp437, EveryByteHasOneCharacterThatMapsBack) {
    // An insertion that finds its character already present fails the test, so the 256 bytes must
    // have 256 different characters; otherwise mapping back would be ambiguous.
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char32_t c = unicodeOfCp437(static_cast<unsigned char>(b));
        if (b < 128) {
            EXPECT_EQ(c, static_cast<char32_t>(b));
        } else {
            // The bound itself is allowed: byte 255 is the no-break space, U+00A0.
            EXPECT_GE(c, 0xA0u) << "byte " << b << " is no control character and no ASCII";
        }
        EXPECT_TRUE(seen.insert(c).second) << "byte " << b << " shares its character";
        EXPECT_EQ(cp437Of(c), static_cast<char>(b)) << "byte " << b;
    }
}

TEST(Cp437, KnownCharactersAndOnesItDoesNotHold) {
    struct Case {
        char32_t character;
        std::optional<char> byte;
    };
    const Case cases[] = {
        {U'ö', '\x94'}, {U'Ö', '\x99'}, {U'ü', '\x81'}, {U'ß', '\xe1'}, {U'é', '\x82'}, {U'µ', '\xe6'},
        {U'─', '\xc4'}, {U'╬', '\xce'}, {U'₧', '\x9e'}, {U'°', '\xf8'}, {U'\u00a0', '\xff'}, {U'K', 'K'},
        // Not in the code page: the euro sign, the Latin-1 letters it lacks,
        // CJK, an emoji, a C1 control, the replacement character.
        {U'€', std::nullopt}, {U'õ', std::nullopt}, {U'中', std::nullopt}, {U'\U0001F600', std::nullopt},
        {U'\u0085', std::nullopt}, {U'\ufffd', std::nullopt},
        // The screen's pictures of control bytes are no control keys when typed.
        {U'☺', std::nullopt}, {U'♪', std::nullopt}, {U'←', std::nullopt}, {U'⌂', std::nullopt},
    };
    // The unary plus turns the character into a plain integer, so that the message shows its
    // hexadecimal number.
    for (const auto& c : cases) EXPECT_EQ(cp437Of(c.character), c.byte) << "U+" << std::hex << +c.character;
    EXPECT_EQ(utf8FromCp437("K\x94-3 \xc4\xe1"), "Kö-3 ─ß");
    EXPECT_EQ(utf8FromCp437("plain\t\x01"), "plain\t\x01");
}

TEST(Cp437, UpperCaseOnlyChangesAToZ) {
    for (int b = 0; b < 256; ++b) {
        // The range is tested on the int, so bytes from 128 up cannot turn negative here: 97 gives
        // 65, while 148 stays 148.
        char expected = b >= 'a' && b <= 'z' ? static_cast<char>(b - 32) : static_cast<char>(b);
        EXPECT_EQ(upperCase(static_cast<char>(b)), expected) << "byte " << b;
    }
    EXPECT_EQ(upperCase("rock\x94.sus"), "ROCK\x94.SUS");
}

#ifndef _WIN32
// The terminal's and the printer's encodings are the locale's on POSIX
// hosts; Windows' console takes UTF-16 and its printer files UTF-8.
TEST(Cp437Encoding, ScreenAndPrinterTextInUtf8) {
    CharacterTypeFor utf8("C.UTF-8");
    if (!utf8.ok()) GTEST_SKIP() << "no locale C.UTF-8";
    Cp437Encoding e = Cp437Encoding::ofLocale();
    EXPECT_FALSE(e.isAscii());
    for (int b = 0; b < 256; ++b) {
        // Bytes 32 to 126 show as themselves; the control bytes, 127 and the upper half show as
        // their glyphs.
        char32_t shown = b >= 32 && b < 127 ? static_cast<char32_t>(b) : screenGlyphOfCp437(static_cast<unsigned char>(b));
        EXPECT_EQ(e.screenCharacter(static_cast<char>(b)), static_cast<wchar_t>(shown)) << "byte " << b;
        // Control bytes and 127 are left out because utf8FromCp437() keeps them as they are, while
        // the screen shows pictures for them.
        if (b >= 32 && b != 127) {
            EXPECT_EQ(e.screenText(static_cast<char>(b)), utf8FromCp437(byteText(b))) << "byte " << b;
        }
        // Every character takes one column, so that the columns stay.
        EXPECT_EQ(wcwidth(e.screenCharacter(static_cast<char>(b))), 1) << "byte " << b;
    }
    struct Case {
        std::string bytes;
        std::string screen;
        std::string printer;
    };
    // The third case gives its length, 7, because the zero byte inside would otherwise end the
    // string early. It also shows the difference between the devices: the screen gets pictures,
    // the printer the raw control bytes.
    const Case cases[] = {
        {"K\x94-3", "Kö-3", "Kö-3"},
        {"\xc9\xcd\xbb\xfe", "╔═╗■", "╔═╗■"},
        {std::string("a\x01\x0d\x1b\x7f\x00z", 7), "a☺♪←⌂ z", std::string("a\x01\x0d\x1b\x7f\x00z", 7)},
        {"\f", "♀", "\f"},
        {"plain ASCII 1.5", "plain ASCII 1.5", "plain ASCII 1.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(e.screenText(c.bytes), c.screen) << c.screen;
        EXPECT_EQ(e.printerText(c.bytes), c.printer) << c.screen;
    }
}

TEST(Cp437Encoding, AsciiLocaleShowsQuestionMarksAndPrintsTheBytes) {
    CharacterTypeFor c("C");
    ASSERT_TRUE(c.ok());
    const Cp437Encoding fromLocale = Cp437Encoding::ofLocale();
    // The fixed ASCII encoding and the one made from the "C" locale must behave alike.
    for (const Cp437Encoding* e : {&Cp437Encoding::ascii(), &fromLocale}) {
        EXPECT_TRUE(e->isAscii());
        for (int b = 0; b < 256; ++b) {
            // Only 32 to 126 survive on the screen; even byte 0, a blank in UTF-8, becomes '?'.
            char shown = b >= 32 && b < 127 ? static_cast<char>(b) : '?';
            EXPECT_EQ(e->screenCharacter(static_cast<char>(b)), static_cast<wchar_t>(shown)) << "byte " << b;
            EXPECT_EQ(e->screenText(static_cast<char>(b)), byteText(shown)) << "byte " << b;
            EXPECT_EQ(e->printerText(byteText(b)), byteText(b)) << "byte " << b;
        }
    }
}
#endif

}  // namespace
}  // namespace tevrak
