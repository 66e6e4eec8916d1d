#include "tevrak/platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/dos_files_detail.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/whole_file.h"

namespace fs = std::filesystem;

namespace tevrak {

namespace {

using dos_detail::upper;

Failure ioFailure(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return Failure("Disk full");
        case EACCES:
        case EPERM:
        case EROFS: return Failure("Permission denied");
        case ENOENT: return Failure("Path not found");
        case EMFILE:
        case ENFILE: return Failure("Too many files");
        case EISDIR: return Failure("Path/File access error");
        default: return Failure("Device I/O error");
    }
}

}  // namespace

// A DOS name found beneath its drive's folder.
struct DosFileSystem::Located {
    HostFd root;           // the drive's folder
    fs::path rootPath;
    char drive = 'C';
    std::string parent;    // host names from the root to the folder, joined by '/'
    std::string leaf;      // host name in that folder; empty for the root itself
    bool exists = false;

    std::string relative() const {
        if (leaf.empty()) return parent;
        return parent.empty() ? leaf : parent + "/" + leaf;
    }
    fs::path host() const { return relative().empty() ? rootPath : rootPath / relative(); }
};

namespace {

int failWith(int err) {
    errno = err;
    return -1;
}

int openat2Beneath(int root, const char* path, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, root, path, &how, sizeof how));
}

// Links followed in one resolution before it fails as a loop: the kernel's
// own limit, so that both resolvers give the same answers.
constexpr int maxLinks = 40;

