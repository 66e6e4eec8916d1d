// susdata's outputs on POSIX hosts: stat, open without waiting, signals.
#include "susdata/output_host.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "susdata/output.h"

namespace susdata::host {

Target targetOf(const std::filesystem::path& path, const std::string& name) {
    Target target;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return target;
    if (S_ISDIR(st.st_mode)) {
        target.kind = Target::Kind::folder;
        return target;
    }
    if (S_ISREG(st.st_mode)) {
        target.kind = Target::Kind::file;
        // Only the permissions: a set-user-ID bit does not pass to new contents.
        target.rights = st.st_mode & 0777;
        return target;
    }
    // A device or FIFO is written into, as the shell's > does. Opened
    // without waiting: a FIFO that nobody reads would hold the open for ever.
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ENXIO && S_ISFIFO(st.st_mode))
        throw tevrak::Failure(name + ": a FIFO that nobody reads (its reader must open it first)");
    if (fd < 0) throw systemFailure(name, errno);
    target.direct = tevrak::host::File(fd);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))
        throw tevrak::Failure(name + ": replaced while it was opened");
    target.kind = Target::Kind::direct;
    return target;
}

tevrak::host::File standardOutput() { return tevrak::host::File(::fcntl(1, F_DUPFD_CLOEXEC, 0)); }

void writeAll(const tevrak::host::File& file, std::string_view bytes, const std::string& name) {
    const int fd = static_cast<int>(file.native());
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemFailure(name, errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

tevrak::Failure failure(const std::string& name) { return systemFailure(name, errno); }

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int terminalColumns() {
    winsize ws{};
    return ::isatty(1) && ::ioctl(1, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

// The soft limit, as far as the hard one allows.
void allowOpenFiles(std::size_t files) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = static_cast<rlim_t>(files) + 64;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {

// A signal's handler may only make system calls: each temporary is kept
// as descriptors and names that stay put while it is armed.
struct Pending {
    std::atomic<bool> armed{false};
    int parent = -1, folder = -1;
    const char* folderName = nullptr;  // in `parent`
    const char* fileName = nullptr;    // in `folder`
};
Pending pending[temporarySlots];
static_assert(std::atomic<bool>::is_always_lock_free);

// The signals whose handler removes them.
constexpr int ending[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

void removePending(int sig) {
    const int saved = errno;
    for (Pending& p : pending)
        if (p.armed.load()) {
            ::unlinkat(p.folder, p.fileName, 0);
            ::unlinkat(p.parent, p.folderName, AT_REMOVEDIR);
        }
    errno = saved;
    // The handler was reset on entry: the signal ends the program as it
    // would have, once this returns.
    ::raise(sig);
}

}  // namespace

void armTemporary(int slot, const tevrak::host::Folder& parent, const std::string& folderName,
                  const tevrak::host::Folder& folder, const std::string& fileName) {
    Pending& p = pending[slot];
    p.parent = static_cast<int>(parent.native());
    p.folder = static_cast<int>(folder.native());
    p.folderName = folderName.c_str();
    p.fileName = fileName.c_str();
    p.armed.store(true);
}

// The file goes by its name: an open descriptor keeps nothing back.
void holdTemporaryFile(int, const tevrak::host::File*) {}

void disarmTemporary(int slot) { pending[slot].armed.store(false); }

void removeTemporariesWhenKilled() {
    struct sigaction action {};
    action.sa_handler = removePending;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : ending) sigaddset(&action.sa_mask, sig);
    for (int sig : ending) {
        struct sigaction old {};
        // An ignored signal (nohup) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::sigaction(sig, &action, nullptr);
    }
}

}  // namespace susdata::host
