// The simulator holds the slave of its pseudo-terminal, which keeps a
// program's exclusive flag on the port alive: programs not run by root
// must still get the port after one that closed it or was killed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "sim/posix/simulator.h"
#include "tevrak/platform/clock.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_item.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace tevrak::sim {
namespace {

constexpr const char* qmb4Text = "COM1:300,E,7,1,cs,ds";

// Opens the port and sends "G": 0 when the QMB-4 answered ("W" or "M"),
// 1 when the port was refused, 2 when no answer came.
int measureOnce(const std::string& device) {
    try {
        MonotonicClock clock;
        HostSerialPorts ports({{1, device}}, clock);
        auto port = ports.open(qmb4Text);
        port->write("G\r");
        auto item = readSerialItem(*port, Deadline(clock, 5.0));
        return item ? 0 : 2;
    } catch (const Failure&) {
        return 1;
    }
}

class PortLockWithSim : public ::testing::Test {
protected:
    void SetUp() override {
        ids = testing::nobodyIds(&why);
        if (!ids) GTEST_SKIP() << why;
        sim.start();
        ASSERT_EQ(::chown(sim.devicePath().c_str(), ids->first, ids->second), 0);
    }
    std::string why;
    std::optional<std::pair<uid_t, gid_t>> ids;
    BridgeSimulator sim{parseOptions({"--model", "QMB-4", "--measure-delay", "0.1"})};
};

TEST_F(PortLockWithSim, AProgramNotRunByRootMeasuresAgainAfterClosingThePort) {
    const std::string device = sim.devicePath();
    auto twice = [&] { return measureOnce(device) * 10 + measureOnce(device); };
    EXPECT_EQ(testing::runAsNobody(twice, &why), 0) << why;
}

TEST_F(PortLockWithSim, APortFreedByAKilledProgramOpensForTheNext) {
    const std::string device = sim.devicePath();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        MonotonicClock clock;
        HostSerialPorts ports({{1, device}}, clock);
        auto port = ports.open(qmb4Text);
        ::kill(::getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The simulator clears the flag once it has seen the close.
    std::optional<int> result;
    for (int attempt = 0; attempt < 100; ++attempt) {
        result = testing::runAsNobody([&] { return measureOnce(device); }, &why);
        if (result != 1) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(result, 0) << why;
}

}  // namespace
}  // namespace tevrak::sim
