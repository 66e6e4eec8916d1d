#pragma once
// Code page 437, the character set of the old PCs: every text the programs
// keep (the screen model, keys, records, printed lines) is one byte of it
// per character. The terminal and the printer speak the locale's encoding;
// the conversion happens here, at the devices, and nowhere else.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tevrak {

// The character that a byte of the code page stands for: ASCII for 0..127,
// the upper half's letters, symbols and box drawing for 128..255.
char32_t unicodeOfCp437(unsigned char byte);
// The byte that stands for a character: ASCII as it is, the upper half's
// characters; nullopt for any other character (the euro sign, CJK, emoji).
// The glyphs the screen showed for the control bytes are not among them:
// typed, they are no control key.
std::optional<char> cp437Of(char32_t character);
// What the old screen showed for a byte: the upper half's character, a
// small picture for the control bytes 1..31 and 127 (a face for 1, a note
// for 13), a blank for 0.
char32_t screenGlyphOfCp437(unsigned char byte);

// The UTF-8 text of a code page text (ASCII stays as it is).
std::string utf8FromCp437(std::string_view text);

// Upper case as the old runtime made it: the letters a to z only, whatever
// the locale says of the other bytes.
constexpr char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upperCase(std::string_view text);
constexpr bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isLetterOrDigit(char c) { return isLetter(c) || (c >= '0' && c <= '9'); }

// The code page in one multibyte encoding of the C library (the locale's
// LC_CTYPE: UTF-8 in practice). A character the encoding cannot hold, or
// that would not take exactly one column, is shown as '?'.
class Cp437Encoding {
public:
    // The encoding of LC_CTYPE as it is set at the call.
    static Cp437Encoding ofLocale();
    // Plain ASCII, as in the C and POSIX locales.
    static const Cp437Encoding& ascii();

    // True when the encoding holds none of the upper half: ASCII.
    bool isAscii() const { return ascii_; }

    // A screen cell's byte as a wide character for curses, and as text:
    // printable ASCII as it is, the rest as screenGlyphOfCp437 where the
    // encoding holds it, else '?'.
    wchar_t screenCharacter(char byte) const { return wide_[static_cast<unsigned char>(byte)]; }
    const std::string& screenText(char byte) const { return screen_[static_cast<unsigned char>(byte)]; }
    std::string screenText(std::string_view bytes) const;
    // A line for the printer: the upper half in the encoding ('?' where it
    // has none), ASCII and the control bytes (the form feed) as they are.
    // An ASCII encoding passes every byte unchanged, as the old printers
    // took the code page.
    std::string printerText(std::string_view bytes) const;

private:
    Cp437Encoding() = default;
    bool ascii_ = true;
    std::array<wchar_t, 256> wide_{};
    std::array<std::string, 256> screen_{};  // the screen text of each byte
    std::array<std::string, 128> upper_{};   // the printer text of bytes 128..255
};

}  // namespace tevrak
