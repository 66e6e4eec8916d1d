#pragma once
// Fixed-width text fields of records and menus: left-aligned, filled with
// blanks, a longer value cut.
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
// are dropped at the break); a word longer than a line is cut.
inline std::vector<std::string> linesOfWords(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    while (text.size() > width) {
        std::size_t cut = text.find_last_of(' ', width);
        std::size_t next = cut;
        if (cut == std::string_view::npos || cut == 0) {
            cut = next = width;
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
