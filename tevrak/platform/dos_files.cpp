// The drives' behaviour, the same on every host: DOS names resolved beneath
// their drive's folder, listings, records, locks and whole files, above
// the host's folders and files (folder_host.h, file_host.h).
#include "tevrak/platform/dos_files.h"

#include <algorithm>

#include "tevrak/platform/dos_files_detail.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/folder_host.h"
#include "tevrak/platform/whole_file.h"

namespace fs = std::filesystem;

namespace tevrak {

using host::Fault;
using host::Kind;

namespace {

using dos_detail::upper;

// Faults without a case of their own, `leadsOut` and `busy` among them, end as "Device I/O error".
// Callers that can say more, such as openFile() and FileLock::acquire(), test for those before
// they come here.
Failure ioFailure(Fault fault) {
    switch (fault) {
        case Fault::full: return Failure("Disk full");
        case Fault::denied:
        case Fault::readOnly: return Failure("Permission denied");
        case Fault::missing: return Failure("Path not found");
        case Fault::tooMany: return Failure("Too many files");
        case Fault::isFolder:
        case Fault::notFile: return Failure("Path/File access error");
        default: return Failure("Device I/O error");
    }
}

void check(Fault fault) {
    if (fault != Fault::none) throw ioFailure(fault);
}

Failure leadsOutFailure(std::string_view dosName, char drive) {
    return Failure("Bad file name", std::string(dosName) + " leads outside drive " + drive + ":");
}

// A host entry without a spelling, or whose spelling is no DOS name, has no key. Lookups and
// listings then pass over it.
std::optional<std::string> dosKeyOf(const host::Entry& e) {
    std::string key;
    if (!e.spelling || !DosFileSystem::dosNameOf(*e.spelling, &key)) return std::nullopt;
    return key;
}

// The entry of folder `dir` whose DOS name is `key`.
std::optional<host::Entry> entryNamed(const host::Folder& dir, const std::string& key) {
    // The name itself first: the common case costs no listing.
    if (auto e = dir.entry(host::Folder::hostName(key)); e && dosKeyOf(*e) == key) return e;
    // The fallback compares the DOS key of each entry, so a file is found whatever its spelling on
    // the host. If two entries share a key, the first one listed is taken; a folder that cannot be
    // listed counts as not holding the name.
    std::vector<host::Entry> all;
    if (dir.list(all, host::Folder::Detail::names) != Fault::none) return std::nullopt;
    for (host::Entry& e : all)
        if (dosKeyOf(e) == key) return std::move(e);
    return std::nullopt;
}

}  // namespace

// A DOS name found beneath its drive's folder.
struct DosFileSystem::Located {
    std::optional<host::Folder> root;  // the drive's folder
    char drive = 'C';
    std::string parent;  // host names from the root to the folder, joined by '/'
    std::string leaf;    // host name in that folder; empty for the root itself
    // After locate() this is false only for a create whose last name was not found.
    bool exists = false;

