#include "sim/posix/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "tevrak/platform/clock.h"

namespace tevrak::sim {

namespace {

// The line's slots and the waits' deadlines are on the monotonic clock.
double now() { return MonotonicClock().now(); }

// What the program may have written and the bridge not yet taken: as much
// as a UART's driver keeps; beyond it the program's bytes wait in the
// pseudo-terminal, as a line held up by flow control.
constexpr std::size_t incomingLimit = 4096;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

int baudOf(speed_t speed) {
    static constexpr struct {
        speed_t code;
        int baud;
    } speeds[] = {{B50, 50},       {B75, 75},       {B110, 110},       {B134, 134},       {B150, 150},
                  {B200, 200},     {B300, 300},     {B600, 600},       {B1200, 1200},     {B1800, 1800},
                  {B2400, 2400},   {B4800, 4800},   {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                  {B57600, 57600}, {B115200, 115200}, {B230400, 230400}};
    for (const auto& s : speeds)
        if (s.code == speed) return s.baud;
    return 0;
}

}  // namespace

PtyLine::PtyLine(const std::string& linkPath, double secondsPerByte, bool verbose)
    : secondsPerByte_(secondsPerByte), verbose_(verbose), startTime_(now()) {
    master_ = HostFd(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!master_) fail("posix_openpt");
    char name[256];
    if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0 || ptsname_r(master_.get(), name, sizeof name) != 0)
        fail("pseudo-terminal");
    device_ = name;
    slave_ = HostFd(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!slave_) fail(device_);
    // Raw until the program sets the line itself, so nothing is echoed back.
    termios t{};
    if (tcgetattr(slave_.get(), &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(slave_.get(), TCSANOW, &t);
    }
    // Our own descriptor is open already, so every open seen from here on
    // is the program's.
    watch_ = HostFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (watch_ && inotify_add_watch(watch_.get(), device_.c_str(), IN_OPEN | IN_CLOSE) < 0) watch_.reset();
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
    wakeRead_ = HostFd(wake[0]);
    wakeWrite_ = HostFd(wake[1]);
    if (!linkPath.empty()) {
        struct stat st {};
        if (lstat(linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                errno = EEXIST;
                fail(linkPath + " exists and is not a symbolic link");
            }
            ::unlink(linkPath.c_str());
        }
        if (symlink(device_.c_str(), linkPath.c_str()) != 0) fail("symlink " + linkPath);
        link_ = linkPath;
    }
}

PtyLine::~PtyLine() {
    if (!link_.empty()) {
        // Only our own link: another simulator may have taken the name since.
        char target[512];
        ssize_t n = readlink(link_.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, std::size_t(n)) == device_) ::unlink(link_.c_str());
    }
}

void PtyLine::followProgram(bool pace) {
    termios t{};
    if (tcgetattr(slave_.get(), &t) != 0) fail(device_);
    // Set before packet mode, so that this change is not reported.
    t.c_lflag |= EXTPROC;
    if (tcsetattr(slave_.get(), TCSANOW, &t) != 0) fail(device_ + ": EXTPROC");
    int on = 1;
    if (::ioctl(master_.get(), TIOCPKT, &on) != 0) fail(device_ + ": packet mode");
    packet_ = true;
    followPace_ = pace;
    baud_ = baudOf(cfgetospeed(&t));
    if (pace && baud_ > 0) secondsPerByte_ = 10.0 / baud_;
}

void PtyLine::takeLineSettings() {
    termios t{};
    if (tcgetattr(slave_.get(), &t) != 0) return;
    // A program that cleared EXTPROC would no longer be heard; setting it
    // again is reported too, but leaves the speed as it is.
    if (!(t.c_lflag & EXTPROC)) {
        t.c_lflag |= EXTPROC;
        (void)tcsetattr(slave_.get(), TCSANOW, &t);
    }
    const int baud = baudOf(cfgetospeed(&t));
    if (baud != baud_) log("line set to " + std::to_string(baud) + " baud");
    baud_ = baud;
    if (followPace_ && baud > 0) secondsPerByte_ = 10.0 / baud;
    if (changes_ && !changed_ && changes_(baud)) {
        changed_ = true;
        // What came before was sent on the old line.
        incoming_.clear();
        lastArrival_ = 0;
    }
}

int PtyLine::programBaud() {
    takeProgramBytes();
    return baud_;
}

void PtyLine::endWaitsOnSpeed(std::function<bool(int)> changes) {
    changes_ = std::move(changes);
    changed_ = false;
}

int PtyLine::portOpenings() {
    takeOpenEvents();
    return openings_;
}

void PtyLine::stop() {
    stop_.store(true);
    char b = 1;
    ssize_t ignored = ::write(wakeWrite_.get(), &b, 1);
    (void)ignored;
}

bool PtyLine::waitUntil(double until, bool writable) {
    if (stopping()) return false;
    timespec timeout{};
    timespec* limit = nullptr;
    if (until >= 0) {
        const double remaining = until - now();
        if (remaining <= 0) return true;
        // Rounded up, so that a wait for a slot's end never ends before it.
        const auto ns = static_cast<long long>(std::ceil(remaining * 1e9));
        timeout = {time_t(ns / 1000000000), long(ns % 1000000000)};
        limit = &timeout;
    }
    short masterEvents = 0;
    if (incoming_.size() < incomingLimit) masterEvents |= POLLIN;
    if (writable) masterEvents |= POLLOUT;
    // poll() passes over a descriptor of -1: the watch may be missing.
    pollfd p[3] = {{wakeRead_.get(), POLLIN, 0}, {watch_.get(), POLLIN, 0}, {master_.get(), masterEvents, 0}};
    const int r = ::ppoll(p, 3, limit, nullptr);
    if (r < 0) {
        if (errno != EINTR) {
            // Not expected; nap rather than spin.
            timespec nap{0, 10000000};
            clock_nanosleep(CLOCK_MONOTONIC, 0, &nap, nullptr);
        }
        return !stopping();
    }
    if (p[0].revents) return false;
    if (p[1].revents) takeOpenEvents();
    if (p[2].revents & POLLIN) takeProgramBytes();
    if ((p[2].revents & (POLLHUP | POLLERR)) && !(p[2].revents & (POLLIN | POLLOUT))) {
        // Cannot happen while the slave is held open; nap rather than spin.
        timespec nap{0, 100000000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &nap, nullptr);
    }
    return !stopping();
}

void PtyLine::takeProgramBytes() {
    while (incoming_.size() < incomingLimit) {
        char buf[513];
        // In packet mode a read brings a status byte alone, or 0 and data.
        const std::size_t room = std::min<std::size_t>(512, incomingLimit - incoming_.size()) + (packet_ ? 1 : 0);
        const ssize_t n = ::read(master_.get(), buf, room);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        ssize_t from = 0;
        if (packet_) {
            if (buf[0] != TIOCPKT_DATA) {
                if (buf[0] & TIOCPKT_IOCTL) takeLineSettings();
                continue;
            }
            from = 1;
        }
        const double seen = now();
        for (ssize_t k = from; k < n; ++k) {
            lastArrival_ = std::max(seen, lastArrival_) + secondsPerByte_;
            incoming_.push_back({buf[k], lastArrival_});
        }
    }
}

std::optional<char> PtyLine::receive(double timeoutSeconds) {
    MonotonicClock clock;
    const Deadline deadline(clock, timeoutSeconds);
    for (;;) {
        takeProgramBytes();
        // Bytes after a change of speed are for the bridge that follows.
        if (stopping()) return std::nullopt;
        const double t = now();
        if (!incoming_.empty() && incoming_.front().arrives <= t) {
            const char c = incoming_.front().byte;
            incoming_.pop_front();
            return c;
        }
        if (deadline.reached()) return std::nullopt;
        double until = deadline.limited() ? deadline.at() : -1;
        if (!incoming_.empty() && (until < 0 || incoming_.front().arrives < until)) until = incoming_.front().arrives;
        if (!waitUntil(until)) return std::nullopt;
    }
}

bool PtyLine::send(std::string_view bytes) {
    // A byte is the program's only when its slot has passed, so a line
    // takes as long as it would at the line's speed and no answer comes early.
    double due = now() + secondsPerByte_;
    for (std::size_t i = 0; i < bytes.size();) {
        if (stopping()) return false;
        if (now() < due) {
            if (!waitUntil(due)) return false;
            continue;
        }
        const std::size_t chunk = secondsPerByte_ > 0 ? 1 : bytes.size() - i;
        const ssize_t n = ::write(master_.get(), bytes.data() + i, chunk);
        if (n > 0) {
            i += std::size_t(n);
            due += secondsPerByte_ * double(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The program is not reading and the queue is full: the line
            // stands until it reads, and the byte then takes its slot.
            if (!waitUntil(-1, true)) return false;
            due = now() + secondsPerByte_;
            continue;
        }
        return false;
    }
    return true;
}

bool PtyLine::pause(double seconds) {
    const double until = now() + std::max(seconds, 0.0);
    for (;;) {
        if (stopping()) return false;
        if (now() >= until) return true;
        if (!waitUntil(until)) return false;
    }
}

// inotify merges two opens in a row that were not read yet into one event;
// the programs open a port once before they close it, so the count holds.
bool PtyLine::takeOpenEvents() {
    if (!watch_) return false;
    bool any = false;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = ::read(watch_.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The terminal keeps a program's TIOCEXCL while our ends are
            // open, also when the program was killed before it could clear
            // it; the next program not run by root could not open the port.
            if (any && programOpens_ == 0) (void)::ioctl(slave_.get(), TIOCNXCL);
            return any;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_OPEN) ++programOpens_, ++openings_;
            if ((e->mask & IN_CLOSE) && programOpens_ > 0) --programOpens_;
            if (e->mask & IN_Q_OVERFLOW) programOpens_ = 1;  // lost count: rather send than fall silent
            any = true;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
}

bool PtyLine::portOpen() {
    if (!watch_) return true;
    takeOpenEvents();
    const bool open = programOpens_ > 0;
    if (open != reportedOpen_) log(open ? "port opened" : "port closed");
    reportedOpen_ = open;
    return open;
}

bool PtyLine::waitPortChange(double timeoutSeconds) {
    if (!watch_) return pause(timeoutSeconds < 0 ? 3600.0 : timeoutSeconds);
    // Measured against what the caller last saw, so that an open or close
    // between its look and this wait is not missed.
    MonotonicClock clock;
    const Deadline deadline(clock, timeoutSeconds);
    for (;;) {
        if (stopping()) return false;
        takeOpenEvents();
        if ((programOpens_ > 0) != reportedOpen_) return true;
        if (deadline.reached()) return true;
        if (!waitUntil(deadline.limited() ? deadline.at() : -1)) return false;
    }
}

std::size_t PtyLine::unreadBytes() {
    int n = 0;
    if (::ioctl(slave_.get(), FIONREAD, &n) != 0 || n < 0) return 0;
    return std::size_t(n);
}

void PtyLine::discardUnread() { tcflush(slave_.get(), TCIFLUSH); }

void PtyLine::log(const std::string& text) {
    if (!verbose_) return;
    std::fprintf(stderr, "[%9.3f] %s\n", now() - startTime_, text.c_str());
}

}  // namespace tevrak::sim
