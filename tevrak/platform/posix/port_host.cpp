#include "tevrak/platform/port_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/posix/serial_line.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_port.h"

namespace tevrak {

namespace {

speed_t speedOf(int baud) {
    switch (baud) {
        case 75: return B75;
        case 110: return B110;
        case 150: return B150;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 1800: return B1800;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        default: throw Failure("Bad file name");
    }
}

tcflag_t sizeOf(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

// glibc's tcsetattr() fails with EINVAL when the device kept its data bits
// or parity and nothing else changed: a pseudo-terminal is 8N whatever is
// set, so this happens at every open after the first. Such a line is
// taken when the rest is as asked.
bool setButForFraming(int fd, const termios& wanted) {
    if (errno != EINVAL) return false;
    termios got{};
    if (tcgetattr(fd, &got) != 0) return false;
    const tcflag_t framing = CSIZE | PARENB | PARODD | CMSPAR;
    return got.c_iflag == wanted.c_iflag && got.c_oflag == wanted.c_oflag && got.c_lflag == wanted.c_lflag &&
           (got.c_cflag & ~framing) == (wanted.c_cflag & ~framing);
}

// poll() takes whole milliseconds; round up so that a wait never ends
// before its time and then has to be repeated for a fraction.
int pollMilliseconds(double seconds) {
    if (seconds < 0) return -1;
    double ms = std::ceil(seconds * 1000.0);
    if (ms > 2.0e9) ms = 2.0e9;
    return static_cast<int>(ms);
}

// The index of a Unix 98 pseudo-terminal's slave (its masters are /dev/ptmx
// descriptors whose fdinfo names that index); -1 for other devices.
int ptyIndex(dev_t rdev) {
    const unsigned m = major(rdev);
    if (m < 136 || m > 143) return -1;
    return static_cast<int>((m - 136) * 256 + minor(rdev));
}

int ttyIndexOf(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("tty-index:", 0) == 0) return std::atoi(line.c_str() + 10);
    return -1;
}

bool isNumber(const char* name) {
    if (!*name) return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9') return false;
    return true;
}

}  // namespace

// Looks through /proc as fuser does, so it sees only the processes this
// one may look into: for a user those of the same user, which covers a
// terminal or `cat` left on the line (another user's program that locks
// nothing is not seen; one that sets TIOCEXCL refuses the open already).
std::optional<std::string> otherProgramOn(dev_t rdev) {
    DIR* proc = ::opendir("/proc");
    if (!proc) return std::nullopt;
    const std::string self = std::to_string(::getpid());
    const int slave = ptyIndex(rdev);
    std::optional<std::string> found;
    while (!found) {
        const dirent* p = ::readdir(proc);
        if (!p) break;
        if (!isNumber(p->d_name) || p->d_name == self) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (!fds) continue;
        bool holds = false, farEnd = false;
        while (const dirent* f = ::readdir(fds)) {
            if (!isNumber(f->d_name)) continue;
            const std::string link = base + "/fd/" + f->d_name;
            char target[64];
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
            if (n < 5 || std::string_view(target, 5) != "/dev/") continue;
            const std::string_view name(target, static_cast<std::size_t>(n));
            if (name == "/dev/ptmx" || name == "/dev/pts/ptmx") {
                // The other end of a pseudo-terminal is the line's far side.
                if (slave >= 0 && ttyIndexOf(base + "/fdinfo/" + f->d_name) == slave) farEnd = true;
                continue;
            }
            struct stat st {};
            if (::stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev) holds = true;
        }
        ::closedir(fds);
        if (holds && !farEnd) {
            std::string comm;
            std::getline(std::ifstream(base + "/comm"), comm);
            found = comm + " (pid " + p->d_name + ")";
        }
    }
    ::closedir(proc);
    return found;
}

void configureTermios(termios& t, const SerialSettings& settings) {
    cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    if (settings.parityCheck && settings.parity != Parity::none) t.c_iflag |= INPCK;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    t.c_cflag |= CLOCAL | CREAD | sizeOf(settings.dataBits);
    switch (settings.parity) {
        case Parity::none: break;
        case Parity::even: t.c_cflag |= PARENB; break;
        case Parity::odd: t.c_cflag |= PARENB | PARODD; break;
        case Parity::space: t.c_cflag |= PARENB | CMSPAR; break;
        case Parity::mark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    }
    if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t sp = speedOf(settings.baud);
    cfsetispeed(&t, sp);
    cfsetospeed(&t, sp);
}

struct PortHost::State {
    int fd = -1;
    std::string path;  // absolute, as opened
    dev_t rdev = 0;
    double nextHolderLook = 0;  // real seconds
    bool gone = false;

    // The path opened no longer names the device: udev removes the node
    // (and its links) of an adapter that is pulled out.
    bool nodeGone() const {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return st.st_rdev != rdev;
        return errno == ENOENT || errno == ENOTDIR;
    }

