#pragma once
// Fixed-width text fields of records and menus: left-aligned, filled with
// blanks, a longer value cut.
#include <string>
#include <string_view>

namespace tevrak {

inline std::string fixedField(std::string_view text, std::size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace tevrak
