// The pseudo-terminal a program opens, and standard input and output.
#include "sim/line_host.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "sim/posix/simulator.h"

namespace tevrak::sim {

namespace {

BridgeSimulator* running = nullptr;
volatile std::sig_atomic_t stopAsked = 0;  // before the bridge was running

extern "C" void onSignal(int) {
    stopAsked = 1;
    if (running) running->stop();
}

// Taken before main runs: a parent that ends meanwhile hands us to a reaper.
const pid_t parentAtStart = getppid();

// A parent that ended before main ran (a shell's `bridgesim ... &` as its
// last command) handed us to a reaper before the pid could be taken; the
// reaper is not in the session the parent gave us.
bool handedToReaper(pid_t parent) {
    const pid_t session = getsid(0);
    return session != getpid() && getsid(parent) != session;
}

}  // namespace

std::size_t readStandardInput(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, size);
        if (n >= 0) return std::size_t(n);
        if (errno != EINTR) return 0;
    }
}

bool writeStandardOutput(std::string_view bytes) {
    // A program that closed its end fails the write instead of ending us.
    static const bool quiet = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
    (void)quiet;
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

int serveOnHostLine(const SimOptions& options) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    if (options.exitWithParent) {
        // A parent killed outright cannot end its bridges itself.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parentAtStart || handedToReaper(parentAtStart)) return 0;  // it went before the line above
    }
    BridgeSimulator sim(options);
    std::printf("%s\n", sim.devicePath().c_str());
    std::fflush(stdout);
    running = &sim;
    if (stopAsked) sim.stop();
    sim.run();
    running = nullptr;
    return 0;
}

}  // namespace tevrak::sim
