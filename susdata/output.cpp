#include "susdata/output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/whole_file.h"

namespace susdata {

void writeAll(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemFailure(name, errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

namespace {

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The private folders not yet committed or removed, for a signal that ends
// the program: its handler may only make system calls, so each is kept as
// descriptors and names that stay put while it is armed.
struct Pending {
    std::atomic<bool> armed{false};
    int parent = -1, folder = -1;
    const char* folderName = nullptr;  // in `parent`
    const char* fileName = nullptr;    // in `folder`
};
Pending pending[5];  // the outputs of one run: magic's five tables at most
static_assert(std::atomic<bool>::is_always_lock_free);

// The signals whose handler removes them.
constexpr int ending[] = {SIGHUP, SIGINT, SIGTERM, SIGPIPE};

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : ending) sigaddset(&set, sig);
    return set;
}

// Those signals held back while a private folder is made and armed: none
// comes between.
class SignalsHeld {
public:
    SignalsHeld() {
        const sigset_t set = endingSignals();
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_;
};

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

void removeTemporariesWhenKilled() {
    struct sigaction action {};
    action.sa_handler = removePending;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = endingSignals();
    for (int sig : ending) {
        struct sigaction old {};
        // An ignored signal (nohup) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::sigaction(sig, &action, nullptr);
    }
}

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
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw systemFailure(name_, EISDIR);
        if (S_ISREG(st.st_mode)) {
            exists_ = true;
            // Only the permissions: a set-user-ID bit does not pass to new contents.
            mode_ = st.st_mode & 0777;
        } else {
            // A device or FIFO is written into, as the shell's > does; it
            // is never replaced by a file. Opened without waiting: a FIFO
            // that nobody reads would hold the open for ever.
            target_ = openRetrying(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (target_ < 0 && errno == ENXIO && S_ISFIFO(st.st_mode))
                throw tevrak::Failure(name_ + ": a FIFO that nobody reads (its reader must open it first)");
            if (target_ < 0) throw systemFailure(name_, errno);
            ::fcntl(target_, F_SETFL, ::fcntl(target_, F_GETFL) & ~O_NONBLOCK);
            if (::fstat(target_, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
                closeIfOpen(target_);
                throw tevrak::Failure(name_ + ": replaced while it was opened");
            }
            direct_ = true;
            fileSink_ = FdSink(target_, name_);
            sink_ = &fileSink_;
            return;
        }
    }
    if (fileName_.empty()) throw systemFailure(name_, EISDIR);
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    folder_ = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw systemFailure(name_, errno);
    try {
        makePrivateFolder(folder_, "." + fileName_ + ".");
        // A new file gets 0666 less the umask, as any.
        do fd_ = ::openat(private_, fileName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) throw systemFailure(name_, errno);
    } catch (...) {
        removeTemporary();
        closeIfOpen(private_);
        closeIfOpen(folder_);
        throw;
    }
    fileSink_ = FdSink(fd_, name_);
    sink_ = &fileSink_;
}

// A folder of mode 0700 in `parent`, owned by this user: nobody else can
// add, remove or swap a file in it.
void OutputFile::makePrivateFolder(int parent, const std::string& prefix) {
    static std::atomic<unsigned> serial{0};
    const SignalsHeld held;
    for (int attempt = 0;; ++attempt) {
        const std::string name = prefix + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        if (::mkdirat(parent, name.c_str(), 0700) == 0) {
            privateName_ = name;
            privateParent_ = parent;
            break;
        }
        if (errno != EEXIST || attempt > 100) throw systemFailure(name_, errno);
    }
    private_ = ::openat(parent, privateName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (private_ < 0 || ::fstat(private_, &st) != 0 || st.st_uid != ::geteuid())
        throw tevrak::Failure(name_ + ": the temporary folder " + privateName_ + " was replaced");
    // The umask may have taken the owner's rights too.
    if (::fchmod(private_, 0700) != 0) throw systemFailure(name_, errno);
    for (int i = 0; i < static_cast<int>(std::size(pending)); ++i)
        if (!pending[i].armed.load()) {
            Pending& p = pending[i];
            p.parent = privateParent_;
            p.folder = private_;
            p.folderName = privateName_.c_str();
            p.fileName = fileName_.c_str();
            p.armed.store(true);
            pendingSlot_ = i;
            break;
        }
}

void OutputFile::removeTemporary() {
    if (private_ < 0) return;
    ::unlinkat(private_, fileName_.c_str(), 0);
    ::unlinkat(privateParent_, privateName_.c_str(), AT_REMOVEDIR);
    if (pendingSlot_ >= 0) pending[pendingSlot_].armed.store(false);
    pendingSlot_ = -1;
}

OutputFile::~OutputFile() {
    closeIfOpen(fd_);
    if (!committed_) removeTemporary();
    closeIfOpen(private_);
    if (privateParent_ != folder_) closeIfOpen(privateParent_);
    closeIfOpen(folder_);
    closeIfOpen(target_);
}

const std::filesystem::path& OutputFile::temporaryPath() {
    if (!byName_) {
        byName_ = true;
        std::filesystem::path byFolderName;
        if (private_ < 0) {
            // Standard output or a device: the book is made in the
            // temporary folder and copied there once complete.
            const std::filesystem::path tmp = std::filesystem::temp_directory_path();
            const int parent = openRetrying(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (parent < 0) throw systemFailure(tmp.string(), errno);
            try {
                makePrivateFolder(parent, ".susdata-");
            } catch (...) {
                removeTemporary();
                ::close(parent);
                throw;
            }
            byFolderName = tmp / privateName_;
        } else {
            byFolderName = (path_.has_parent_path() ? path_.parent_path() : ".") / privateName_;
            closeIfOpen(fd_);
        }
        // Named through this process's descriptor of the folder, the path
        // leads to it even if its name in the shared folder is taken over.
        const std::filesystem::path byDescriptor = "/proc/self/fd/" + std::to_string(private_);
        struct stat a {}, b {};
        const bool proc = ::stat(byDescriptor.c_str(), &a) == 0 && ::fstat(private_, &b) == 0 &&
                          a.st_dev == b.st_dev && a.st_ino == b.st_ino;
        temp_ = (proc ? byDescriptor : byFolderName) / fileName_;
    }
    return temp_;
}

void OutputFile::commit() {
    const char* file = fileName_.c_str();
    if (direct_) {
        if (byName_) {
            // The made book, into the device or onto standard output.
            const int in = ::openat(private_, file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (in < 0) throw systemFailure(name_, errno);
            char buf[1 << 16];
            for (;;) {
                const ssize_t n = ::read(in, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    const int err = errno;
                    ::close(in);
                    throw systemFailure(name_, err);
                }
                if (n == 0) break;
                try {
                    sink_->write(std::string_view(buf, static_cast<std::size_t>(n)));
                } catch (...) {
                    ::close(in);
                    throw;
                }
            }
            ::close(in);
        }
        if (sink_ == &fileSink_) fileSink_.flush();
        committed_ = true;
        removeTemporary();
        return;
    }
    int fd = fd_;
    fd_ = -1;
    try {
        if (fd >= 0) {
            fileSink_.flush();
        } else {
            fd = ::openat(private_, file, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) throw systemFailure(name_, errno);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw systemFailure(name_, errno);
        if (!S_ISREG(st.st_mode)) throw tevrak::Failure(name_ + ": the temporary file is not a regular file");
    } catch (...) {
        if (fd >= 0) ::close(fd);
        throw;
    }
    const auto fresh = tevrak::host::Folder::ofHandle(private_), target = tevrak::host::Folder::ofHandle(folder_);
    if (!fresh || !target) {
        const int err = errno;
        ::close(fd);
        throw systemFailure(name_, err);
    }
    const std::optional<std::uint32_t> rights = exists_ ? std::optional<std::uint32_t>(mode_) : std::nullopt;
    if (tevrak::commitWholeFile(tevrak::host::File(fd), *fresh, fileName_, *target, fileName_, rights) !=
        tevrak::host::Fault::none)
        throw systemFailure(name_, errno);
    committed_ = true;
    removeTemporary();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace susdata