    // Parent "DATA" and leaf "X.DAT" give "DATA/X.DAT". For the drive's root both are empty, and
    // so is the result.
    std::string relative() const {
        if (leaf.empty()) return parent;
        return parent.empty() ? leaf : parent + "/" + leaf;
    }
    fs::path host() const { return root->path(relative()); }
};

// Drive letters are stored in the form upper() gives them; if two given letters become the same
// one, the later in the map's order wins. `resolution` is kept as a pointer and used at each
// lookup, so what it points to must outlive this object.
DosFileSystem::DosFileSystem(std::map<char, fs::path> drives, const host::Resolution* resolution)
    : resolution_(resolution) {
    for (auto& [letter, path] : drives) drives_[upper(letter)] = path;
}

// Walks the name one key at a time, opening each folder from the drive's root. The mode decides
// what a miss means: `optional` returns nullopt, `existing` throws, and `forCreate` accepts a miss
// of the last key only. Callers in the latter two modes may therefore dereference the result
// unchecked.
std::optional<DosFileSystem::Located> DosFileSystem::locate(std::string_view dosName, Lookup mode) const {
    Parsed p = parse(dosName, mode != Lookup::forCreate);
    if (mode == Lookup::forCreate && p.keys.empty()) throw Failure("Bad file name");
    Located loc;
    loc.drive = p.drive;
    loc.root = host::Folder::open(p.root, resolution_);
    if (!loc.root) {
        if (mode == Lookup::optional) return std::nullopt;
        throw dos_detail::missingDriveFolder(p.drive, p.root);
    }
    // `folders`: how many keys make the folder that is not there.
    auto missing = [&](bool last, std::size_t folders) -> std::optional<Located> {
        // With keys A, B and C.DAT, a missing B is reported as a folder of 2 keys, while a missing
        // C.DAT is "File not found".
        if (mode == Lookup::optional) return std::nullopt;
        if (last) throw Failure("File not found");
        throw dos_detail::missingFolder(p.drive, p.keys, folders);
    };
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
        const bool last = i + 1 == p.keys.size();
        // The entry found in the previous round becomes the folder for this one. For two keys,
        // DATA and X.DAT, the parent is empty in the first round and the host's name for DATA in
        // the second.
        if (!loc.leaf.empty()) loc.parent = loc.relative();
        loc.leaf.clear();
        Fault fault = Fault::none;
        auto dir = loc.root->child(loc.parent, fault);
        if (!dir) {
            if (fault != Fault::leadsOut) return missing(false, i);
            if (mode == Lookup::optional) return std::nullopt;
            throw leadsOutFailure(dosName, loc.drive);
        }
        auto entry = entryNamed(*dir, p.keys[i]);
        if (!entry) {
            if (last && mode == Lookup::forCreate) {
                // A new file gets its host name from the spelling the caller gave, not from the
                // key used for comparing.
                loc.leaf = host::Folder::hostName(p.spelled[i]);
                return loc;
            }
            return missing(last, i + 1);
        }
        // The name as the host has it is kept, since later steps open the file by it and it may
        // differ from the key.
        loc.leaf = entry->name;
    }
    // A link is there only if it stays beneath the drive (a dangling one is
    // not there either); for a create the open itself decides.
    if (mode != Lookup::forCreate) {
        const Kind kind = loc.root->kindOf(loc.relative());
        if (kind == Kind::missing || kind == Kind::leadsOut) return missing(true, p.keys.size());
    }
    loc.exists = true;
    return loc;
}

fs::path DosFileSystem::resolveExisting(std::string_view dosName) const {
    return locate(dosName, Lookup::existing)->host();
}

fs::path DosFileSystem::resolveForCreate(std::string_view dosName) const {
    Located loc = *locate(dosName, Lookup::forCreate);
    // locate() does not check the kind of an entry found for a create, so a link that dangles or
    // leads out of the drive, or a folder, is refused here.
    if (loc.exists) {
        const Kind kind = loc.root->kindOf(loc.relative());
        if (kind == Kind::missing || kind == Kind::leadsOut) throw leadsOutFailure(dosName, loc.drive);
        if (kind == Kind::folder) throw Failure("Path/File access error");
    }
    return loc.host();
}

std::optional<fs::path> DosFileSystem::find(std::string_view dosName) const {
    auto loc = locate(dosName, Lookup::optional);
    if (!loc) return std::nullopt;
    return loc->host();
}

bool DosFileSystem::isDirectory(std::string_view dosName) const {
    // A Failure from the lookup is also answered with false, so callers can ask about a name
    // without handling errors.
    try {
        auto loc = locate(dosName, Lookup::optional);
        return loc && loc->root->kindOf(loc->relative()) == Kind::folder;
    } catch (const Failure&) {
        return false;
    }
}

host::File DosFileSystem::openFile(std::string_view dosName, host::Access access) const {
    // Only `createReadWrite` may name a file that is not there; with any other access a missing
    // file fails in locate().
    Located loc = *locate(dosName, access == host::Access::createReadWrite ? Lookup::forCreate : Lookup::existing);
    host::File file;
    const Fault fault = loc.root->openFile(loc.relative(), access, file);
    if (fault == Fault::leadsOut) throw leadsOutFailure(dosName, loc.drive);
    if (fault == Fault::denied || fault == Fault::readOnly) {
        const bool writing = access != host::Access::read;
        throw Failure("Permission denied",
                      dos_detail::refusedAccess(dosName, loc.exists, writing, fault == Fault::readOnly));
    }
    check(fault);
    return file;
}