// Pushes the components of `path` onto `todo`, the first one last. A
// trailing '/' leaves an empty last component: the folder itself.
void pushComponents(std::vector<std::string>& todo, std::string_view path) {
    std::vector<std::string_view> comps;
    for (std::size_t start = 0;;) {
        std::size_t slash = path.find('/', start);
        std::string_view comp = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!comp.empty() || slash == std::string_view::npos) comps.push_back(comp);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    for (auto it = comps.rbegin(); it != comps.rend(); ++it) todo.emplace_back(*it);
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The target of the link `name` in folder `dir` (`name` "" for a link open
// as `dir` itself): 0, or the errno.
int readLinkTarget(int dir, const char* name, std::string& target) {
    char buf[PATH_MAX];
    ssize_t n = ::readlinkat(dir, name, buf, sizeof buf);
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    if (static_cast<std::size_t>(n) == sizeof buf) return ENAMETOOLONG;
    target.assign(buf, static_cast<std::size_t>(n));
    return 0;
}

// An absolute link target that names a place inside the folder `root`, as
// the part of it beneath the folder: the shortest leading part of the
// target that is the folder itself (by any spelling of its host path) is
// cut off. Nothing is opened on the way, so the rest is resolved beneath
// `root` as any relative name is.
std::optional<std::string> beneathRootOf(int root, std::string_view target) {
    struct stat top {}, st {};
    if (::fstat(root, &top) != 0) return std::nullopt;
    for (std::size_t end = 0;;) {
        const std::string lead(target.substr(0, std::max<std::size_t>(end, 1)));
        if (::stat(lead.c_str(), &st) == 0 && sameFile(st, top))
            return std::string(end + 1 < target.size() ? target.substr(end + 1) : std::string_view{});
        if (end >= target.size()) return std::nullopt;
        end = std::min(target.find('/', end + 1), target.size());
    }
}

// True when folder `dir`, reached by walking down from `root`, still lies
// beneath it: a folder renamed out of the drive during the walk is not.
// openat2 makes the same last check.
bool stillBeneath(int root, int dir) {
    struct stat top {}, here {}, up {};
    if (::fstat(root, &top) != 0 || ::fstat(dir, &here) != 0) return false;
    HostFd parent;
    int cur = dir;
    // Bounded: a folder moved out climbs to the host's root, whose parent is itself.
    for (int level = 0; level < 4096; ++level) {
        if (sameFile(here, top)) return true;
        HostFd next(::openat(cur, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!next || ::fstat(next.get(), &up) != 0 || sameFile(up, here)) return false;
        parent = std::move(next);
        cur = parent.get();
        here = up;
    }
    return false;
}

// The walk: each component opened with O_NOFOLLOW from the folder before
// it, each link read and its target walked from where the link stands. The
// folders walked into are kept open, so ".." goes back along the walk and
// never above `root`; the last component is opened on its folder's
// descriptor, with O_NOFOLLOW, so nothing is checked apart from its use.
int walkBeneath(int root, std::string_view relative, int flags, mode_t mode) {
    std::vector<HostFd> below;  // the folders walked into beneath root
    auto here = [&] { return below.empty() ? root : below.back().get(); };
    std::vector<std::string> todo;
    pushComponents(todo, relative);
    int links = 0;
    // Reads the link open as `link` and queues its target; -1 and errno when
    // the target may not be walked.
    auto follow = [&](int link) {
        if (++links > maxLinks) return failWith(ELOOP);
        std::string to;
        if (int err = readLinkTarget(link, "", to)) return failWith(err);
        if (to[0] == '/') {
            // Absolute: followed only to a place inside, from the top.
            auto inside = beneathRootOf(root, to);
            if (!inside) return failWith(EXDEV);
            below.clear();
            pushComponents(todo, *inside);
            return 0;
        }
        pushComponents(todo, to);
        return 0;
    };
    while (!todo.empty()) {
        const std::string comp = std::move(todo.back());
        todo.pop_back();
        const bool last = todo.empty();
        // "name/" cannot be created, whatever it is.
        if ((flags & O_CREAT) && todo.size() == 1 && todo.back().empty()) return failWith(EISDIR);
        if (comp == "..") {
            if (below.empty()) return failWith(EXDEV);
            below.pop_back();
        }
        const bool folderItself = comp.empty() || comp == "." || comp == "..";
        if (!last && folderItself) continue;
        if (!last) {
            HostFd next(::openat(here(), comp.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat st {};
            if (!next || ::fstat(next.get(), &st) != 0) return -1;
            if (S_ISLNK(st.st_mode)) {
                if (follow(next.get()) != 0) return -1;
            } else if (S_ISDIR(st.st_mode)) {
                below.push_back(std::move(next));
            } else {
                return failWith(ENOTDIR);
            }
            continue;
        }
        if (!below.empty() && !stillBeneath(root, here())) return failWith(EXDEV);
        const char* name = folderItself ? "." : comp.c_str();
        int fd = ::openat(here(), name, flags | O_NOFOLLOW, mode);
        // Only a trailing link makes an O_NOFOLLOW open fail with ELOOP (or
        // ENOTDIR with O_DIRECTORY), or give a link itself with O_PATH.
        if (flags & O_NOFOLLOW) return fd;
        if (fd >= 0) {
            struct stat st {};
            if (!(flags & O_PATH)) return fd;
            HostFd opened(fd);
            if (::fstat(fd, &st) != 0) return -1;
            if (!S_ISLNK(st.st_mode)) return opened.release();
            if (follow(fd) != 0) return -1;
            continue;
        }
        if (errno != ELOOP && errno != ENOTDIR) return -1;
        const int err = errno;
        HostFd link(::openat(here(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!link || ::fstat(link.get(), &st) != 0 || !S_ISLNK(st.st_mode)) return failWith(err);
        if (follow(link.get()) != 0) return -1;
    }
    return failWith(ENOENT);  // not reached: the last component returns
}

// openat2 answers EAGAIN when a rename or mount anywhere on the machine
// raced its check of a "..": it is asked this often before the walk
// resolves that one call.
constexpr int openat2Attempts = 4;

// openat(2) of `relative` beneath the folder `root` (-1 and errno on
// failure): links are followed only as far as they stay beneath it.
// EXDEV or ELOOP tell a path that leads out. Every resolution of a DOS name
// goes through here.
int openBeneath(Resolver resolver, int root, const std::string& relative, int flags, mode_t mode = 0) {
    flags |= O_CLOEXEC;
    if (resolver == Resolver::openat2) {
        for (int attempt = 0; attempt < openat2Attempts; ++attempt) {
            int fd = openat2Beneath(root, relative.empty() ? "." : relative.c_str(), flags, mode);
            // The kernel refuses every absolute link; the walk follows one
            // that leads inside.
            if (fd >= 0 || (errno != EAGAIN && errno != EXDEV)) return fd;
            if (errno == EXDEV) break;
        }
    }
    return walkBeneath(root, relative, flags, mode);
}

bool leadsOut(int err) { return err == EXDEV || err == ELOOP; }

// The host name in folder `dir` whose DOS name is `key`.
std::optional<std::string> entryNamed(int dir, const std::string& key) {
    struct stat st {};
    // The exact spelling first: the common case costs no directory scan.
    if (::fstatat(dir, key.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return key;
    int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* e = ::readdir(d)) {
        std::string k;
        if (DosFileSystem::dosNameOf(e->d_name, &k) && k == key) {
            found = e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

// Where a whole file is written: the folder, the name in it and what is
// there now (nothing for a new file).
struct ReplacedPlace {
    HostFd folder;
    std::string name;
    std::optional<struct stat> existing;
};

// The place that replacing `relative` writes. A link is written through,
// to the file it leads to, so that it stays a link; each link of a chain is
// read where it stands and the folder of its target opened beneath `root`,
// so no chain leads out. 0, or the errno: EISDIR for a folder, EXDEV or
// ELOOP for a name that leads out.
int placeToReplace(Resolver resolver, int root, std::string relative, ReplacedPlace& place) {
    for (int links = 0;; ++links) {
        const std::size_t slash = relative.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : relative.substr(0, slash);
        place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (place.name.empty() || place.name == "." || place.name == "..") return EISDIR;
        place.folder = HostFd(openBeneath(resolver, root, dir, O_RDONLY | O_DIRECTORY));
        if (!place.folder) return errno;
        struct stat st {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? 0 : errno;
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISLNK(st.st_mode)) {
            place.existing = st;
            return 0;
        }
        if (links == maxLinks) return ELOOP;
        std::string to;
        if (int err = readLinkTarget(place.folder.get(), place.name.c_str(), to)) return err;
        if (to[0] == '/') {
            auto inside = beneathRootOf(root, to);
            if (!inside) return EXDEV;
            relative = *inside;
        } else {
            relative = dir.empty() ? to : dir + "/" + to;
        }
    }
}

Failure leadsOutFailure(std::string_view dosName, char drive) {
    return Failure("Bad file name", std::string(dosName) + " leads outside drive " + drive + ":");
}

}  // namespace

int openBeneathFolder(int rootFd, const std::string& relative, int flags, mode_t mode) {
    return openBeneath(availableResolver(), rootFd, relative, flags, mode);
}

bool leadsOutOfFolder(int error) { return leadsOut(error); }

// Any failure of a harmless openat2 selects the walk: ENOSYS from a kernel
// without it, EPERM from a seccomp filter (systemd-nspawn, older container
// runtimes), E2BIG or EINVAL from a kernel that knows it only in part.
Resolver probeResolver() {
    HostFd top(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top) return Resolver::walk;
    HostFd probe(openat2Beneath(top.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    return probe ? Resolver::openat2 : Resolver::walk;
}

Resolver availableResolver() {
    static const Resolver resolver = probeResolver();
    return resolver;
}

DosFileSystem::DosFileSystem(std::map<char, fs::path> drives, Resolver resolver)
    : resolver_(resolver == Resolver::automatic ? availableResolver() : resolver) {
    for (auto& [letter, path] : drives) drives_[upper(letter)] = path;
}


std::optional<DosFileSystem::Located> DosFileSystem::locate(std::string_view dosName, Lookup mode) const {
    Parsed p = parse(dosName, mode != Lookup::forCreate);
    if (mode == Lookup::forCreate && p.keys.empty()) throw Failure("Bad file name");
    Located loc;
    loc.rootPath = p.root;
    loc.drive = p.drive;
    loc.root = HostFd(::open(p.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!loc.root) {
        if (mode == Lookup::optional) return std::nullopt;
        throw dos_detail::missingDriveFolder(p.drive, p.root);
    }
    // `folders`: how many keys make the folder that is not there.
    auto missing = [&](bool last, std::size_t folders) -> std::optional<Located> {
        if (mode == Lookup::optional) return std::nullopt;
        if (last) throw Failure("File not found");
        throw dos_detail::missingFolder(p.drive, p.keys, folders);
    };
    for (std::size_t i = 0; i < p.keys.size(); ++i) {
        const bool last = i + 1 == p.keys.size();
        if (!loc.leaf.empty()) loc.parent = loc.relative();
        loc.leaf.clear();
        HostFd dir(openBeneath(resolver_, loc.root.get(), loc.parent, O_RDONLY | O_DIRECTORY));
        if (!dir) return missing(false, i);
        auto name = entryNamed(dir.get(), p.keys[i]);
        if (!name) {
            if (last && mode == Lookup::forCreate) {
                loc.leaf = p.spelled[i];
                return loc;
            }
            return missing(last, i + 1);
        }
        loc.leaf = *name;
    }
    // A link is there only if it stays beneath the drive (a dangling one is
    // not there either); for a create the open itself decides.
    if (mode != Lookup::forCreate) {
        HostFd target(openBeneath(resolver_, loc.root.get(), loc.relative(), O_PATH));
        if (!target) return missing(true, p.keys.size());
    }
    loc.exists = true;
    return loc;
}

fs::path DosFileSystem::resolveExisting(std::string_view dosName) const {
    return locate(dosName, Lookup::existing)->host();
}

fs::path DosFileSystem::resolveForCreate(std::string_view dosName) const {
    Located loc = *locate(dosName, Lookup::forCreate);
    if (loc.exists) {
        HostFd target(openBeneath(resolver_, loc.root.get(), loc.relative(), O_PATH));
        struct stat st {};
        if (!target || ::fstat(target.get(), &st) != 0) throw leadsOutFailure(dosName, loc.drive);
        if (S_ISDIR(st.st_mode)) throw Failure("Path/File access error");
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
        return loc && HostFd(openBeneath(resolver_, loc->root.get(), loc->relative(), O_PATH | O_DIRECTORY));
    } catch (const Failure&) {
        return false;
    }
}

HostFd DosFileSystem::openFile(std::string_view dosName, int flags) const {
    Located loc = *locate(dosName, (flags & O_CREAT) ? Lookup::forCreate : Lookup::existing);
    // Non-blocking, so that a FIFO under a file's name cannot hang the open.
    HostFd fd(openBeneath(resolver_, loc.root.get(), loc.relative(), flags | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd) {
        const int err = errno;
        if (leadsOut(err)) throw leadsOutFailure(dosName, loc.drive);
        if (err == EACCES || err == EPERM || err == EROFS) {
            const bool writing = (flags & O_ACCMODE) != O_RDONLY;
            throw Failure("Permission denied", dos_detail::refusedAccess(dosName, loc.exists, writing, err == EROFS));
        }
        throw ioFailure(err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw ioFailure(errno);
    if (!S_ISREG(st.st_mode)) throw Failure("Path/File access error");
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void DosFileSystem::replaceFile(std::string_view dosName, std::string_view bytes) const {
    Located loc = *locate(dosName, Lookup::forCreate);
    ReplacedPlace place;
    if (int err = placeToReplace(resolver_, loc.root.get(), loc.relative(), place)) {
        if (leadsOut(err)) throw leadsOutFailure(dosName, loc.drive);
        throw ioFailure(err);
    }
    // The rights of the file replaced, not the umask's.
    const bool keepMode = place.existing && S_ISREG(place.existing->st_mode);
    const mode_t mode = keepMode ? place.existing->st_mode & 07777 : 0666;
    const HostFd& dir = place.folder;
    // A leading dot keeps the temporary name out of the DOS listings.
    std::string temp;
    HostFd out = createFreshFile(dir.get(), "." + place.name + ".", mode, &temp);
    if (!out) throw ioFailure(errno);
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(out.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            out.reset();
            ::unlinkat(dir.get(), temp.c_str(), 0);
            throw ioFailure(err);
        }
        done += static_cast<std::size_t>(n);
    }
    const std::optional<mode_t> rights = keepMode ? std::optional<mode_t>(mode) : std::nullopt;
    if (int err = commitWholeFile(std::move(out), dir.get(), temp, dir.get(), place.name, rights)) throw ioFailure(err);
}

std::vector<DosEntry> DosFileSystem::list(std::string_view dosDirectory) const {
    Located loc = *locate(dosDirectory, Lookup::existing);
    const std::string base = loc.relative();
    HostFd dirFd(openBeneath(resolver_, loc.root.get(), base, O_RDONLY | O_DIRECTORY));
    if (!dirFd) {
        // The folder is there, but this user may not read it: say which.
        if (errno == EACCES || errno == EPERM)
            throw Failure("Permission denied", std::string(dosDirectory) + " (" + loc.host().string() + "): Access denied");
        throw Failure("Path not found");
    }
    DIR* d = ::fdopendir(dirFd.get());
    if (!d) throw ioFailure(errno);
    dirFd.release();
    std::vector<DosEntry> out;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        std::string key;
        if (!dosNameOf(e->d_name, &key)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            // Shown as what it leads to, if that is inside the drive.
            const std::string path = base.empty() ? e->d_name : base + "/" + e->d_name;
            HostFd target(openBeneath(resolver_, loc.root.get(), path, O_PATH));
            if (!target || ::fstat(target.get(), &st) != 0) continue;
        }
        // Pipes, sockets and devices are no DOS files.
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        DosEntry entry;
        auto dot = key.find('.');
        entry.name = key.substr(0, dot);
        entry.extension = dot == std::string::npos ? "" : key.substr(dot + 1);
        entry.directory = S_ISDIR(st.st_mode);
        entry.size = entry.directory ? 0 : static_cast<std::uintmax_t>(st.st_size);
        entry.host = loc.host() / e->d_name;
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const DosEntry& a, const DosEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.extension < b.extension;
    });
    return out;
}

void DosFileSystem::remove(std::string_view dosName) const {
    Located loc = *locate(dosName, Lookup::existing);
    if (loc.leaf.empty()) throw Failure("Path/File access error");
    HostFd dir(openBeneath(resolver_, loc.root.get(), loc.parent, O_RDONLY | O_DIRECTORY));
    if (!dir) throw ioFailure(errno);
    // A link is removed itself, never what it leads to.
    if (::unlinkat(dir.get(), loc.leaf.c_str(), 0) != 0) throw ioFailure(errno);
}

// ---- RandomFile ----

RandomFile::~RandomFile() {
    if (fd_ >= 0) ::close(fd_);
}

RandomFile::RandomFile(RandomFile&& other) noexcept
    : fd_(other.fd_), recordLength_(other.recordLength_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

RandomFile& RandomFile::operator=(RandomFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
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
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
}

std::int64_t RandomFile::lengthBytes() const {
    if (fd_ < 0) throw Failure("Bad file number");
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ioFailure(errno);
    return st.st_size;
}

std::string RandomFile::readRecord(std::int64_t k) const {
    if (fd_ < 0) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    std::string buf(static_cast<std::size_t>(recordLength_), ' ');
    off_t offset = static_cast<off_t>((k - 1) * recordLength_);
    std::size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = ::pread(fd_, buf.data() + got, buf.size() - got, offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ioFailure(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return buf;
}

void RandomFile::writeRecord(std::int64_t k, std::string_view data) {
    if (fd_ < 0) throw Failure("Bad file number");
    if (k < 1) throw Failure("Bad record number");
    std::string buf(data.substr(0, static_cast<std::size_t>(recordLength_)));
    buf.resize(static_cast<std::size_t>(recordLength_), ' ');
    off_t offset = static_cast<off_t>((k - 1) * recordLength_);
    // Records skipped over read as blanks, like bytes past the end, not as a hole of zeros.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw ioFailure(errno);
    if (st.st_size < offset) {
        buf.insert(0, static_cast<std::size_t>(offset - st.st_size), ' ');
        offset = st.st_size;
    }
    // One pwrite of the whole record: a killed program leaves it whole or
    // absent. A write that fails part way (a full disk, a file-size limit)
    // is cut back, so that the file is exactly as long as before.
    std::size_t done = 0;
    while (done < buf.size()) {
        ssize_t n = ::pwrite(fd_, buf.data() + done, buf.size() - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            struct stat now {};
            if (::fstat(fd_, &now) == 0 && now.st_size > st.st_size) {
                while (::ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
                }
            }
            throw ioFailure(err);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Unlocked explicitly: the data file's own descriptor shares the lock and
// may stay open.
void FileLock::release() {
    if (fd_) ::flock(fd_.get(), LOCK_UN);
    fd_.reset();
}

void FileLock::acquire(const RandomFile& file) {
    release();
    if (file.fd_ < 0) throw Failure("Bad file number");
    // A descriptor of its own (not inherited by a printer command) on the
    // same open file, so that the lock outlives closing the data file.
    HostFd fd(::fcntl(file.fd_, F_DUPFD_CLOEXEC, 0));
    if (!fd) throw ioFailure(errno);
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK)
            throw Failure("File already open", file.name() + " is in use by another program");
        throw ioFailure(errno);
    }
    fd_ = std::move(fd);
}

// ---- TextReader ----

TextReader::~TextReader() { close(); }

void TextReader::close() {
    if (fd_ >= 0) ::close(fd_);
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
    for (;;) {
        ssize_t n = ::read(fd_, buf_.data(), buf_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            buf_.clear();
            throw ioFailure(errno);
        }
        buf_.resize(static_cast<std::size_t>(n));
        if (n == 0) {
            eof_ = true;
            return -1;
        }
        return static_cast<unsigned char>(buf_[0]);
    }
}

}  // namespace tevrak
