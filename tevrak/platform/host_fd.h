#pragma once
// The one owner of a C runtime file descriptor (POSIX's, or the Windows
// CRT's): closed when it goes.

namespace tevrak {

// The descriptor closed: close(2), or the Windows CRT's _close.
void closeDescriptor(int fd);

// An owned host file descriptor.
class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : fd_(fd) {}
    ~HostFd() { reset(); }
    HostFd(HostFd&& other) noexcept : fd_(other.release()) {}
    HostFd& operator=(HostFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) closeDescriptor(fd_);
        fd_ = fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace tevrak
