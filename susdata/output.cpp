#include "susdata/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

void writeAll(int fd, std::string_view bytes, const std::string& name) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw systemFailure(name, errno);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

tevrak::Failure systemFailure(const std::string& name, int err) {
    return tevrak::Failure(name + ": " + std::strerror(err));
}

void FdSink::write(std::string_view text) {
    if (buf_.size() + text.size() > bufferSize) {
        flush();
        if (text.size() > bufferSize) {
            writeAll(fd_, text, name_);
            return;
        }
    }
    buf_.append(text);
}

void FdSink::flush() {
    try {
        writeAll(fd_, buf_, name_);
    } catch (const tevrak::Failure&) {
        buf_.clear();  // given up, so that it is reported once
        throw;
    }
    buf_.clear();
}

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)), sink_(-1, path_.string()) {
    struct stat st {};
    mode_t mode = 0666;  // narrowed by the umask, as for any new file
    const bool exists = ::stat(path_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw systemFailure(path_.string(), EISDIR);
    if (exists && S_ISREG(st.st_mode)) mode = st.st_mode & 07777;
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    // A leading dot keeps the unfinished file out of listings.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = folder / ("." + path_.filename().string() + "." + std::to_string(::getpid()) + "-" +
                          std::to_string(serial++));
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd_ < 0 && (errno != EEXIST || attempt > 100)) throw systemFailure(path_.string(), errno);
    }
    if (exists) ::fchmod(fd_, mode);  // the umask must not narrow an existing file's rights
    sink_ = FdSink(fd_, path_.string());
}

OutputFile::~OutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temp_.c_str());
}

const std::filesystem::path& OutputFile::temporaryPath() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return temp_;
}

void OutputFile::commit() {
    if (fd_ >= 0) {
        sink_.flush();
    } else {
        fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw systemFailure(path_.string(), errno);
    }
    if (::fsync(fd_) != 0) throw systemFailure(path_.string(), errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw systemFailure(path_.string(), errno);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) throw systemFailure(path_.string(), errno);
    committed_ = true;
    // The rename is on disk only once the folder is.
    const std::filesystem::path folder = path_.has_parent_path() ? path_.parent_path() : ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace susdata
