// The files susdata reads on Windows, through the C runtime's descriptors
// in binary mode, so that the data files' CR LF reach the readers as they are.
#include "susdata/input_host.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "susdata/output.h"

namespace susdata::host {

tevrak::HostFd openInput(const std::string& name) {
    const int fd = ::_open(name.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int err = errno;
        // Windows refuses to open a folder as a file.
        struct _stat64 st {};
        if (err == EACCES && ::_stat64(name.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR)
            throw systemFailure(name, EISDIR);
        throw systemFailure(name, err);
    }
    tevrak::HostFd in(fd);
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) throw systemFailure(name, errno);
    if ((st.st_mode & _S_IFMT) != _S_IFREG) {
        if ((st.st_mode & _S_IFMT) == _S_IFDIR) throw systemFailure(name, EISDIR);
        if ((st.st_mode & _S_IFMT) == _S_IFIFO)
            throw tevrak::Failure(name + ": a FIFO, not a regular file (susdata reads only files)");
        throw tevrak::Failure(name + ": not a regular file");
    }
    return in;
}

std::size_t readInput(const tevrak::HostFd& in, char* to, std::size_t n, const std::string& name) {
    const int got = ::_read(in.get(), to, static_cast<unsigned>(n < INT_MAX ? n : INT_MAX));
    if (got < 0) throw systemFailure(name, errno);
    return static_cast<std::size_t>(got);
}

}  // namespace susdata::host
