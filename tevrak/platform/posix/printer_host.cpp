#include "tevrak/platform/printer_host.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/cp437.h"
#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/host_fd.h"
#include "tevrak/platform/posix/beneath.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/printer.h"

extern char** environ;

namespace tevrak {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// poll() takes whole milliseconds; round up so that a wait never ends
// before its deadline.
int pollMilliseconds(double seconds) {
    if (seconds <= 0) return 0;
    double ms = std::ceil(seconds * 1000.0);
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

std::string endText(int status) {
    if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

bool endedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// The C library's own declaration of pidfd_open lacks C linkage in C++.
int openPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

}  // namespace

struct PrinterHost::State {
    State(const std::string& target, double writeSeconds, double exitSeconds)
        : target_(target), writeSeconds_(writeSeconds), exitSeconds_(exitSeconds) {}
    struct Unreaped {
        pid_t pid;
        int errors;  // kept open so that a late message does not kill it
    };
    bool toCommand() const { return !target_.empty() && target_[0] == '|'; }
    void open();
    void startCommand();
    void write(std::string_view bytes);
    void endPage();
    bool awaitEnd(const Deadline& deadline, int& status);
    void readErrors();
    void finishCommand();
    void leaveCommand();
    void reapFinished();
    std::string deviceName() const { return printerDeviceName(target_); }
    std::string commandDetail(const std::string& happened) const;
    [[noreturn]] void fail(const char* what, const std::string& happened, bool ended = false);

    std::string target_;
    Cp437Encoding encoding_ = Cp437Encoding::ofLocale();
    double writeSeconds_;
    double exitSeconds_;
    MonotonicClock clock_;
    int out_ = -1;     // the file, or the command's input
    pid_t child_ = -1;
    int pidfd_ = -1;   // becomes readable when the command has ended
    int errors_ = -1;  // the command's standard error
    std::string errorLine_;      // the line it is writing there
    std::string lastErrorLine_;  // the last one it finished
    std::vector<Unreaped> unreaped_;
};

PrinterHost::PrinterHost(const std::string& target, double writeSeconds, double exitSeconds)
    : state_(std::make_unique<State>(target, writeSeconds, exitSeconds)) {}

PrinterHost::~PrinterHost() {
    State& s = *state_;
    if (s.child_ > 0) {
        // The page begun goes out as far as it got.
        closeFd(s.out_);
        int status = 0;
        if (s.awaitEnd(Deadline(s.clock_, s.exitSeconds_), status)) {
            s.finishCommand();
        } else {
            s.leaveCommand();
        }
    }
    closeFd(s.out_);
    s.reapFinished();
    for (auto& u : s.unreaped_) closeFd(u.errors);
}

void PrinterHost::beforeLine() { state_->reapFinished(); }
bool PrinterHost::isOpen() const { return state_->out_ >= 0; }
void PrinterHost::open() { state_->open(); }
std::string PrinterHost::bytesOf(std::string_view line) const { return state_->encoding_.printerText(line); }
void PrinterHost::write(std::string_view bytes) { state_->write(bytes); }
// A pipe is closed after each form feed.
bool PrinterHost::formFeedEndsJob() const { return state_->child_ > 0; }
void PrinterHost::endJob() { state_->endPage(); }

void PrinterHost::State::open() {
    // A printer that went away or a file over the size limit is a failed
    // write, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (toCommand()) {
        startCommand();
        return;
    }
    // Not blocking: a FIFO nobody reads or a device that is off must not
    // hang the program, neither here nor in a write.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!target_.empty() && target_.front() == '/') {
        // A path the operator named, a file or a device: taken as named.
        out_ = ::open(target_.c_str(), flags, 0666);
    } else {
        // PRINTOUT.TXT, or another name in the start folder: no link planted
        // there leads the report out of it.
        HostFd here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        out_ = here ? openBeneathFolder(here.get(), target_, flags, 0666) : -1;
        if (out_ < 0 && leadsOutOfFolder(errno))
            throw Failure("Device unavailable", deviceName() + ": a link that leads out of the start folder");
    }
    if (out_ < 0) throw Failure("Device unavailable", deviceName() + ": " + std::strerror(errno));
}

