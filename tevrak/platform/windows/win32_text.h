#pragma once
// Texts between the programs' code page and Windows' UTF-16, for the
// Windows sides of the platform layer.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tevrak::win32 {

// The code page's bytes as UTF-16, and back; nullopt when a character has
// no byte of the code page.
std::wstring wideOfCp437(std::string_view bytes);
std::optional<std::string> cp437OfWide(std::wstring_view text);
std::wstring wideOfUtf8(std::string_view text);
std::string utf8OfWide(std::wstring_view text);

// An absolute path in the form that takes names as they are ("\\?\C:\..."):
// no device name (PRN, COM1) and no length limit of the old API.
std::wstring longPath(const std::filesystem::path& path);

// Windows' own text for an error code ("Access is denied"), in the code
// page, without its closing full stop and line end.
std::string reasonText(unsigned long error);

// Starts `commandLine` without a window of its own, its standard input,
// output and error the inheritable handles given (nullptr: NUL). The
// process's handle, or nullptr with the reason in `error`.
void* startProcess(std::wstring commandLine, void* in, void* out, void* err, unsigned long& error);

}  // namespace tevrak::win32
