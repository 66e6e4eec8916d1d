// The drives on Windows: each DOS name is looked up component by component
// beneath its drive's folder, every host name in the "\\?\" form (so that
// no host name is taken for a device), and a reparse point (a symbolic
// link, a junction, a mount point) is never entered: it is absent from
// listings and refused when named. What is opened is checked once more by
// its handle, whose final path must lie beneath the drive's, so that a
// folder swapped for a junction between the lookup and the open is caught
// on the handle that would be used.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/dos_files_detail.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/windows/win32_text.h"

namespace fs = std::filesystem;

namespace tevrak {

namespace {

using dos_detail::upper;

Failure ioFailure(DWORD err) {
    switch (err) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_FILE_TOO_LARGE: return Failure("Disk full");
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return Failure("Permission denied");
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return Failure("Path not found");
        case ERROR_TOO_MANY_OPEN_FILES: return Failure("Too many files");
        case ERROR_DIRECTORY: return Failure("Path/File access error");
        default: return Failure("Device I/O error");
    }
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(Handle&& o) noexcept : h_(o.release()) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.release();
        }
        return *this;
    }
    HANDLE get() const { return h_; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (h_ != INVALID_HANDLE_VALUE && h_) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_; }

private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// A CRT descriptor that owns `h`: the header's HostFd and the descriptors of
// RandomFile and TextReader are such descriptors, closed by _close.
int descriptorOf(Handle h, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h.get()), flags | _O_BINARY);
    if (fd >= 0) h.release();
    return fd;
}

