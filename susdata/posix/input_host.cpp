// The files susdata reads on POSIX hosts: a FIFO or a serial port is
// refused without waiting for a writer or a carrier.
#include "susdata/input_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "susdata/output.h"

namespace susdata::host {

tevrak::HostFd openInput(const std::string& name) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, and that of
    // a serial port for its carrier: the refusal would never come.
    int fd;
    do fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw systemFailure(name, errno);
    tevrak::HostFd in(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw systemFailure(name, errno);
    if (!S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) throw systemFailure(name, EISDIR);
        if (S_ISFIFO(st.st_mode)) throw tevrak::Failure(name + ": a FIFO, not a regular file (susdata reads only files)");
        throw tevrak::Failure(name + ": not a regular file");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return in;
}

std::size_t readInput(const tevrak::HostFd& in, char* to, std::size_t n, const std::string& name) {
    for (;;) {
        const ssize_t got = ::read(in.get(), to, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw systemFailure(name, errno);
    }
}

}  // namespace susdata::host
