// Open files on POSIX hosts: descriptors, pread and pwrite, flock.
#include "tevrak/platform/file_host.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tevrak/platform/posix/host_faults.h"

namespace tevrak::host {

namespace {

int fdOf(std::intptr_t h) { return static_cast<int>(h); }

}  // namespace

// EINTR counts as closed: Linux has freed the descriptor by then, and a retry could close a file
// that another thread has just opened. An invalid handle is no fault.
Fault File::close() {
    if (h_ == invalid) return Fault::none;
    const int fd = fdOf(release());
    return ::close(fd) == 0 || errno == EINTR ? Fault::none : faultOf(errno);
}

// Reading on after a short pread makes got < n without a fault mean end of file: 100 bytes asked
// at offset 950 of a 1000-byte file take 50, then 0 at offset 1000, and got is 50. On a fault got
// still counts what arrived before it.
Fault File::readAt(std::int64_t offset, char* to, std::size_t n, std::size_t& got) const {
    for (got = 0; got < n;) {
        ssize_t r = ::pread(fdOf(h_), to + got, n - got, static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return faultOf(errno);
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return Fault::none;
}

// One successful read at the file's own position is enough, so fewer than n bytes do not mean the
// end. On a fault got is left as it was.
Fault File::read(char* to, std::size_t n, std::size_t& got) const {
    for (;;) {
        ssize_t r = ::read(fdOf(h_), to, n);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return faultOf(errno);
        got = static_cast<std::size_t>(r);
        return Fault::none;
    }
}

// After a fault done tells how much of the text is already in the file, as when the disk fills
// halfway.
Fault File::writeAt(std::int64_t offset, std::string_view bytes, std::size_t& done) const {
    for (done = 0; done < bytes.size();) {
        ssize_t n = ::pwrite(fdOf(h_), bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return faultOf(errno);
        done += static_cast<std::size_t>(n);
    }
    return Fault::none;
}

// Goes on from the file's own position and gives no count, so a fault does not tell how much was
// written.
Fault File::write(std::string_view bytes) const {
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fdOf(h_), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return faultOf(errno);
        done += static_cast<std::size_t>(n);
    }
    return Fault::none;
}

Fault File::size(std::int64_t& bytes) const {
    struct stat st {};
    if (::fstat(fdOf(h_), &st) != 0) return faultOf(errno);
    bytes = st.st_size;
    return Fault::none;
}

Fault File::truncate(std::int64_t bytes) const {
    while (::ftruncate(fdOf(h_), static_cast<off_t>(bytes)) != 0)
        if (errno != EINTR) return faultOf(errno);
    return Fault::none;
}

Fault File::sync() const { return ::fsync(fdOf(h_)) == 0 ? Fault::none : faultOf(errno); }

Fault File::keepRights(std::uint32_t rights) const {
    return ::fchmod(fdOf(h_), static_cast<mode_t>(rights)) == 0 ? Fault::none : faultOf(errno);
}

// A descriptor of its own (not inherited by a printer command) on the
// same open file, so that the lock outlives closing the data file.
Fault File::lockInto(File& lock) const {
    File own(::fcntl(fdOf(h_), F_DUPFD_CLOEXEC, 0));
    if (!own) return faultOf(errno);
    while (::flock(fdOf(own.h_), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // LOCK_NB keeps this from waiting: a lock held through another open of the file is busy at
        // once, and `lock` stays as it was.
        return errno == EWOULDBLOCK ? Fault::busy : faultOf(errno);
    }
    lock = std::move(own);
    return Fault::none;
}

// Unlocked explicitly: the data file's own descriptor shares the lock and
// may stay open.
void File::unlock() const { ::flock(fdOf(h_), LOCK_UN); }

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

long lastError() { return errno; }
void setLastError(long code) { errno = static_cast<int>(code); }

}  // namespace tevrak::host
