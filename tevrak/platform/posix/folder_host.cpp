// The drive's folders and files on POSIX hosts: every name is resolved
// beneath the top folder in the same call that uses it (posix/beneath.h).
#include "tevrak/platform/folder_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tevrak/platform/host_fd.h"
#include "tevrak/platform/posix/beneath.h"
#include "tevrak/platform/posix/host_faults.h"

namespace fs = std::filesystem;

namespace tevrak::host {

namespace {

Kind kindOfMode(mode_t mode) {
    if (S_ISDIR(mode)) return Kind::folder;
    if (S_ISREG(mode)) return Kind::file;
    return Kind::other;
}

}  // namespace

// Two descriptors serve two kinds of lookup: paths that may have several parts or links go through
// `top` and the resolver, single names in this folder straight through `fd`. `top` is shared with
// each child, so it stays open as long as one of them lives.
struct Folder::State {
    std::shared_ptr<const HostFd> top;  // the folder nothing leads out of
    fs::path topPath;
    Resolver resolver = Resolver::walk;
    std::string relative;  // this folder beneath the top
    HostFd fd;             // this folder

    // In folder A the name B/C gives A/B/C; in the top folder, whose `relative` is empty, it stays
    // B/C. An empty name means this folder itself.
    std::string beneath(const std::string& name) const {
        if (name.empty()) return relative;
        return relative.empty() ? name : relative + "/" + name;
    }
    int openBeneathTop(const std::string& name, int flags, mode_t mode = 0) const {
        return openBeneath(resolver, top->get(), beneath(name), flags, mode);
    }
};

Folder::Folder(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined here, where State is complete, as unique_ptr needs to destroy it. A folder moved from
// has no State and may only be assigned or destroyed.
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

std::optional<Folder> Folder::open(const fs::path& path, const Resolution* resolution) {
    HostFd top(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!top) return std::nullopt;
    auto s = std::make_unique<State>();
    s->resolver = resolution ? resolution->resolver : availableResolver();
    // A duplicate of an O_PATH descriptor is one too: it can start lookups but not be read or
    // synced, which list() and renameOver() allow for.
    s->fd = HostFd(::fcntl(top.get(), F_DUPFD_CLOEXEC, 0));
    s->top = std::make_shared<const HostFd>(std::move(top));
    s->topPath = path;
    return Folder(std::move(s));
}

std::optional<Folder> Folder::ofHandle(std::intptr_t handle) {
    HostFd top(::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0));
    HostFd fd(::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0));
    if (!top || !fd) return std::nullopt;
    auto s = std::make_unique<State>();
    s->top = std::make_shared<const HostFd>(std::move(top));
    // The handle came without a name, so path() builds on /proc: such paths hold only in this
    // process and while `top` is open.
    s->topPath = "/proc/self/fd/" + std::to_string(s->top->get());
    s->resolver = availableResolver();
    s->fd = std::move(fd);
    return Folder(std::move(s));
}

std::optional<Folder> Folder::child(const std::string& relative, Fault& fault) const {
    HostFd fd(s_->openBeneathTop(relative, O_RDONLY | O_DIRECTORY));
    if (!fd) {
        // Whatever keeps a walk out of it, a folder that leads out is not there.
        fault = errno == EACCES || errno == EPERM ? Fault::denied : Fault::missing;
        return std::nullopt;
    }
    auto s = std::make_unique<State>(State{s_->top, s_->topPath, s_->resolver, s_->beneath(relative), std::move(fd)});
    fault = Fault::none;
    return Folder(std::move(s));
}

