#include "tevrak/platform/posix/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tevrak/platform/host_fd.h"

namespace tevrak {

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

}  // namespace

int readLinkTarget(int dir, const char* name, std::string& target) {
    char buf[PATH_MAX];
    ssize_t n = ::readlinkat(dir, name, buf, sizeof buf);
    if (n < 0) return errno;
    if (n == 0) return ENOENT;
    if (static_cast<std::size_t>(n) == sizeof buf) return ENAMETOOLONG;
    target.assign(buf, static_cast<std::size_t>(n));
    return 0;
}

// The shortest leading part of the target that is the folder itself (by any
// spelling of its host path) is cut off. Nothing is opened on the way, so
// the rest is resolved beneath `root` as any relative name is.
bool beneathRootOf(int root, std::string_view target, std::string& inside) {
    struct stat top {}, st {};
    if (::fstat(root, &top) != 0) return false;
    for (std::size_t end = 0;;) {
        const std::string lead(target.substr(0, std::max<std::size_t>(end, 1)));
        if (::stat(lead.c_str(), &st) == 0 && sameFile(st, top)) {
            inside = std::string(end + 1 < target.size() ? target.substr(end + 1) : std::string_view{});
            return true;
        }
        if (end >= target.size()) return false;
        end = std::min(target.find('/', end + 1), target.size());
    }
}

namespace {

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
            std::string inside;
            if (!beneathRootOf(root, to, inside)) return failWith(EXDEV);
            below.clear();
            pushComponents(todo, inside);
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

}  // namespace

// openat(2) of `relative` beneath the folder `root` (-1 and errno on
// failure): links are followed only as far as they stay beneath it.
// EXDEV or ELOOP tell a path that leads out. Every resolution of a DOS name
// goes through here.
int openBeneath(Resolver resolver, int root, const std::string& relative, int flags, mode_t mode) {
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


bool leadsOutOfFolder(int err) { return err == EXDEV || err == ELOOP; }

int openBeneathFolder(int rootFd, const std::string& relative, int flags, mode_t mode) {
    return openBeneath(availableResolver(), rootFd, relative, flags, mode);
}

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

namespace host {

const Resolution* resolutionOf(Resolver resolver) {
    static const Resolution openat2{Resolver::openat2}, walk{Resolver::walk};
    if (resolver == Resolver::automatic) resolver = availableResolver();
    return resolver == Resolver::openat2 ? &openat2 : &walk;
}

}  // namespace host

}  // namespace tevrak
