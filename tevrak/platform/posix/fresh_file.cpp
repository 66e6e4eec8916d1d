/*
 * Makes a new file under a unique name for the caller to fill, then puts it in place of the old
 * one; its bytes are synced before the rename, so the name does not come to stand for bytes not
 * yet on disk.
 */
#include "tevrak/platform/posix/fresh_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tevrak {

HostFd createFreshFile(int folder, const std::string& prefix, mode_t mode, std::string* name) {
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0;; ++attempt) {
        *name = prefix + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        int fd;
        do fd = ::openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        while (fd < 0 && errno == EINTR);
        // Only a taken name is tried again, with the next serial; attempts 0 to 101 make at most
        // 102 names.
        if (fd >= 0 || errno != EEXIST || attempt > 100) return HostFd(fd);
    }
}

int commitWholeFile(HostFd file, int freshFolder, const std::string& freshName, int folder, const std::string& name,
                    std::optional<mode_t> mode) {
    // Takes the errno by value, before reset() and unlinkat() can change it.
    auto fail = [&](int err) {
        file.reset();
        ::unlinkat(freshFolder, freshName.c_str(), 0);
        return err;
    };
    if (mode && ::fchmod(file.get(), *mode) != 0) return fail(errno);
    if (::fsync(file.get()) != 0) return fail(errno);
    if (::close(file.release()) != 0) return fail(errno);
    if (::renameat(freshFolder, freshName.c_str(), folder, name.c_str()) != 0) return fail(errno);
    // The rename itself is on disk only once the folder is.
    ::fsync(folder);
    return 0;
}

}  // namespace tevrak