// placeToReplace() settles the folder, name and rights first, and the bytes are then written
// through replaceWholeFile() at that place. An error from either step is thrown as a Failure.
void DosFileSystem::replaceFile(std::string_view dosName, std::string_view bytes) const {
    Located loc = *locate(dosName, Lookup::forCreate);
    host::Folder::Place place;
    Fault fault = loc.root->placeToReplace(loc.relative(), place);
    if (fault == Fault::leadsOut) throw leadsOutFailure(dosName, loc.drive);
    check(fault);
    check(replaceWholeFile(*place.folder, place.name, bytes, place.rights));
}

std::vector<DosEntry> DosFileSystem::list(std::string_view dosDirectory) const {
    Located loc = *locate(dosDirectory, Lookup::existing);
    // The folder is there, but this user may not read it: say which.
    auto refused = [&](Fault fault) {
        // Only faults of permission name the folder and its host path; others are reported as a
        // missing path.
        if (fault == Fault::denied || fault == Fault::readOnly)
            return Failure("Permission denied", std::string(dosDirectory) + " (" + loc.host().string() + "): Access denied");
        return Failure("Path not found");
    };
    Fault fault = Fault::none;
    auto dir = loc.root->child(loc.relative(), fault);
    if (!dir) throw refused(fault);
    std::vector<host::Entry> entries;
    if ((fault = dir->list(entries, host::Folder::Detail::entries)) != Fault::none) throw refused(fault);
    std::vector<DosEntry> out;
    for (const host::Entry& e : entries) {
        auto key = dosKeyOf(e);
        // A link leading out and pipes, sockets and devices are no DOS files.
        if (!key || (e.kind != Kind::file && e.kind != Kind::folder)) continue;
        DosEntry entry;
        // "A.TXT" splits into "A" and "TXT". Without a dot, find() gives npos: substr() then takes
        // the whole key as the name, and the extension is empty.
        auto dot = key->find('.');
        entry.name = key->substr(0, dot);
        entry.extension = dot == std::string::npos ? "" : key->substr(dot + 1);
        entry.directory = e.kind == Kind::folder;
        entry.size = entry.directory ? 0 : e.size;
        entry.host = dir->path(e.name);
        out.push_back(std::move(entry));
    }
    // Sorting by name, then extension, makes the result independent of the order in which the host
    // lists its entries.
    std::sort(out.begin(), out.end(), [](const DosEntry& a, const DosEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.extension < b.extension;
    });
    return out;
}

void DosFileSystem::remove(std::string_view dosName) const {
    Located loc = *locate(dosName, Lookup::existing);
    // An empty leaf means the drive's own folder, which has no parent here to remove it from.
    if (loc.leaf.empty()) throw Failure("Path/File access error");
    Fault fault = Fault::none;
    auto dir = loc.root->child(loc.parent, fault);
    if (!dir) throw ioFailure(fault);
    check(dir->remove(loc.leaf));
}

// ---- RandomFile ----

RandomFile::RandomFile() = default;
RandomFile::~RandomFile() = default;
RandomFile::RandomFile(RandomFile&& other) noexcept = default;
RandomFile& RandomFile::operator=(RandomFile&& other) noexcept = default;

// Any file already open is closed first. If openFile() throws, the record length and name are
// still the former ones, since they are set only after it succeeds.
void RandomFile::open(const DosFileSystem& files, std::string_view dosName, int recordLength, Access access) {
    close();
    file_ = files.openFile(dosName, access == Access::readOnly ? host::Access::read : host::Access::createReadWrite);
    recordLength_ = recordLength;
    name_ = std::string(dosName);
}

bool RandomFile::isOpen() const { return static_cast<bool>(file_); }

void RandomFile::close() {
    if (!file_) return;
    // Syncing has to come before closing, while the handle can still be used.
    file_.sync();
    file_.close();
}

