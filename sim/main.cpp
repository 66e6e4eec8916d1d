// bridgesim: a susceptibility bridge on a pseudo-terminal, for trying the
// programs without an instrument.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace {

tevrak::sim::BridgeSimulator* running = nullptr;
volatile std::sig_atomic_t stopAsked = 0;  // before the bridge was running

extern "C" void onSignal(int) {
    stopAsked = 1;
    if (running) running->stop();
}

// A parent that ended before main ran (a shell's `bridgesim ... &` as its
// last command) handed us to a reaper before the pid could be taken; the
// reaper is not in the session the parent gave us.
bool handedToReaper(pid_t parent) {
    const pid_t session = getsid(0);
    return session != getpid() && getsid(parent) != session;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tevrak::sim;
    const pid_t parent = getppid();
    SimOptions options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionError& e) {
        std::fprintf(stderr, "bridgesim: %s\n(bridgesim --help tells the options)\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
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
        if (getppid() != parent || handedToReaper(parent)) return 0;  // it went before the line above
    }
    try {
        BridgeSimulator sim(options);
        std::printf("%s\n", sim.devicePath().c_str());
        std::fflush(stdout);
        running = &sim;
        if (stopAsked) sim.stop();
        sim.run();
        running = nullptr;
    } catch (const OptionError& e) {
        std::fprintf(stderr, "bridgesim: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridgesim: %s\n", e.what());
        return 1;
    }
    return 0;
}
