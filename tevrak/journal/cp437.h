#pragma once
// Names typed on the old PCs: bytes above 127 are code page 437.
#include <string>
#include <string_view>

namespace tevrak::journal {

// The UTF-8 text of a code page 437 text (ASCII stays as it is).
std::string utf8FromCp437(std::string_view text);

}  // namespace tevrak::journal