    // Another program has the device open (looked at once a second). Root
    // passes TIOCEXCL: a program that opens the line later takes the
    // answers as one that was there before would.
    bool takenElsewhere() {
        MonotonicClock real;
        if (real.now() < nextHolderLook) return false;
        nextHolderLook = real.now() + HostSerialPort::goneCheckSeconds;
        return otherProgramOn(rdev).has_value();
    }
};

PortHost::PortHost(const std::string& devicePath, const SerialSettings& settings) : state_(std::make_unique<State>()) {
    State& s = *state_;
    auto refuse = [&s](Failure failure) {
        ::close(s.fd);
        s.fd = -1;
        throw failure;
    };
    const std::string port = "COM" + std::to_string(settings.port) + ": (" + devicePath + ")";
    const std::string inUse = port + " is in use by another program";
    auto unavailable = [&port](int error) {
        std::string detail = port + ": " + std::strerror(error);
        if (error == EACCES)
            detail += "; join the dialout group (sudo adduser $USER dialout) and log in again";
        return Failure("Device unavailable", detail);
    };
    s.fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s.fd < 0) {
        // EBUSY: another program set TIOCEXCL on the port.
        if (errno == EBUSY) throw Failure("Device unavailable", inUse);
        throw unavailable(errno);
    }
    termios t{};
    if (tcgetattr(s.fd, &t) != 0) refuse(Failure("Device unavailable", port + " is not a serial port"));
    struct stat st {};
    if (::fstat(s.fd, &st) == 0) s.rdev = st.st_rdev;
    std::error_code ec;
    s.path = std::filesystem::absolute(devicePath, ec).string();
    if (ec) s.path = devicePath;
    // Two programs on one port would each get part of every answer. The lock
    // belongs to this open and dies with the process, so a crash leaves none;
    // TIOCEXCL also refuses opens by programs that do not lock (root passes
    // it, but not the lock).
    if (flock(s.fd, LOCK_EX | LOCK_NB) != 0) refuse(Failure("Device unavailable", inUse));
    // A program that takes no lock would take the bridge's answers.
    if (auto other = otherProgramOn(s.rdev)) refuse(Failure("Device unavailable", inUse + ": " + *other));
    (void)ioctl(s.fd, TIOCEXCL);
    try {
        configureTermios(t, settings);
    } catch (const Failure& f) {
        refuse(f);
    }
    if (tcsetattr(s.fd, TCSANOW, &t) != 0 && !setButForFraming(s.fd, t)) refuse(unavailable(errno));
    // Raise DTR and RTS; a pseudo-terminal has no modem lines and says so.
    int lines = TIOCM_DTR | (settings.suppressRts ? 0 : TIOCM_RTS);
    (void)ioctl(s.fd, TIOCMBIS, &lines);
}

PortHost::~PortHost() {
    if (state_->fd < 0) return;
    // A pseudo-terminal keeps the flag while its other end is open.
    (void)ioctl(state_->fd, TIOCNXCL);
    ::close(state_->fd);
}

bool PortHost::gone() const { return state_->gone; }

void PortHost::look() {
    State& s = *state_;
    if (!s.gone && (s.nodeGone() || s.takenElsewhere())) s.gone = true;
}

const std::string& PortHost::device() const { return state_->path; }

std::size_t PortHost::receive(char* into, std::size_t room, double seconds) {
    State& s = *state_;
    if (s.gone) return 0;
    if (seconds > 0) {
        pollfd p{s.fd, POLLIN, 0};
        MonotonicClock real;
        const Deadline until(real, seconds);
        int r;
        while ((r = ::poll(&p, 1, pollMilliseconds(std::max(0.0, until.remaining())))) < 0 && errno == EINTR) {
        }
        if (r < 0) s.gone = true;
        // In raw mode a quiet line and one whose node went look alike.
        if (r == 0) look();
        if (r <= 0) return 0;
    }
    std::size_t taken = 0;
    while (taken < room) {
        const ssize_t n = ::read(s.fd, into + taken, room - taken);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // With VMIN = VTIME = 0 a read with nothing there gives 0.
        if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) break;
        s.gone = true;  // EIO and the like: the device is gone
        break;
    }
    if (taken == 0 && room > 0 && !s.gone) {
        // So only poll() can tell a hang-up from a quiet line; a hung-up
        // terminal also reports POLLIN.
        pollfd p{s.fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) s.gone = true;
    }
    return taken;
}

void PortHost::write(std::string_view bytes) {
    State& s = *state_;
    while (!bytes.empty() && !s.gone) {
        ssize_t n = ::write(s.fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output queue is full: it drains at the line's speed.
            pollfd p{s.fd, POLLOUT, 0};
            int r = ::poll(&p, 1, 5000);
            if (r == 0) return;
            if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLOUT)) s.gone = true;
            continue;
        }
        s.gone = true;
    }
}

std::string defaultSerialDevice(int port) { return "/dev/ttyS" + std::to_string(port - 1); }

std::unique_ptr<SerialPort> openSerialDevice(const std::string& device, const SerialSettings& settings, Clock& clock,
                                             double silentWatchSeconds) {
    return std::make_unique<HostSerialPort>(device, settings, clock, silentWatchSeconds);
}

}  // namespace tevrak