// A link is not followed: it is Kind::other with the size of the link itself, whatever it leads
// to.
std::optional<Entry> Folder::entry(const std::string& name) const {
    struct stat st {};
    if (::fstatat(s_->fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Entry{name, name, S_ISLNK(st.st_mode) ? Kind::other : kindOfMode(st.st_mode),
                 static_cast<std::uintmax_t>(st.st_size)};
}

Fault Folder::list(std::vector<Entry>& out, Detail detail) const {
    // Opening "." again gives a readable descriptor where `fd` is O_PATH, and a reading position
    // of its own, so each listing starts at the first entry.
    int fd = ::openat(s_->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return faultOf(errno);
    DIR* d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        return faultOf(err);
    }
    while (dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..") continue;
        // Without Detail::entries the caller gets just this: the name, with kind missing and size
        // 0, at no cost of a stat per entry.
        Entry entry{std::string(name), std::string(name), Kind::missing, 0};
        if (detail == Detail::entries) {
            struct stat st {};
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                // Shown as what it leads to, if that is beneath the top.
                HostFd target(s_->openBeneathTop(entry.name, O_PATH));
                // On success st now describes the target, so kind and size below are the target's;
                // a link to nothing is leadsOut as well.
                if (!target || ::fstat(target.get(), &st) != 0) {
                    entry.kind = Kind::leadsOut;
                    out.push_back(std::move(entry));
                    continue;
                }
            }
            entry.kind = kindOfMode(st.st_mode);
            entry.size = static_cast<std::uintmax_t>(st.st_size);
        }
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    return Fault::none;
}

Kind Folder::kindOf(const std::string& relative) const {
    HostFd target(s_->openBeneathTop(relative, O_PATH));
    struct stat st {};
    if (!target) return leadsOutOfFolder(errno) ? Kind::leadsOut : Kind::missing;
    if (::fstat(target.get(), &st) != 0) return Kind::missing;
    return kindOfMode(st.st_mode);
}

Fault Folder::openFile(const std::string& relative, Access access, File& out) const {
    const int flags = access == Access::read ? O_RDONLY : access == Access::readWrite ? O_RDWR : O_RDWR | O_CREAT;
    // Non-blocking, so that a FIFO under a file's name cannot hang the open.
    HostFd fd(s_->openBeneathTop(relative, flags | O_NOCTTY | O_NONBLOCK, 0666));
    if (!fd) return faultOf(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return faultOf(errno);
    // A folder asked for with Access::read gets as far as this and is notFile; with write access
    // the open has failed with EISDIR, which faultOf() makes isFolder.
    if (!S_ISREG(st.st_mode)) return Fault::notFile;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    out = File(fd.release());
    return Fault::none;
}

Fault Folder::remove(const std::string& name) const {
    return ::unlinkat(s_->fd.get(), name.c_str(), 0) == 0 ? Fault::none : faultOf(errno);
}

// A link is written through, to the file it leads to, so that it stays a
// link; each link of a chain is read where it stands and the folder of its
// target opened beneath the top, so no chain leads out.
Fault Folder::placeToReplace(const std::string& relativeName, Place& place) const {
    std::string relative = relativeName;
    // Each turn splits off the last name and looks at it. If A/X is a link to ../B/Y, the next
    // turn has A/../B/Y: folder A/../B, opened beneath the top again, and name Y.
    for (int links = 0;; ++links) {
        const std::size_t slash = relative.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : relative.substr(0, slash);
        place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
        if (place.name.empty() || place.name == "." || place.name == "..") return Fault::isFolder;
        HostFd fd(s_->openBeneathTop(dir, O_RDONLY | O_DIRECTORY));
        if (!fd) return faultOf(errno);
        place.folder = Folder(std::make_unique<State>(State{s_->top, s_->topPath, s_->resolver, s_->beneath(dir), {}}));
        place.folder->s_->fd = std::move(fd);
        // Borrowed from place.folder, which the next turn replaces; good for this turn only.
        const int folderFd = place.folder->s_->fd.get();
        struct stat st {};
        // Nothing there yet is success: the place is known, and place.rights is not set.
        if (::fstatat(folderFd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Fault::none : faultOf(errno);
        if (S_ISDIR(st.st_mode)) return Fault::isFolder;
        if (!S_ISLNK(st.st_mode)) {
            // The rights of the file replaced, not the umask's.
            if (S_ISREG(st.st_mode)) place.rights = st.st_mode & 07777;
            return Fault::none;
        }
        // `links` counts those already followed, so after maxLinks of them one more is refused; a
        // ring of links ends here.
        if (links == maxLinks) return Fault::leadsOut;
        std::string to;
        if (int err = readLinkTarget(folderFd, place.name.c_str(), to)) return faultOf(err);
        if (to[0] == '/') {
            std::string inside;
            if (!beneathRootOf(s_->top->get(), to, inside)) return Fault::leadsOut;
            relative = inside;
        } else {
            relative = dir.empty() ? to : dir + "/" + to;
        }
    }
}

Fault Folder::createExclusive(const std::string& name, File& out) const {
    int fd;
    // O_EXCL fails on an existing name, even a link to nothing, so a file that was there before is
    // not overwritten.
    do fd = ::openat(s_->fd.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return faultOf(errno);
    out = File(fd);
    return Fault::none;
}

Fault Folder::renameOver(const std::string& from, const Folder& into, const std::string& to) const {
    // Both folders must be on one file system, or EXDEV makes it leadsOut. Past this point the new
    // name is in place, so the syncs below report no fault.
    if (::renameat(s_->fd.get(), from.c_str(), into.s_->fd.get(), to.c_str()) != 0) return faultOf(errno);
    // The rename itself is on disk only once the folder is (a top folder's
    // own descriptor only names it: synced through a readable one).
    if (::fsync(into.s_->fd.get()) != 0 && errno == EBADF) {
        const HostFd readable(::openat(into.s_->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable) ::fsync(readable.get());
    }
    return Fault::none;
}

std::optional<Folder> Folder::createPrivateFolder(const std::string& name, Fault& fault) const {
    if (::mkdirat(s_->fd.get(), name.c_str(), 0700) != 0) {
        fault = faultOf(errno);
        return std::nullopt;
    }
    // The name may have changed hands since mkdirat(): O_NOFOLLOW refuses a link, and the owner
    // check a folder of another user.
    HostFd fd(::openat(s_->fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid()) {
        fault = Fault::leadsOut;
        return std::nullopt;
    }
    // The umask may have taken the owner's rights too.
    if (::fchmod(fd.get(), 0700) != 0) {
        fault = faultOf(errno);
        return std::nullopt;
    }
    auto s = std::make_unique<State>();
    s->fd = HostFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!s->fd) {
        fault = faultOf(errno);
        return std::nullopt;
    }
    // The new folder is its own top: links in it are resolved beneath it, not beneath the folder
    // it was made in.
    s->top = std::make_shared<const HostFd>(std::move(fd));
    s->resolver = s_->resolver;
    const fs::path byHandle = "/proc/self/fd/" + std::to_string(s->top->get());
    struct stat named {};
    // /proc may not be mounted or may show something else, so its path is used only if it reaches
    // the same device and inode; otherwise the path runs through the parent's name.
    const bool proc = ::stat(byHandle.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino;
    s->topPath = proc ? byHandle : path(name);
    fault = Fault::none;
    return Folder(std::move(s));
}

Fault Folder::removeFolder(const std::string& name) const {
    // Takes an empty folder only; one with files in it fails with ENOTEMPTY, which faultOf() gives
    // as io.
    return ::unlinkat(s_->fd.get(), name.c_str(), AT_REMOVEDIR) == 0 ? Fault::none : faultOf(errno);
}

std::intptr_t Folder::native() const { return s_->fd.get(); }

std::string Folder::hostName(std::string_view spelled) { return std::string(spelled); }

fs::path Folder::path(const std::string& relative) const {
    const std::string beneath = s_->beneath(relative);
    // Joining an empty name would add a slash at the end.
    return beneath.empty() ? s_->topPath : s_->topPath / beneath;
}

}  // namespace tevrak::host
