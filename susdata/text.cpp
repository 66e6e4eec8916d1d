/*
 * Turns bytes of unknown encoding into text fit for a cell. assignCellText copies printable ASCII
 * straight through; other bytes that decode cannot read to the end are converted from code page
 * 437. The result is then walked code point by code point, through shown and back to bytes in
 * appendUtf8.
 */
#include "susdata/text.h"

#include <cstdint>

#include "tevrak/platform/cp437.h"

namespace susdata {

// Counts the bytes that are not continuation bytes (10xxxxxx), without checking that the text is
// valid.
std::size_t characters(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

namespace {

bool plainAscii(std::string_view bytes) {
    for (char c : bytes)
        if (c < 0x20 || c > 0x7E) return false;  // char is signed: bytes above 127 are negative
    return true;
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `i` and its length; length 0
// when none starts there.
std::uint32_t decode(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    length = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    std::size_t n;
    std::uint32_t c, min;
    // C0 and C1 could begin only overlong two-byte forms, and leads above F4 only values past
    // 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, c = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, c = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, c = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(i + k) & 0x3F);
    }
    // min catches the longer overlong forms: E0 80 80 has a permitted lead but gives 0, below
    // 0x800. ED A0 80 gives D800, a surrogate.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    length = n;
    return c;
}

std::uint32_t shown(std::uint32_t c) {
    if (c < 0x20) return 0x2400 + c;
    if (c == 0x7F) return 0x2421;
    if ((c >= 0x80 && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF) return 0xFFFD;
    return c;
}

}  // namespace

bool isUtf8(std::string_view bytes) {
    for (std::size_t i = 0, n = 0; i < bytes.size(); i += n) {
        decode(bytes, i, n);
        if (n == 0) return false;
    }
    return true;
}

void assignCellText(std::string& out, std::string_view bytes) {
    if (plainAscii(bytes)) {
        out.assign(bytes);
        return;
    }
    const std::string decoded = isUtf8(bytes) ? std::string(bytes) : tevrak::utf8FromCp437(bytes);
    out.clear();
    // A lower bound: a control character grows from one byte to three.
    out.reserve(decoded.size());
    // The step is the length decode reports, so decoded must be valid UTF-8: a length of 0 would
    // repeat the same position for ever.
    for (std::size_t i = 0, n = 0; i < decoded.size(); i += n) appendUtf8(out, shown(decode(decoded, i, n)));
}

std::string cellText(std::string_view bytes) {
    std::string out;
    assignCellText(out, bytes);
    return out;
}

}  // namespace susdata