std::int64_t RandomFile::lengthBytes() const {
    if (!file_) throw Failure("Bad file number");
    std::int64_t bytes = 0;
    check(file_.size(bytes));
    return bytes;
}

std::string RandomFile::readRecord(std::int64_t k) const {
    if (!file_) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    // The buffer starts as blanks, so a short read needs no padding. With records of 32 bytes in a
    // file of 40, record 2 gets 8 bytes from the file and keeps 24 blanks.
    std::string buf(static_cast<std::size_t>(recordLength_), ' ');
    std::size_t got = 0;
    check(file_.readAt((k - 1) * recordLength_, buf.data(), buf.size(), got));
    return buf;
}

void RandomFile::writeRecord(std::int64_t k, std::string_view data) {
    if (!file_) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    // Data is fitted to the record length: with a length of 10, "ABC" gets 7 blanks and a text of
    // 12 loses its last 2 characters.
    std::string buf(data.substr(0, static_cast<std::size_t>(recordLength_)));
    buf.resize(static_cast<std::size_t>(recordLength_), ' ');
    std::int64_t offset = (k - 1) * recordLength_;
    // Records skipped over read as blanks, like bytes past the end, not as a hole of zeros.
    std::int64_t before = 0;
    check(file_.size(before));
    // With 32-byte records and a file of 64 bytes, record 5 starts at 128: 64 blanks go in front,
    // and 96 bytes are written at 64, leaving a file of 160.
    if (before < offset) {
        buf.insert(0, static_cast<std::size_t>(offset - before), ' ');
        offset = before;
    }
    // One write of the whole record: a killed program leaves it whole or
    // absent. A write that fails part way (a full disk, a file-size limit)
    // is cut back, so that the file is exactly as long as before.
    std::size_t done = 0;
    if (const Fault fault = file_.writeAt(offset, buf, done); fault != Fault::none) {
        std::int64_t now = 0;
        // The length is compared first, because a failed write inside the existing records has not
        // made the file longer and there is nothing to cut.
        if (file_.size(now) == Fault::none && now > before) file_.truncate(before);
        throw ioFailure(fault);
    }
}

// ---- FileLock ----

void FileLock::release() {
    if (lock_) lock_.unlock();
    lock_.close();
}

void FileLock::acquire(const RandomFile& file) {
    // The lock held so far is given up before the new one is tried, so a failed call leaves none
    // held.
    release();
    if (!file.file_) throw Failure("Bad file number");
    const Fault fault = file.file_.lockInto(lock_);
    if (fault == Fault::busy) throw Failure("File already open", file.name() + " is in use by another program");
    check(fault);
}

// ---- TextReader ----

TextReader::TextReader() = default;
TextReader::~TextReader() = default;

bool TextReader::isOpen() const { return static_cast<bool>(file_); }

// Buffer, position and end mark are reset together; otherwise the next file opened would begin
// with bytes, or the end, of the last one.
void TextReader::close() {
    file_.close();
    buf_.clear();
    pos_ = 0;
    eof_ = false;
}

void TextReader::open(const DosFileSystem& files, std::string_view dosName) {
    close();
    file_ = files.openFile(dosName, host::Access::read);
}

// Returns the next byte as 0 to 255 without moving past it, or -1 at the end. The cast to unsigned
// char keeps byte 255 apart from that -1. The file is read only when the buffer is used up.
int TextReader::peek() {
    if (!file_) throw Failure("Bad file number");
    if (pos_ < buf_.size()) return static_cast<unsigned char>(buf_[pos_]);
    if (eof_) return -1;
    buf_.resize(64 * 1024);
    pos_ = 0;
    std::size_t got = 0;
    if (const Fault fault = file_.read(buf_.data(), buf_.size(), got); fault != Fault::none) {
        // The buffer was already enlarged for the read; left that way, the next call would return
        // bytes that never came from the file.
        buf_.clear();
        throw ioFailure(fault);
    }
    buf_.resize(got);
    if (got == 0) {
        // The end is remembered, so later calls return -1 without reading again.
        eof_ = true;
        return -1;
    }
    return static_cast<unsigned char>(buf_[0]);
}

}  // namespace tevrak