std::wstring finalPath(HANDLE h) {
    std::wstring path(512, L'\0');
    for (;;) {
        DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

bool sameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// True when the file open as `h` lies in the folder whose final path is
// `root` or beneath it. A host that cannot name a handle's final path
// leaves the check to the lookup.
bool beneath(HANDLE h, const std::wstring& root) {
    if (root.empty()) return true;
    std::wstring p = finalPath(h);
    if (p.empty()) return true;
    if (p.size() == root.size()) return sameTextIgnoringCase(p, root);
    std::wstring prefix = root;
    if (prefix.back() != L'\\') prefix += L'\\';
    return p.size() > prefix.size() && sameTextIgnoringCase(std::wstring_view(p).substr(0, prefix.size()), prefix);
}

Failure leadsOutFailure(std::string_view dosName, char drive) {
    return Failure("Bad file name", std::string(dosName) + " leads outside drive " + drive + ":");
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Handle openFolder(const std::wstring& path) {
    return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// A folder's entry as Windows lists it.
struct HostEntry {
    std::wstring name;
    DWORD attributes = 0;
    std::uintmax_t size = 0;
};

bool isReparsePoint(DWORD attributes) { return attributes & FILE_ATTRIBUTE_REPARSE_POINT; }
bool isFolder(DWORD attributes) { return attributes & FILE_ATTRIBUTE_DIRECTORY; }

HostEntry entryOf(const WIN32_FIND_DATAW& d) {
    return {d.cFileName, d.dwFileAttributes,
            (static_cast<std::uintmax_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow};
}

// The entries of folder `folder` (a long path) matching `pattern`; false
// with the error when the folder cannot be listed.
bool listFolder(const std::wstring& folder, const std::wstring& pattern, std::vector<HostEntry>& out, DWORD& error) {
    WIN32_FIND_DATAW d{};
    HANDLE h = FindFirstFileExW((folder + L"\\" + pattern).c_str(), FindExInfoBasic, &d, FindExSearchNameMatch,
                                nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES;
    }
    do {
        std::wstring_view n(d.cFileName);
        if (n != L"." && n != L"..") out.push_back(entryOf(d));
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return true;
}

// The DOS spelling of a host name; nullopt when it has none (a long name,
// a character outside the code page).
std::optional<std::string> dosKeyOf(const std::wstring& hostName) {
    auto bytes = win32::cp437OfWide(hostName);
    std::string key;
    if (!bytes || !DosFileSystem::dosNameOf(*bytes, &key)) return std::nullopt;
    return key;
}

// The entry in folder `folder` whose DOS name is `key`.
std::optional<HostEntry> entryNamed(const std::wstring& folder, const std::string& key) {
    std::vector<HostEntry> found;
    DWORD error = 0;
    // The name itself first: the common case costs no listing. Windows
    // also finds a long name by its short alias, which is not this name.
    if (listFolder(folder, win32::wideOfCp437(key), found, error))
        for (const HostEntry& e : found)
            if (dosKeyOf(e.name) == key) return e;
    found.clear();
    if (!listFolder(folder, L"*", found, error)) return std::nullopt;
    for (const HostEntry& e : found)
        if (dosKeyOf(e.name) == key) return e;
    return std::nullopt;
}

}  // namespace

// A DOS name found beneath its drive's folder.
struct DosFileSystem::Located {
    fs::path rootPath;
    std::wstring rootLong;   // the drive's folder as a long path
    std::wstring rootFinal;  // and as its handle names it
    char drive = 'C';
    std::wstring parent;     // host names from the root to the folder, joined by '\'
    std::wstring leaf;       // host name in that folder; empty for the root itself
    DWORD attributes = 0;    // of the leaf, when it exists
    bool exists = false;

    std::wstring relative() const {
        if (leaf.empty()) return parent;
        return parent.empty() ? leaf : parent + L"\\" + leaf;
    }
    std::wstring hostLong() const { return relative().empty() ? rootLong : rootLong + L"\\" + relative(); }
    std::wstring folderLong() const { return parent.empty() ? rootLong : rootLong + L"\\" + parent; }
    fs::path host() const { return relative().empty() ? rootPath : rootPath / relative(); }
};

Resolver availableResolver() { return Resolver::walk; }
Resolver probeResolver() { return Resolver::walk; }

DosFileSystem::DosFileSystem(std::map<char, fs::path> drives, Resolver) : resolver_(Resolver::walk) {
    for (auto& [letter, path] : drives) drives_[upper(letter)] = path;
}

std::optional<DosFileSystem::Located> DosFileSystem::locate(std::string_view dosName, Lookup mode) const {
    Parsed p = parse(dosName, mode != Lookup::forCreate);
    if (mode == Lookup::forCreate && p.keys.empty()) throw Failure("Bad file name");
    Located loc;
    loc.rootPath = p.root;
    loc.drive = p.drive;
    loc.rootLong = win32::longPath(p.root);
    {
        Handle root = openFolder(loc.rootLong);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!root || !GetFileInformationByHandle(root.get(), &info) || !isFolder(info.dwFileAttributes)) {
            if (mode == Lookup::optional) return std::nullopt;
            throw dos_detail::missingDriveFolder(p.drive, p.root);
        }
        loc.rootFinal = finalPath(root.get());
    }
    // `folders`: how many keys make the folder that is not there.
    auto missing = [&](bool last, std::size_t folders) -> std::optional<Located> {
        if (mode == Lookup::optional) return std::nullopt;
        if (last) throw Failure("File not found");
        throw dos_detail::missingFolder(p.drive, p.keys, folders);
    };
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
        const bool last = i + 1 == p.keys.size();
        if (!loc.leaf.empty()) {
            // Only a folder is walked into, and never one that leads elsewhere.
            if (isReparsePoint(loc.attributes)) {
                if (mode == Lookup::optional) return std::nullopt;
                throw leadsOutFailure(dosName, loc.drive);
            }
            if (!isFolder(loc.attributes)) return missing(false, i);
            loc.parent = loc.relative();
        }
        loc.leaf.clear();
        auto entry = entryNamed(loc.folderLong(), p.keys[i]);
        if (!entry) {
            if (last && mode == Lookup::forCreate) {
                loc.leaf = win32::wideOfCp437(p.spelled[i]);
                return loc;
            }
            return missing(last, i + 1);
        }
        loc.leaf = entry->name;
        loc.attributes = entry->attributes;
    }
    if (isReparsePoint(loc.attributes) && mode != Lookup::forCreate) return missing(true, p.keys.size());
    loc.exists = !loc.leaf.empty() || p.keys.empty();
    if (p.keys.empty()) loc.attributes = FILE_ATTRIBUTE_DIRECTORY;
    return loc;
}

fs::path DosFileSystem::resolveExisting(std::string_view dosName) const {
    return locate(dosName, Lookup::existing)->host();
}

fs::path DosFileSystem::resolveForCreate(std::string_view dosName) const {
    Located loc = *locate(dosName, Lookup::forCreate);
    if (loc.exists) {
        if (isReparsePoint(loc.attributes)) throw leadsOutFailure(dosName, loc.drive);
        if (isFolder(loc.attributes)) throw Failure("Path/File access error");
    }
    return loc.host();
}

std::optional<fs::path> DosFileSystem::find(std::string_view dosName) const {
    auto loc = locate(dosName, Lookup::optional);
    if (!loc) return std::nullopt;
    return loc->host();
}

bool DosFileSystem::isDirectory(std::string_view dosName) const {
    try {
        auto loc = locate(dosName, Lookup::optional);
        return loc && isFolder(loc->attributes) && !isReparsePoint(loc->attributes);
    } catch (const Failure&) {
        return false;
    }
}

HostFd DosFileSystem::openFile(std::string_view dosName, int flags) const {
    const bool create = flags & O_CREAT;
    Located loc = *locate(dosName, create ? Lookup::forCreate : Lookup::existing);
    if (loc.exists && isReparsePoint(loc.attributes)) throw leadsOutFailure(dosName, loc.drive);
    if (loc.exists && isFolder(loc.attributes)) throw Failure("Path/File access error");
    DWORD access = GENERIC_READ;
    if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
    if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
    // Shared as on the other hosts: the data files' lock, not the open,
    // keeps two programs from measuring into one file.
    Handle h(CreateFileW(loc.hostLong().c_str(), access, shareAll, nullptr, create ? OPEN_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h) {
        const DWORD err = GetLastError();
        if (err == ERROR_ACCESS_DENIED || err == ERROR_WRITE_PROTECT) {
            const bool writing = (access & GENERIC_WRITE) != 0;
            throw Failure("Permission denied",
                          dos_detail::refusedAccess(dosName, loc.exists, writing, err == ERROR_WRITE_PROTECT));
        }
        throw ioFailure(err);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h.get(), &info)) throw ioFailure(GetLastError());
    if (isReparsePoint(info.dwFileAttributes) || !beneath(h.get(), loc.rootFinal))
        throw leadsOutFailure(dosName, loc.drive);
    if (isFolder(info.dwFileAttributes) || GetFileType(h.get()) != FILE_TYPE_DISK)
        throw Failure("Path/File access error");
    int fd = descriptorOf(std::move(h), (flags & O_ACCMODE) == O_RDONLY ? _O_RDONLY : 0);
    if (fd < 0) throw Failure("Too many files");
    return HostFd(fd);
}

void DosFileSystem::replaceFile(std::string_view dosName, std::string_view bytes) const {
    Located loc = *locate(dosName, Lookup::forCreate);
    if (loc.exists && isReparsePoint(loc.attributes)) throw leadsOutFailure(dosName, loc.drive);
    if (loc.exists && isFolder(loc.attributes)) throw Failure("Path/File access error");
    const std::wstring folder = loc.folderLong();
    {
        Handle dir = openFolder(folder);
        if (!dir) throw ioFailure(GetLastError());
        if (!beneath(dir.get(), loc.rootFinal)) throw leadsOutFailure(dosName, loc.drive);
    }
    // A leading dot keeps the temporary name out of the DOS listings.
    static std::atomic<unsigned> serial{0};
    std::wstring temp;
    Handle out;
    for (int attempt = 0; !out; ++attempt) {
        temp = folder + L"\\." + loc.leaf + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(serial++);
        out = Handle(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out && (GetLastError() != ERROR_FILE_EXISTS || attempt > 100)) throw ioFailure(GetLastError());
    }
    auto fail = [&](DWORD err) {
        out.reset();
        DeleteFileW(temp.c_str());
        return ioFailure(err);
    };
    for (std::size_t done = 0; done < bytes.size();) {
        DWORD n = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(out.get(), bytes.data() + done, chunk, &n, nullptr)) throw fail(GetLastError());
        done += n;
    }
    if (!FlushFileBuffers(out.get())) throw fail(GetLastError());
    out.reset();
    // Whole or not at all, and on the disk when the call returns.
    if (!MoveFileExW(temp.c_str(), (folder + L"\\" + loc.leaf).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw fail(GetLastError());
}

std::vector<DosEntry> DosFileSystem::list(std::string_view dosDirectory) const {
    Located loc = *locate(dosDirectory, Lookup::existing);
    if (!isFolder(loc.attributes) || isReparsePoint(loc.attributes)) throw Failure("Path not found");
    std::vector<HostEntry> entries;
    DWORD error = 0;
    if (!listFolder(loc.hostLong(), L"*", entries, error)) {
        if (error == ERROR_ACCESS_DENIED)
            throw Failure("Permission denied",
                          std::string(dosDirectory) + " (" + loc.host().string() + "): Access denied");
        throw Failure("Path not found");
    }
    std::vector<DosEntry> out;
    for (const HostEntry& e : entries) {
        // A reparse point leads elsewhere; devices are no DOS files.
        if (isReparsePoint(e.attributes) || (e.attributes & FILE_ATTRIBUTE_DEVICE)) continue;
        auto key = dosKeyOf(e.name);
        if (!key) continue;
        // What wine shows of a host's link to a file is a plain file; its
        // handle tells where it leads.
        Handle probe(CreateFileW((loc.hostLong() + L"\\" + e.name).c_str(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (probe && !beneath(probe.get(), loc.rootFinal)) continue;
        DosEntry entry;
        auto dot = key->find('.');
        entry.name = key->substr(0, dot);
        entry.extension = dot == std::string::npos ? "" : key->substr(dot + 1);
        entry.directory = isFolder(e.attributes);
        entry.size = entry.directory ? 0 : e.size;
        entry.host = loc.host() / e.name;
        out.push_back(std::move(entry));
    }
    std::sort(out.begin(), out.end(), [](const DosEntry& a, const DosEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.extension < b.extension;
    });
    return out;
}

void DosFileSystem::remove(std::string_view dosName) const {
    Located loc = *locate(dosName, Lookup::existing);
    if (loc.leaf.empty() || isFolder(loc.attributes)) throw Failure("Path/File access error");
    // A link is removed itself, never what it leads to. The name goes at
    // once, as on the other hosts, though this program or another still has
    // the file open (Windows would keep it until the last handle closes):
    // the file is first renamed to a name no listing shows.
    static std::atomic<unsigned> serial{0};
    const std::wstring gone = loc.folderLong() + L"\\." + loc.leaf + L".gone-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial++);
    if (MoveFileExW(loc.hostLong().c_str(), gone.c_str(), 0)) {
        DeleteFileW(gone.c_str());
        return;
    }
    if (!DeleteFileW(loc.hostLong().c_str())) throw ioFailure(GetLastError());
}

// ---- RandomFile ----

RandomFile::~RandomFile() {
    if (fd_ >= 0) _close(fd_);
}

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fd_(other.fd_), recordLength_(other.recordLength_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) _close(fd_);
        fd_ = other.fd_;
        recordLength_ = other.recordLength_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

void RandomFile::open(const DosFileSystem& files, std::string_view dosName, int recordLength, Access access) {
    close();
    fd_ = files.openFile(dosName, access == Access::readOnly ? O_RDONLY : O_RDWR | O_CREAT).release();
    recordLength_ = recordLength;
    name_ = std::string(dosName);
}

void RandomFile::close() {
    if (fd_ < 0) return;
    FlushFileBuffers(handleOf(fd_));
    _close(fd_);
    fd_ = -1;
}

namespace {

std::int64_t sizeOf(HANDLE h) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) throw ioFailure(GetLastError());
    return size.QuadPart;
}

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(offset & 0xffffffff);
    o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return o;
}

}  // namespace

std::int64_t RandomFile::lengthBytes() const {
    if (fd_ < 0) throw Failure("Bad file number");
    return sizeOf(handleOf(fd_));
}

std::string RandomFile::readRecord(std::int64_t k) const {
    if (fd_ < 0) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    std::string buf(static_cast<std::size_t>(recordLength_), ' ');
    const std::int64_t offset = (k - 1) * recordLength_;
    std::size_t got = 0;
    while (got < buf.size()) {
        OVERLAPPED o = at(offset + static_cast<std::int64_t>(got));
        DWORD n = 0;
        if (!ReadFile(handleOf(fd_), buf.data() + got, static_cast<DWORD>(buf.size() - got), &n, &o)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            throw ioFailure(GetLastError());
        }
        if (n == 0) break;
        got += n;
    }
    return buf;
}

void RandomFile::writeRecord(std::int64_t k, std::string_view data) {
    if (fd_ < 0) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    HANDLE h = handleOf(fd_);
    std::string buf(data.substr(0, static_cast<std::size_t>(recordLength_)));
    buf.resize(static_cast<std::size_t>(recordLength_), ' ');
    std::int64_t offset = (k - 1) * recordLength_;
    // Records skipped over read as blanks, like bytes past the end.
    const std::int64_t before = sizeOf(h);
    if (before < offset) {
        buf.insert(0, static_cast<std::size_t>(offset - before), ' ');
        offset = before;
    }
    // One write of the whole record; one that fails part way is cut back,
    // so that the file is exactly as long as before.
    std::size_t done = 0;
    while (done < buf.size()) {
        OVERLAPPED o = at(offset + static_cast<std::int64_t>(done));
        DWORD n = 0;
        if (!WriteFile(h, buf.data() + done, static_cast<DWORD>(buf.size() - done), &n, &o) || n == 0) {
            DWORD err = n == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_DISK_FULL : GetLastError();
            FILE_END_OF_FILE_INFO end{};
            end.EndOfFile.QuadPart = before;
            if (sizeOf(h) > before) SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end);
            throw ioFailure(err);
        }
        done += n;
    }
}

// The lock is on one byte far past any data: Windows' locks are mandatory,
// and one on the records would refuse the program's own writes through
// another handle. It lives on a handle of its own to the same open file,
// so it outlives closing the data file, and it goes with the process.
namespace {
OVERLAPPED lockByte() { return at(std::int64_t{0x7fffffff} << 32); }
}  // namespace

void FileLock::release() {
    if (fd_) {
        OVERLAPPED o = lockByte();
        UnlockFileEx(handleOf(fd_.get()), 0, 1, 0, &o);
    }
    fd_.reset();
}

void FileLock::acquire(const RandomFile& file) {
    release();
    if (file.fd_ < 0) throw Failure("Bad file number");
    HANDLE dup = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(file.fd_), GetCurrentProcess(), &dup, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        throw ioFailure(GetLastError());
    Handle h(dup);
    OVERLAPPED o = lockByte();
    if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &o)) {
        if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
            throw Failure("File already open", file.name() + " is in use by another program");
        throw ioFailure(GetLastError());
    }
    int fd = descriptorOf(std::move(h), 0);
    if (fd < 0) throw Failure("Too many files");
    fd_ = HostFd(fd);
}

// ---- TextReader ----

TextReader::~TextReader() { close(); }

void TextReader::close() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    buf_.clear();
    pos_ = 0;
    eof_ = false;
}

void TextReader::open(const DosFileSystem& files, std::string_view dosName) {
    close();
    fd_ = files.openFile(dosName, O_RDONLY).release();
}

int TextReader::peek() {
    if (fd_ < 0) throw Failure("Bad file number");
    if (pos_ < buf_.size()) return static_cast<unsigned char>(buf_[pos_]);
    if (eof_) return -1;
    buf_.resize(64 * 1024);
    pos_ = 0;
    DWORD n = 0;
    if (!ReadFile(handleOf(fd_), buf_.data(), static_cast<DWORD>(buf_.size()), &n, nullptr) &&
        GetLastError() != ERROR_HANDLE_EOF) {
        buf_.clear();
        throw ioFailure(GetLastError());
    }
    buf_.resize(n);
    if (n == 0) {
        eof_ = true;
        return -1;
    }
    return static_cast<unsigned char>(buf_[0]);
}

}  // namespace tevrak
