// susdata's outputs on Windows: standard output and devices written into
// as they are, a file replaced whole by a temporary file beside it that
// MoveFileExW puts in its place once it is complete and on the disk.
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "susdata/output.h"
#include "tevrak/platform/windows/win32_text.h"

namespace susdata {
namespace {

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

void closeIfOpen(int& fd) {
    if (fd >= 0) _close(fd);
    fd = -1;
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
    // Beside the old file, so that the move is within one volume; the dot
    // keeps it out of the programs' listings.
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : std::filesystem::path(".");
    for (int attempt = 0;; ++attempt) {
        temp_ = folder / ("." + fileName_ + "." + std::to_string(GetCurrentProcessId()) + "-" +
                          std::to_string(serial++) + ".tmp");
        HANDLE h = CreateFileW(tevrak::win32::longPath(temp_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS || attempt > 100) throw windowsFailure(name_, GetLastError());
    }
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
    closeIfOpen(fd_);
    if (!committed_) removeTemporary();
    closeIfOpen(target_);
}

// Only the workbook asks for it, and this build writes none.
const std::filesystem::path& OutputFile::temporaryPath() {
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
    if (fd_ >= 0) {
        fileSink_.flush();
        if (!FlushFileBuffers(handleOf(fd_))) throw windowsFailure(name_, GetLastError());
        closeIfOpen(fd_);
    }
    if (!MoveFileExW(tevrak::win32::longPath(temp_).c_str(), tevrak::win32::longPath(path_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw windowsFailure(name_, GetLastError());
    // The new file is no temporary one.
    SetFileAttributesW(tevrak::win32::longPath(path_).c_str(), FILE_ATTRIBUTE_NORMAL);
    committed_ = true;
}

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
