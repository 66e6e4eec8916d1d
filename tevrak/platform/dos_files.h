#pragma once
// Files and drive letters as the programs speak them: DOS names (drive
// letter, backslashes, no letter case, 8.3) mapped onto host folders.
//
// Drive C: is the folder named by TEVRAK_DRIVE_C (default: the start
// folder) and is also the current directory; another drive X: exists only
// when TEVRAK_DRIVE_X names a folder. A DOS name never leads outside its
// drive's folder.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/folder_host.h"

namespace tevrak {

struct DosEntry {
    std::string name;       // upper case, at most 8 characters
    std::string extension;  // upper case, at most 3 characters, may be empty
    bool directory = false;
    std::uintmax_t size = 0;  // bytes, for files
    std::filesystem::path host;
};

// Every lookup, listing, open and create resolves beneath the drive's
// folder in the same call that uses it, so a symbolic link may lead
// elsewhere inside the drive but never out of it: such a link is absent
// from listings and refused when named.
class DosFileSystem {
public:
    // `resolution`: how the host resolves names beneath a drive's folder
    // (nullptr: the host's own choice).
    explicit DosFileSystem(std::map<char, std::filesystem::path> drives, const host::Resolution* resolution = nullptr);
    static DosFileSystem fromEnvironment();

    bool hasDrive(char letter) const;
    // The letters of the drives there are, in order.
    std::string driveLetters() const;
    // The host folder a drive letter maps to (whether or not it exists).
    std::optional<std::filesystem::path> hostFolder(char letter) const;

    // Host path of an existing file or folder; Failure "File not found",
    // "Path not found" or "Bad file name" otherwise.
    std::filesystem::path resolveExisting(std::string_view dosName) const;
    // Host path for a file to open or create: the existing one whatever its
    // letter case, else a new name spelled as given, in an existing folder.
    std::filesystem::path resolveForCreate(std::string_view dosName) const;
    std::optional<std::filesystem::path> find(std::string_view dosName) const;
    bool isDirectory(std::string_view dosName) const;

    // Opens a regular file; with createReadWrite a missing file is created
    // as spelled. Anything but a regular file is refused.
    host::File openFile(std::string_view dosName, host::Access access) const;
    // Replaces the file whole: the bytes go to a temporary file in the same
    // folder, which is synced and renamed over the old one, so that a crash
    // leaves the old file or the new one, never a torn one.
    void replaceFile(std::string_view dosName, std::string_view bytes) const;

    // The entries of a folder that have an 8.3 name, sorted by name and
    // extension as the sorted directory listing shows them. A folder this
    // user may not read is the Failure "Permission denied", its detail
    // naming the folder (DOS and host) and "Access denied".
    std::vector<DosEntry> list(std::string_view dosDirectory) const;

    void remove(std::string_view dosName) const;

    // True when `hostName` is a valid 8.3 name; its DOS spelling in `key`.
    static bool dosNameOf(std::string_view hostName, std::string* key);

private:
    struct Parsed;
    struct Located;
    enum class Lookup { existing, forCreate, optional };
    Parsed parse(std::string_view dosName, bool allowTrailingSeparator) const;
    std::optional<Located> locate(std::string_view dosName, Lookup mode) const;
    std::map<char, std::filesystem::path> drives_;
    const host::Resolution* resolution_;
};

// A random-access file of fixed-length records (channel 2 and 3 files).
// Every write goes to the file at once, so a record reported as stored
// survives the program being killed; close() also syncs it to the disk.
class RandomFile {
public:
    RandomFile();
    ~RandomFile();
    RandomFile(RandomFile&& other) noexcept;
    RandomFile& operator=(RandomFile&& other) noexcept;
    RandomFile(const RandomFile&) = delete;
    RandomFile& operator=(const RandomFile&) = delete;

    enum class Access { readWrite, readOnly };
    // Opens for reading and writing, creating the file when it is missing;
    // read-only, a missing file stays missing.
    void open(const DosFileSystem& files, std::string_view dosName, int recordLength,
              Access access = Access::readWrite);
    bool isOpen() const;
    void close();

    int recordLength() const { return recordLength_; }
    const std::string& name() const { return name_; }
    std::int64_t lengthBytes() const;
    // Record k (from 1); missing bytes past the end read as blanks.
    std::string readRecord(std::int64_t k) const;
    // Writes record k, cut or filled with blanks to the record length.
    void writeRecord(std::int64_t k, std::string_view data);

private:
    friend class FileLock;
    host::File file_;
    int recordLength_ = 0;
    std::string name_;
};

// Keeps two programs from measuring into one data file: an exclusive lock
// on the file, held while the measurement runs. It lives on its own
// handle, so the data file may be closed and opened meanwhile, and it
// goes with the process, so a crash leaves no stale lock behind.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Locks the file that `file` has open (a lock held before is let go).
    // Failure "File already open" when another program holds it.
    void acquire(const RandomFile& file);
    void release();
    ~FileLock() { release(); }
    bool held() const { return static_cast<bool>(lock_); }

private:
    host::File lock_;
};

// A text file read item by item and line by line; CR LF or LF line ends.
// It is read through a small buffer, so a file of any length costs no
// more memory than a short one. An item or line longer than
// `maxTextLength` is damaged: it is cut there and the rest of it skipped.
inline constexpr std::size_t maxTextLength = 1024;

class TextReader {
public:
    TextReader();
    ~TextReader();
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    void open(const DosFileSystem& files, std::string_view dosName);
    bool isOpen() const;
    void close();
    bool atEnd();
    // Leading blanks skipped; the item ends at a comma or the line end.
    // Reading past the end is the failure "Input past end of file".
    std::string readItem();
    std::string readLine();

private:
    int peek();  // next byte, or -1 at the end
    int get();
    host::File file_;
    std::string buf_;
    std::size_t pos_ = 0;
    bool eof_ = false;
};

// Writes a whole text file anew, each line ended by CR LF (replaced whole).
void writeTextFile(const DosFileSystem& files, std::string_view dosName, const std::vector<std::string>& lines);

}  // namespace tevrak
