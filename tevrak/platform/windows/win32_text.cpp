/*
 * Converts text between code page 437, UTF-8 and UTF-16, and wraps Windows calls for paths, error
 * texts and child processes. Code page text is converted one character at a time through the
 * lookups of cp437.h, while UTF-8 goes through Windows' own converter. The functions keep no
 * shared state and can be called in any order.
 */
#include <windows.h>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/windows/win32_text.h"

namespace tevrak::win32 {

std::wstring wideOfCp437(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    // Where char is signed, a byte from 0x80 up would be negative without the cast: 0xE1 would
    // arrive as -31.
    for (char c : bytes) out += static_cast<wchar_t>(unicodeOfCp437(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::string> cp437OfWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        auto byte = cp437Of(static_cast<char32_t>(c));
        // One character without a byte rejects the whole text; reasonText puts '?' in its place
        // instead.
        if (!byte) return std::nullopt;
        out += *byte;
    }
    return out;
}

std::wstring wideOfUtf8(std::string_view text) {
    if (text.empty()) return {};
    // The first call only measures and the second fills. As the length is passed explicitly, n
    // counts no terminating null. Empty text returns earlier because Windows treats a length of 0
    // as an error.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8OfWide(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::wstring longPath(const std::filesystem::path& path) {
    // Not std::filesystem::absolute: GetFullPathNameW, which it calls, takes
    // "PRN.TXT" for the printer device "\\.\PRN".
    std::error_code ec;
    std::filesystem::path absolute = path;
    if (!path.is_absolute()) {
        std::filesystem::path here = std::filesystem::current_path(ec);
        if (!ec) absolute = here / path;
    }
    // Windows takes a "\\?\" path literally, so "." and "..", and forward slashes, must be
    // resolved here. Trailing backslashes go too, but three characters stay so that "C:\" remains
    // the root.
    std::wstring p = absolute.lexically_normal().wstring();
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    while (p.size() > 3 && p.back() == L'\\') p.pop_back();
    // This test must precede the next, since "\\?\" also begins with two backslashes.
    // "\\host\share" becomes "\\?\UNC\host\share", and "C:\data" becomes "\\?\C:\data".
    if (p.rfind(L"\\\\?\\", 0) == 0) return p;
    if (p.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + p.substr(2);
    return L"\\\\?\\" + p;
}

std::string reasonText(unsigned long error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER Windows stores a pointer to its own buffer in `text`, hence the cast
    // and the LocalFree. IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are
    // passed.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                             reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n ? std::wstring(text, n) : L"error " + std::to_wstring(error);
    if (text) LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
    std::string out;
    for (wchar_t c : w) {
        auto byte = cp437Of(static_cast<char32_t>(c));
        out += byte ? *byte : '?';
    }
    return out;
}

void* startProcess(std::wstring commandLine, void* in, void* out, void* err, unsigned long& error) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
    auto orNul = [nul](void* handle) { return handle && handle != INVALID_HANDLE_VALUE ? handle : nul; };
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = orNul(in);
    si.hStdOutput = orNul(out);
    si.hStdError = orNul(err);
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so it gets this function's own copy.
    // Inheritance must be TRUE for the child to receive the three handles.
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &si, &pi);
    // Read before CloseHandle, which could overwrite it; the value means something only when the
    // start failed.
    error = GetLastError();
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) return nullptr;
    // The thread handle is not needed; the process handle becomes the caller's to close.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

}  // namespace tevrak::win32
