/*
 * Converts between code page 437 bytes, Unicode and the C library's current encoding. Two tables
 * hold the characters: upperHalf for bytes 128 to 255, searched in reverse by cp437Of(), and
 * controlGlyphs for the pictures that only the screen shows. Cp437Encoding works these out once
 * per byte for a locale, so that turning text into output is a table lookup. ofLocale() starts
 * from the ASCII tables and replaces what the locale can show, so it has to be called after the
 * locale is set.
 */
#include "tevrak/platform/cp437.h"

#include <climits>
#include <cstdint>
#include <cwchar>
#include <unordered_map>

namespace tevrak {
namespace {

// Code points of the bytes 128 to 255.
constexpr std::uint16_t upperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// What the screen showed for the control bytes 0 to 31; 127 is a house.
constexpr std::uint16_t controlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t houseGlyph = 0x2302;

// Writes at most three bytes, enough up to U+FFFF, and the tables here hold 16-bit values. U+00F6
// becomes C3 B6, and U+2500 becomes E2 94 80.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

#ifdef _WIN32
// Windows' C library has no wcwidth; the code page's characters all take one column.
int wcwidth(wchar_t c) { return c >= 32 ? 1 : -1; }
#endif

// The character in the C library's current encoding; empty when that has
// none for it or it would not take one column.
std::string inLocale(char32_t c) {
    auto wc = static_cast<wchar_t>(c);
    if (wcwidth(wc) != 1) return {};
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    // The fresh state makes each conversion independent of earlier ones. wcrtomb() returns -1 as a
    // size_t for a character the encoding lacks.
    std::size_t n = std::wcrtomb(buffer, wc, &state);
    if (n == static_cast<std::size_t>(-1) || n == 0) return {};
    return std::string(buffer, n);
}

}  // namespace

char32_t unicodeOfCp437(unsigned char byte) { return byte < 128 ? byte : upperHalf[byte - 128]; }

std::optional<char> cp437Of(char32_t character) {
    static const std::unordered_map<char32_t, char> bytes = [] {
        std::unordered_map<char32_t, char> m;
        // Byte 0x94 is 148, so entry 20, U+00F6, maps back to it. The map is built once, at the
        // first call.
        for (int b = 128; b < 256; ++b) m.emplace(upperHalf[b - 128], static_cast<char>(b));
        return m;
    }();
    // ASCII and the control codes are their own bytes; the map holds only the upper half.
    if (character < 128) return static_cast<char>(character);
    if (auto it = bytes.find(character); it != bytes.end()) return it->second;
    return std::nullopt;
}

char32_t screenGlyphOfCp437(unsigned char byte) {
    if (byte < 32) return controlGlyphs[byte];
    if (byte == 127) return houseGlyph;
    return unicodeOfCp437(byte);
}

std::string utf8FromCp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Control bytes stay control characters here, because the conversion uses unicodeOfCp437() and
    // not the screen's pictures.
    for (char ch : text) appendUtf8(out, unicodeOfCp437(static_cast<unsigned char>(ch)));
    return out;
}

std::string upperCase(std::string_view text) {
    std::string out(text);
    // A char argument picks the single-character overload, so this is no recursion.
    for (char& c : out) c = upperCase(c);
    return out;
}

const Cp437Encoding& Cp437Encoding::ascii() {
    static const Cp437Encoding plain = [] {
        Cp437Encoding e;
        for (int b = 0; b < 256; ++b) {
            // 127 counts as unprintable, like the control bytes, and is shown as '?'.
            char c = b >= 32 && b < 127 ? static_cast<char>(b) : '?';
            e.wide_[b] = static_cast<wchar_t>(static_cast<unsigned char>(c));
            e.screen_[b] = std::string(1, c);
        }
        for (int b = 128; b < 256; ++b) e.upper_[b - 128] = std::string(1, static_cast<char>(b));
        return e;
    }();
    return plain;
}

Cp437Encoding Cp437Encoding::ofLocale() {
    Cp437Encoding e = ascii();  // a copy
    // One upper-half character that the locale can show in one column is enough to leave ASCII
    // mode.
    for (int b = 128; b < 256; ++b)
        if (!inLocale(unicodeOfCp437(static_cast<unsigned char>(b))).empty()) e.ascii_ = false;
    if (e.ascii_) return e;
    for (int b = 0; b < 256; ++b) {
        // Printable ASCII keeps the entries copied from ascii().
        if (b >= 32 && b < 127) continue;
        char32_t glyph = screenGlyphOfCp437(static_cast<unsigned char>(b));
        if (std::string text = inLocale(glyph); !text.empty()) {
            e.wide_[b] = static_cast<wchar_t>(glyph);
            e.screen_[b] = std::move(text);
        }
        // Only the upper half has printer text of its own: byte 13 is a note on the screen but
        // still a carriage return for the printer.
        if (b >= 128) {
            std::string text = inLocale(unicodeOfCp437(static_cast<unsigned char>(b)));
            e.upper_[b - 128] = text.empty() ? "?" : text;
        }
    }
    return e;
}

std::string Cp437Encoding::screenText(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    // The cast matters where char is signed: byte 0x94 would otherwise index with -108. One byte
    // may yield several, so the reserved size is only a start.
    for (char c : bytes) out += screen_[static_cast<unsigned char>(c)];
    return out;
}

std::string Cp437Encoding::printerText(std::string_view bytes) const {
    // In ASCII mode upper-half bytes go out unconverted, although the screen shows them as '?'.
    if (ascii_) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto u = static_cast<unsigned char>(c);
        if (u < 128)
            out += c;
        else
            out += upper_[u - 128];
    }
    return out;
}

}  // namespace tevrak
