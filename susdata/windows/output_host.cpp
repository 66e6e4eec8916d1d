// susdata's outputs on Windows: devices told by their handle's type, a
// console written in its own characters, the console's control events.
#include "susdata/output_host.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "tevrak/platform/end_held.h"
#include "tevrak/platform/windows/win32_text.h"

namespace susdata::host {

namespace {

HANDLE handleOf(const tevrak::host::File& file) { return reinterpret_cast<HANDLE>(file.native()); }

tevrak::Failure windowsFailure(const std::string& name, DWORD error) {
    return tevrak::Failure(name + ": " + tevrak::win32::reasonText(error));
}

// A console shows its own code page, not the UTF-8 of files: text for it
// goes out as UTF-16. A character cut at the end of a buffer waits for the
// rest of it.
void writeConsole(HANDLE h, std::string_view bytes, const std::string& name) {
    static std::string cut;
    std::string text = cut + std::string(bytes);
    std::size_t whole = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const unsigned char c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) != 0x80) {
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back) whole = text.size() - back;
            break;
        }
    }
    cut = text.substr(whole);
    std::wstring wide = tevrak::win32::wideOfUtf8(std::string_view(text).substr(0, whole));
    for (std::wstring_view rest = wide; !rest.empty();) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1 << 14));
        if (!WriteConsoleW(h, rest.data(), chunk, &n, nullptr) || n == 0) throw windowsFailure(name, GetLastError());
        rest.remove_prefix(n);
    }
}

}  // namespace

Target targetOf(const std::filesystem::path& path, const std::string&) {
    Target target;
    const DWORD attributes = GetFileAttributesW(tevrak::win32::longPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        target.kind = Target::Kind::folder;
        return target;
    }
    // A device (NUL, a port, a printer's share) is written into as it is:
    // opened by its own name, not as a long path, which takes none for one.
    HANDLE device = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device != INVALID_HANDLE_VALUE) {
        if (GetFileType(device) != FILE_TYPE_DISK) {
            target.kind = Target::Kind::direct;
            target.direct = tevrak::host::File(reinterpret_cast<std::intptr_t>(device));
            return target;
        }
        CloseHandle(device);
    }
    if (attributes != INVALID_FILE_ATTRIBUTES) target.kind = Target::Kind::file;
    return target;
}

tevrak::host::File standardOutput() {
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return tevrak::host::File();
    return tevrak::host::File(reinterpret_cast<std::intptr_t>(own));
}

void writeAll(const tevrak::host::File& file, std::string_view bytes, const std::string& name) {
    const HANDLE h = handleOf(file);
    if (DWORD mode = 0; GetConsoleMode(h, &mode)) {
        writeConsole(h, bytes, name);
        return;
    }
    while (!bytes.empty()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (!WriteFile(h, bytes.data(), chunk, &n, nullptr)) throw windowsFailure(name, GetLastError());
        bytes.remove_prefix(n);
    }
}

tevrak::Failure failure(const std::string& name) { return windowsFailure(name, GetLastError()); }

bool sameFile(const std::string& a, const std::string& b) {
    auto identity = [](const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileW(tevrak::win32::longPath(name).c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = GetFileInformationByHandle(h, &info);
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    return identity(a, ia) && identity(b, ib) && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// A console's width is not asked: COLUMNS, or 80.
int terminalColumns() { return 0; }

// The C runtime's streams (a workbook's temporary files) are limited
// apart from the system's handles.
void allowOpenFiles(std::size_t files) {
    const int wanted = static_cast<int>(std::min<std::size_t>(files + 64, 8192));
    if (_getmaxstdio() < wanted) _setmaxstdio(wanted);
}

namespace {

// The temporaries armed, as long paths, and the file open in each.
struct Pending {
    bool armed = false;
    std::wstring folder, file;
    const tevrak::host::File* open = nullptr;
};
Pending pending[temporarySlots];

// Called on a thread of its own. Every step on a temporary is held, so
// none is under way once endHeldSteps() returns, and none begins after.
BOOL WINAPI removePending(DWORD) {
    tevrak::endHeldSteps();
    for (Pending& p : pending)
        if (p.armed) {
            // Open without sharing, the file cannot go before it is closed.
            if (p.open && *p.open) CloseHandle(handleOf(*p.open));
            DeleteFileW(p.file.c_str());
            RemoveDirectoryW(p.folder.c_str());
        }
    return FALSE;  // the default handler ends the program
}

}  // namespace

void armTemporary(int slot, const tevrak::host::Folder& parent, const std::string& folderName,
                  const tevrak::host::Folder& folder, const std::string& fileName) {
    Pending& p = pending[slot];
    p.folder = tevrak::win32::longPath(parent.path(folderName));
    p.file = tevrak::win32::longPath(folder.path(fileName));
    p.open = nullptr;
    p.armed = true;
}

void holdTemporaryFile(int slot, const tevrak::host::File* file) { pending[slot].open = file; }

void disarmTemporary(int slot) { pending[slot].armed = false; }

void removeTemporariesWhenKilled() { SetConsoleCtrlHandler(removePending, TRUE); }

}  // namespace susdata::host