void PrinterHost::State::startCommand() {
    errorLine_.clear();
    lastErrorLine_.clear();
    int in[2] = {-1, -1};
    int err[2] = {-1, -1};
    auto notStarted = [&](int error) {
        for (int fd : {in[0], in[1], err[0], err[1]}) {
            if (fd >= 0) ::close(fd);
        }
        return Failure("Device unavailable", commandDetail(std::string("could not be started: ") + std::strerror(error)));
    };
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw notStarted(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    // What a spooler says on its output ("request id is ...") would garble the screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // Nor does it get the serial port or the data file.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigset_t ignoredHere;
    sigemptyset(&none);
    sigemptyset(&ignoredHere);
    sigaddset(&ignoredHere, SIGPIPE);
    sigaddset(&ignoredHere, SIGXFSZ);
    posix_spawnattr_setsigmask(&attr, &none);
    // The command gets back what this program ignores: its pipelines rely on SIGPIPE.
    posix_spawnattr_setsigdefault(&attr, &ignoredHere);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string command = target_.substr(1);
    char sh[] = "sh";
    char dashC[] = "-c";
    char* argv[] = {sh, dashC, command.data(), nullptr};
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw notStarted(spawned);
    ::close(in[0]);
    ::close(err[1]);
    child_ = pid;
    out_ = in[1];
    errors_ = err[0];
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(errors_, F_SETFL, O_NONBLOCK);
    pidfd_ = openPidfd(pid);
    if (pidfd_ < 0) fail("Device unavailable", std::string("cannot be watched: ") + std::strerror(errno));
}

void PrinterHost::State::write(std::string_view bytes) {
    Deadline deadline(clock_, writeSeconds_);
    while (!bytes.empty()) {
        ssize_t n = ::write(out_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            // A slow printer is no fault as long as it takes something.
            deadline = Deadline(clock_, writeSeconds_);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE && child_ > 0) {
            closeFd(out_);
            int status = 0;
            bool ended = awaitEnd(Deadline(clock_, exitSeconds_), status);
            fail("Device fault", "stopped taking its input" + (ended ? " and " + endText(status) : ""), ended);
        }
        if (n < 0 && errno != EAGAIN) fail("Device fault", std::strerror(errno));
        const double left = deadline.remaining();
        if (left <= 0) fail("Device timeout", "took no input for " + printerSecondsText(writeSeconds_));
        pollfd fds[] = {{out_, POLLOUT, 0}, {errors_, POLLIN, 0}};
        if (::poll(fds, 2, pollMilliseconds(left)) > 0 && fds[1].revents != 0) readErrors();
    }
}

void PrinterHost::State::endPage() {
    closeFd(out_);
    int status = 0;
    if (!awaitEnd(Deadline(clock_, exitSeconds_), status)) {
        fail("Device timeout", "did not end within " + printerSecondsText(exitSeconds_) + " of its page");
    }
    if (!endedWell(status)) fail("Device fault", endText(status), true);
    finishCommand();
}

// A file is closed; a command that has ended is reaped, one still running
// is left to finish.
void PrinterHost::State::fail(const char* what, const std::string& happened, bool ended) {
    if (child_ < 0) {
        closeFd(out_);
        throw Failure(what, deviceName() + ": " + happened);
    }
    std::string detail = commandDetail(happened);
    if (ended) {
        finishCommand();
    } else {
        leaveCommand();
    }
    throw Failure(what, detail);
}

// True with the command's wait status once it has ended, false when it has
// not by `deadline`.
bool PrinterHost::State::awaitEnd(const Deadline& deadline, int& status) {
    for (;;) {
        pid_t r = waitpid(child_, &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r == child_ || r < 0) {
            // ECHILD: reaped elsewhere (SIGCHLD ignored), the status is lost.
            if (r < 0) status = 0;
            if (errors_ >= 0) readErrors();
            return true;
        }
        const double left = deadline.remaining();
        if (left <= 0) return false;
        pollfd fds[] = {{pidfd_, POLLIN, 0}, {errors_, POLLIN, 0}};
        if (::poll(fds, 2, pollMilliseconds(left)) > 0 && fds[1].revents != 0) readErrors();
    }
}

void PrinterHost::State::readErrors() {
    char buffer[4096];
    // Bounded, so that a command that floods its standard error still lets
    // the wait it interrupts go on.
    for (int reads = 0; reads < 16; ++reads) {
        ssize_t n = ::read(errors_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) closeFd(errors_);  // no writer is left
        if (n <= 0) return;
        for (char c : std::string_view(buffer, static_cast<std::size_t>(n))) {
            if (c == '\n') {
                if (!errorLine_.empty()) lastErrorLine_ = errorLine_;
                errorLine_.clear();
            } else if (c != '\r' && errorLine_.size() < longestPrinterMessage) {
                errorLine_ += c == '\t' ? ' ' : c;
            }
        }
    }
}

std::string PrinterHost::State::commandDetail(const std::string& happened) const {
    std::string detail = deviceName() + " " + happened;
    const std::string& message = errorLine_.empty() ? lastErrorLine_ : errorLine_;
    if (!message.empty()) detail += ": " + message;
    return detail;
}

// The command has ended and has been reaped.
void PrinterHost::State::finishCommand() {
    closeFd(out_);
    closeFd(errors_);
    closeFd(pidfd_);
    child_ = -1;
}

// The command may still be printing what it has taken: it gets the end of
// its input and is reaped when it has finished.
void PrinterHost::State::leaveCommand() {
    closeFd(out_);
    closeFd(pidfd_);
    unreaped_.push_back({child_, errors_});
    errors_ = -1;
    child_ = -1;
}

void PrinterHost::State::reapFinished() {
    std::erase_if(unreaped_, [](Unreaped& u) {
        pid_t r = waitpid(u.pid, nullptr, WNOHANG);
        if (r == 0) return false;
        closeFd(u.errors);
        return true;
    });
}

}  // namespace tevrak
