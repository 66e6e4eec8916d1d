// susdata's outputs on Windows: standard output and devices written into
// as they are, a file replaced whole (whole_file.h) by a fresh file beside it.
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "susdata/output.h"
#include "tevrak/platform/whole_file.h"
#include "tevrak/platform/windows/win32_text.h"

namespace susdata {
namespace {

// The handle still belongs to the descriptor: it is closed by _close on the descriptor and never
// by CloseHandle.
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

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

void writeAll(int fd, std::string_view bytes, const std::string& name) {
    HANDLE h = handleOf(fd);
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

namespace {

// The -1 makes a second call harmless, which the destructor relies on after commit() or
// temporaryPath() has closed the descriptor.
void closeIfOpen(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The host primitives' spelling (UTF-8) of the file's own name.
std::string hostNameOf(const std::filesystem::path& path) {
    return tevrak::win32::utf8OfWide(path.filename().wstring());
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path path, Sink* standardOutput)
    : path_(std::move(path)), name_(path_.string()), fileName_(path_.filename().string()), fileSink_(-1, name_) {
    if (name_ == "-") {
        name_ = "standard output";
        fileName_ = "output";
        direct_ = true;
        fileSink_ = FdSink(1, name_);
        sink_ = standardOutput ? standardOutput : &fileSink_;
        return;
    }
    const std::wstring target = tevrak::win32::longPath(path_);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw systemFailure(name_, EISDIR);
    // A device (NUL, a port, a printer's share) is written into as it is.
    HANDLE device = CreateFileW(path_.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (device != INVALID_HANDLE_VALUE) {
        if (GetFileType(device) != FILE_TYPE_DISK) {
            target_ = _open_osfhandle(reinterpret_cast<intptr_t>(device), 0);
            direct_ = true;
            fileSink_ = FdSink(target_, name_);
            sink_ = &fileSink_;
            return;
        }
        CloseHandle(device);
    }
    exists_ = attributes != INVALID_FILE_ATTRIBUTES;
    // Beside the old file, so that the move is within one volume.
    const auto folder = tevrak::host::Folder::open(folderOf(path_));
    if (!folder) throw windowsFailure(name_, ERROR_PATH_NOT_FOUND);
    tevrak::host::File fresh;
    if (tevrak::createFreshFile(*folder, "." + hostNameOf(path_) + ".", fresh, privateName_) != tevrak::host::Fault::none)
        throw windowsFailure(name_, GetLastError());
    temp_ = folder->path(privateName_);
    fd_ = _open_osfhandle(fresh.native(), 0);
    if (fd_ < 0) throw windowsFailure(name_, ERROR_TOO_MANY_OPEN_FILES);
    fresh.release();
    fileSink_ = FdSink(fd_, name_);
    sink_ = &fileSink_;
}

// The temporary file is open without sharing until it is complete, so a
// console's break cannot remove it: nothing to do.
void removeTemporariesWhenKilled() {}

void OutputFile::removeTemporary() {
    if (!temp_.empty()) DeleteFileW(tevrak::win32::longPath(temp_).c_str());
}

OutputFile::~OutputFile() {
    // The temporary file was opened without sharing, so it must be closed before it can be deleted
    // by name.
    closeIfOpen(fd_);
    if (!committed_) removeTemporary();
    closeIfOpen(target_);
}

// Only the workbook asks for it, and this build writes none.
const std::filesystem::path& OutputFile::temporaryPath() {
    // Closing the descriptor lets the caller open the file by name, which the unshared handle
    // would prevent. After this commit() finds fd_ below 0 and only moves the file, so nothing may
    // be written through sink() any more.
    byName_ = true;
    closeIfOpen(fd_);
    return temp_;
}

void OutputFile::commit() {
    if (direct_) {
        if (sink_ == &fileSink_) fileSink_.flush();
        committed_ = true;
        return;
    }
    const auto folder = tevrak::host::Folder::open(folderOf(path_));
    if (!folder) throw windowsFailure(name_, ERROR_PATH_NOT_FOUND);
    tevrak::host::File written;
    if (fd_ >= 0) {
        fileSink_.flush();
        // The handle, for the commit, outlives the descriptor made of it.
        HANDLE own = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), handleOf(fd_), GetCurrentProcess(), &own, 0, FALSE,
                             DUPLICATE_SAME_ACCESS))
            throw windowsFailure(name_, GetLastError());
        written = tevrak::host::File(reinterpret_cast<std::intptr_t>(own));
        closeIfOpen(fd_);
    } else {
        // Written by name and closed: opened again to be synced.
        written = tevrak::host::File(reinterpret_cast<std::intptr_t>(
            CreateFileW(tevrak::win32::longPath(temp_).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
        if (!written) throw windowsFailure(name_, GetLastError());
    }
    if (tevrak::commitWholeFile(std::move(written), *folder, privateName_, *folder, hostNameOf(path_), std::nullopt) !=
        tevrak::host::Fault::none)
        throw windowsFailure(name_, GetLastError());
    committed_ = true;
}

// Two names are one file when volume serial number and file index agree, so links and different
// spellings are seen through. A name that cannot be opened gives false, even when both names are
// equal. FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too.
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

}  // namespace susdata
