// The journal's appends on Windows: a handle opened for appending only
// (FILE_APPEND_DATA), so that each line's one WriteFile lands whole at the
// end even when two programs write one journal.
#include "tevrak/journal/append_host.h"

#include <windows.h>

#include <algorithm>

#include "tevrak/platform/windows/win32_text.h"

namespace tevrak::journal::host {

namespace {

HANDLE handleOf(const AppendFile& file) { return reinterpret_cast<HANDLE>(file.handle()); }

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isReparsePoint(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

Refusal refusalOf(DWORD error) {
    return {error == ERROR_PATH_NOT_FOUND ? Refusal::Kind::missing : Refusal::Kind::other, win32::reasonText(error)};
}

std::wstring finalPath(HANDLE h) {
    std::wstring path(1024, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= path.size()) return {};
    path.resize(n);
    return path;
}

// The folder's final path, "" when the host cannot say it.
std::wstring finalFolderPath(const std::wstring& folder) {
    HANDLE h = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring p = finalPath(h);
    CloseHandle(h);
    return p;
}

std::wstring beneath(const std::filesystem::path& base, const std::filesystem::path& relative) {
    std::wstring path = win32::longPath(base);
    for (const std::filesystem::path& part : relative)
        if (!part.empty() && part != ".") path += L"\\" + part.wstring();
    return path;
}

// Whether the file `h` lies in the folder `base` once every link is followed.
bool within(HANDLE h, const std::filesystem::path& base) {
    const std::wstring baseFinal = finalFolderPath(win32::longPath(base));
    const std::wstring fileFinal = finalPath(h);
    return baseFinal.empty() || fileFinal.empty() ||
           CompareStringOrdinal(fileFinal.data(), static_cast<int>(std::min(fileFinal.size(), baseFinal.size())),
                                baseFinal.data(), static_cast<int>(baseFinal.size()), TRUE) == CSTR_EQUAL;
}

// Each component of `relative` beneath `base` is a folder (made when
// missing, with `make`), and none of them a reparse point.
std::optional<Refusal> foldersBeneath(const std::filesystem::path& base, const std::filesystem::path& relative, bool make) {
    std::wstring here = win32::longPath(base);
    for (const std::filesystem::path& part : relative) {
        if (part.empty() || part == ".") continue;
        here += L"\\" + part.wstring();
        if (make && !CreateDirectoryW(here.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return refusalOf(GetLastError());
        const DWORD a = GetFileAttributesW(here.c_str());
        if (a == INVALID_FILE_ATTRIBUTES)
            return refusalOf(GetLastError() == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : GetLastError());
        if (isReparsePoint(a) || !(a & FILE_ATTRIBUTE_DIRECTORY)) return Refusal{Refusal::Kind::linkOut, {}};
    }
    return std::nullopt;
}

}  // namespace

void AppendFile::reset() {
    if (handle_ != none) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = none;
}

// No reparse point on the way, and only a file on the disk. The folders on
// the way are looked at first: the open makes the file, and must not make
// it at the end of a link.
AppendFile openAppend(const std::filesystem::path& base, const std::filesystem::path& relative, Refusal& refusal) {
    if (const auto folders = foldersBeneath(base, relative.parent_path(), false)) {
        refusal = *folders;
        return {};
    }
    // INVALID_HANDLE_VALUE is AppendFile::none.
    AppendFile file(reinterpret_cast<std::intptr_t>(
        CreateFileW(beneath(base, relative).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    shareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr)));
    if (!file) {
        refusal = refusalOf(GetLastError());
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(file), &info)) {
        refusal = refusalOf(GetLastError());
        return {};
    }
    if (isReparsePoint(info.dwFileAttributes) || !within(handleOf(file), base)) {
        refusal = {Refusal::Kind::linkOut, {}};
        return {};
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(handleOf(file)) != FILE_TYPE_DISK) {
        refusal = {Refusal::Kind::notAFile, {}};
        return {};
    }
    return file;
}

std::optional<Refusal> makeFoldersBeneath(const std::filesystem::path& base, const std::filesystem::path& relative) {
    return foldersBeneath(base, relative, true);
}

// Two handles appending at once (two programs on one day file) must not
// both write at the same end: wine's append is a seek and a write. Each
// append holds a lock on a byte far beyond any journal's end, which no
// read or write touches, so only the appends wait for each other.
std::size_t writeOnce(const AppendFile& file, std::string_view bytes, std::string& reason) {
    OVERLAPPED turn{};
    turn.OffsetHigh = 0x7fffffff;
    const bool locked = LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
    DWORD written = 0;
    if (!WriteFile(handleOf(file), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        reason = win32::reasonText(GetLastError());
    else if (written != bytes.size())
        reason = win32::reasonText(ERROR_DISK_FULL);
    if (locked) UnlockFileEx(handleOf(file), 0, 1, 0, &turn);
    return written;
}

std::optional<char> lastByte(const AppendFile& file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handleOf(file), &size) || size.QuadPart == 0) return std::nullopt;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xffffffff);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char last = 0;
    DWORD n = 0;
    if (!ReadFile(handleOf(file), &last, 1, &n, &at) || n != 1) return std::nullopt;
    return last;
}

// Windows keeps a removed file until it is closed, and wine tells no
// pending removal; but a removed file cannot be opened by its name, and
// one put in its place is another file.
bool nameLeadsTo(const AppendFile& file, const std::filesystem::path& path) {
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(handleOf(file), FileStandardInfo, &standard, sizeof standard) &&
        (standard.DeletePending || standard.NumberOfLinks == 0))
        return false;
    HANDLE named = CreateFileW(win32::longPath(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_ACCESS_DENIED;
    }
    // A file system that cannot say which file is which keeps the one open.
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = !GetFileInformationByHandle(handleOf(file), &a) || !GetFileInformationByHandle(named, &b) ||
                      (a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                       a.nFileIndexLow == b.nFileIndexLow);
    CloseHandle(named);
    return same;
}

}  // namespace tevrak::journal::host
