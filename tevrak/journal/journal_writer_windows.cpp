// The journal's day files on Windows: opened for appending only
// (FILE_APPEND_DATA), so that each line's one WriteFile lands whole at the
// end even when two programs write one journal.
#include <io.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/platform/windows/win32_text.h"

namespace tevrak::journal {

namespace fs = std::filesystem;

namespace {

// Puts both halves of the FILETIME into one number of 100 ns ticks. The conversion knows no zone,
// so the ticks of a local and a UTC reading of one instant differ by exactly the zone's offset.
std::int64_t ticksOf(const SYSTEMTIME& t) {
    FILETIME f{};
    SystemTimeToFileTime(&t, &f);
    return (static_cast<std::int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::string reasonAt(DWORD error, const fs::path& path) { return win32::reasonText(error) + " - " + path.string(); }

// Sharing for deletion lets others remove the day file while it is open here; append checks for
// that before it writes.
constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isReparsePoint(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }

std::wstring finalPath(HANDLE h) {
    std::wstring path(1024, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
    // On success the length excludes the terminator; when the buffer is too small it is the size
    // needed, which is larger than the buffer. Both that and 0 give an empty path.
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

// Each component of `relative` beneath `base` is a folder, made when
// missing, and none of them a reparse point.
DWORD makeFoldersBeneath(const std::wstring& base, const fs::path& relative) {
    std::wstring here = base;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        here += L"\\" + part.wstring();
        // A name that already exists is not accepted yet: it may be a file or a junction, which
        // the attributes below decide.
        if (!CreateDirectoryW(here.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
        DWORD a = GetFileAttributesW(here.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) return GetLastError();
        // openDayFile turns this particular code into its message about a link that leads out, so
        // it should not be returned for other causes.
        if (isReparsePoint(a) || !(a & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    }
    return ERROR_SUCCESS;
}

// Whether the day file's name still leads to the file `h` writes: wine
// tells no pending removal, but a removed file cannot be opened by its
// name, and one put in its place is another file.
bool nameLeadsTo(HANDLE h, const fs::path& path) {
    HANDLE named = CreateFileW(win32::longPath(path).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_ACCESS_DENIED;
    }
    // A file system that cannot say which file is which keeps the one open.
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = !GetFileInformationByHandle(h, &a) || !GetFileInformationByHandle(named, &b) ||
                      (a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                       a.nFileIndexLow == b.nFileIndexLow);
    CloseHandle(named);
    return same;
}

}  // namespace

LocalTime hostLocalTime() {
    SYSTEMTIME utc{}, local{};
    GetSystemTime(&utc);
    // Local time is derived from the one UTC reading, since two readings of the clock could
    // straddle a change and skew the offset. If the conversion fails, UTC stands in and the offset
    // comes out as 0.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
    LocalTime t;
    t.year = local.wYear;
    t.month = local.wMonth;
    t.day = local.wDay;
    t.hour = local.wHour;
    t.minute = local.wMinute;
    t.second = local.wSecond;
    t.millisecond = local.wMilliseconds;
    // 100 ns ticks; the zones' offsets are whole minutes.
    t.offsetMinutes = static_cast<int>((ticksOf(local) - ticksOf(utc)) / 600000000LL);
    return t;
}

JournalWriter::~JournalWriter() {
    // The descriptor owns the Windows handle beneath it, so this one call releases both.
    if (fd_ >= 0) _close(fd_);
}

// Forgets the place and the open file, but not torn_ or the failure state, so configuring the
// writer again does not earn the run a second message.
void JournalWriter::turnOff() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    openDay_.clear();
    folder_.reset();
    within_.reset();
}

std::string JournalWriter::fail(std::string why) {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    openDay_.clear();
    noteDropped(why);
    return why;
}

std::string JournalWriter::append(const nlohmann::ordered_json& line, const LocalTime& at) {
    if (!folder_) return {};
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    const std::string day = dayFileName(at);
    const fs::path path = *folder_ / day;
    if (fd_ >= 0 && day == openDay_) {
        // Removed meanwhile (Windows keeps it until it is closed): lines
        // written to it now would be lost, so a new one is begun.
        FILE_STANDARD_INFO info{};
        const bool pending = GetFileInformationByHandleEx(handleOf(fd_), FileStandardInfo, &info, sizeof info) &&
                             (info.DeletePending || info.NumberOfLinks == 0);
        if (pending || !nameLeadsTo(handleOf(fd_), path)) {
            _close(fd_);
            fd_ = -1;
            removed_ = true;
        }
    }
    if (fd_ < 0 || day != openDay_) {
        if (std::string why = openDayFile(day, path); !why.empty()) return fail(why);
    }
    text.insert(0, torn_ ? "\n" : "");
    DWORD written = 0;
    if (!WriteFile(handleOf(fd_), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        torn_ = written > 0 || torn_;
        return fail(reasonAt(GetLastError(), path));
    }
    if (written != text.size()) {
        torn_ = written > 0 || torn_;
        return fail(reasonAt(ERROR_DISK_FULL, path));
    }
    torn_ = false;
    noteWritten(path);
    return {};
}

// The day file beneath its folder (and the default folder beneath drive
// C:'s): no reparse point on the way, and only a file on the disk.
std::string JournalWriter::openDayFile(const std::string& day, const fs::path& path) {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    openDay_.clear();
    const fs::path base = within_ ? *within_ : *folder_;
    // For the default place this is "measurement-journal", giving base\measurement-journal\day
    // file. For a named folder it is empty, and the day file lies directly in the base.
    const fs::path folderInBase = within_ ? folder_->lexically_relative(*within_) : fs::path();
    const std::wstring baseLong = win32::longPath(base);
    auto open = [&] {
        std::wstring file = baseLong;
        for (const fs::path& part : (folderInBase / day).lexically_normal())
            if (!part.empty() && part != ".") file += L"\\" + part.wstring();
        // Append access without general write access makes the system place each write at the
        // current end. Read access serves the last-byte check below. The reparse flag opens a link
        // itself and not its target, so that its attributes can be examined.
        return CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                           shareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    };
    HANDLE h = open();
    // OPEN_ALWAYS creates a missing file, so this error means that a folder on the way is missing.
    // Folders are made only then, and the open is tried once more.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        DWORD made = ERROR_SUCCESS;
        if (within_) {
            made = makeFoldersBeneath(baseLong, folderInBase);
        } else {
            std::error_code ec;
            fs::create_directories(*folder_, ec);
            if (ec) return ec.message() + " - " + folder_->string();
        }
        if (made != ERROR_SUCCESS) {
            if (made == ERROR_DIRECTORY) return "a link that leads out of the journal's folder - " + path.string();
            return reasonAt(made, *folder_);
        }
        h = open();
    }
    if (h == INVALID_HANDLE_VALUE) return reasonAt(GetLastError(), path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        // Saved first, because CloseHandle may change the last error.
        DWORD err = GetLastError();
        CloseHandle(h);
        return reasonAt(err, path);
    }
    const std::wstring baseFinal = finalFolderPath(baseLong);
    const std::wstring fileFinal = finalPath(h);
    // The reparse test sees only the last component. Comparing final paths, without regard to
    // case, also covers links in the folders above; it needs both paths to be known.
    const bool outside = isReparsePoint(info.dwFileAttributes) ||
                         (!baseFinal.empty() && !fileFinal.empty() &&
                          CompareStringOrdinal(fileFinal.data(), static_cast<int>(std::min(fileFinal.size(), baseFinal.size())),
                                               baseFinal.data(), static_cast<int>(baseFinal.size()), TRUE) != CSTR_EQUAL);
    if (outside) {
        CloseHandle(h);
        return "a link that leads out of the journal's folder - " + path.string();
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return "not a regular file - " + path.string();
    }
    // A line torn in an earlier run (a full disk) is ended before the next.
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
        OVERLAPPED o{};
        // The offset of the last byte is split into two 32-bit halves: a file of 5 bytes is read
        // at offset 4. Moving the file position does no harm, as writes go to the end regardless.
        o.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xffffffff);
        o.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
        char last = '\n';
        DWORD n = 0;
        if (ReadFile(h, &last, 1, &n, &o) && n == 1 && last != '\n') torn_ = true;
    }
    // On success the descriptor takes over the handle, which must then be closed through _close
    // alone. On failure the handle still belongs to this function.
    fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd_ < 0) {
        CloseHandle(h);
        return reasonAt(ERROR_TOO_MANY_OPEN_FILES, path);
    }
    // Set only after everything has succeeded, so openDay_ names a day only while fd_ is open for
    // it.
    openDay_ = day;
    return {};
}

}  // namespace tevrak::journal
