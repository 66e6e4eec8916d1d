#pragma once
// Fixed-width text fields of records and menus: left-aligned, filled with
// blanks, a longer value cut.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tevrak {

inline std::string fixedField(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

// A text as lines of at most `width` characters, broken at blanks (which
// are dropped at the break). A word longer than a line, a host path most
// often, fills the line and goes on after one of its separators (/ or \),
// or is cut at the width.
inline std::vector<std::string> linesOfWords(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    while (text.size() > width) {
        std::size_t cut = text.find_last_of(' ', width);
        std::size_t next = cut;
        const std::size_t word = cut == std::string_view::npos ? 0 : cut + 1;
        const std::size_t wordEnd = std::min(text.find(' ', word), text.size());
        if (cut == std::string_view::npos || cut == 0 || wordEnd - word > width) {
            const std::size_t separator = text.find_last_of("/\\", width - 1);
            if (separator != std::string_view::npos && separator > word) {
                cut = next = separator + 1;
            } else if (cut == std::string_view::npos || cut == 0) {
                cut = next = width;
            }
        }
        while (cut > 0 && text[cut - 1] == ' ') --cut;
        lines.emplace_back(text.substr(0, cut));
        while (next < text.size() && text[next] == ' ') ++next;
        text.remove_prefix(next);
    }
    if (!text.empty() || lines.empty()) lines.emplace_back(text);
    return lines;
}

}  // namespace tevrak
