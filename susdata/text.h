#pragma once
// The texts that go into cells and tables: valid UTF-8 without control
// characters, whatever the data files, journals and file names hold.
#include <cstddef>
#include <string>
#include <string_view>

namespace susdata {

// The characters of a UTF-8 text, as a terminal's columns count them.
std::size_t characters(std::string_view utf8);

// Whether the bytes are UTF-8 (RFC 3629: no overlong forms, no surrogates).
bool isUtf8(std::string_view bytes);

// The text as a cell may hold it: UTF-8 kept, other bytes taken as code
// page 437 (names from the old PCs); control characters replaced by their
// pictures (ESC by U+241B "␛", TAB by U+2409 "␉"), C1 controls and the
// non-characters U+FFFE, U+FFFF, which XML refuses, by U+FFFD.
std::string cellText(std::string_view bytes);
// The same into `out`, reusing its storage.
void assignCellText(std::string& out, std::string_view bytes);

}  // namespace susdata
