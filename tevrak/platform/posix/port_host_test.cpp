#include "tevrak/platform/posix/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_line_test_util.h"
#include "tevrak/platform/serial_port.h"
#include "tevrak/platform/serial_settings.h"
#include "tevrak/testing/test_devices.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace tevrak {
namespace {

// The other end of a pseudo-terminal, as an instrument would hold it.
class PtyPeer {
public:
    PtyPeer() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
    }
    ~PtyPeer() { closeMaster(); }
    const std::string& slave() const { return slave_; }
    int master() const { return master_; }
    void send(std::string_view bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    std::string receive(std::size_t count, int timeoutMs = 5000) {
        std::string out;
        while (out.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) break;
            char buf[256];
            ssize_t n = ::read(master_, buf, std::min(sizeof buf, count - out.size()));
            if (n <= 0) break;
            out.append(buf, std::size_t(n));
        }
        return out;
    }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Writes 4 KiB blocks to the other end of the line as fast as it takes
// them, until destroyed. Byte k of the stream is FarEnd::floodByte(k), so
// that what arrived can be placed in it.
class Flood {
public:
    explicit Flood(int master) : master_(master) {
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~Flood() {
        stop_ = true;
        thread_.join();
    }
private:
    void run() {
        std::size_t sent = 0;
        while (!stop_) {
            std::string block(4096, '\0');
            for (std::size_t k = 0; k < block.size(); ++k) block[k] = testing::FarEnd::floodByte(sent + k);
            ssize_t n = ::write(master_, block.data(), block.size());
            if (n > 0) {
                sent += std::size_t(n);
            } else if (n < 0 && errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 50);
            } else if (!(n < 0 && errno == EINTR)) {
                return;
            }
        }
    }
    int master_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// This process's descriptor on `device`; -1 when it has none.
int descriptorOn(const std::string& device) {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) == device) return std::stoi(e.path().filename().string());
    }
    return -1;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// What a program found when it tried the port; the exit status of a child.
enum OpenResult { opened = 0, inUse = 1, otherFailure = 2 };

int tryPort(const std::string& device) {
    try {
        MonotonicClock clock;
        HostSerialPorts ports({{1, device}}, clock);
        ports.open("COM1:1200,N,8,1");
        return opened;
    } catch (const Failure& f) {
        return f.detail().find("is in use by another program") != std::string::npos ? inUse : otherFailure;
    }
}

// A program that opens the device without locking it.
int tryPlainOpen(const std::string& device) {
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == EBUSY ? inUse : otherFailure;
    ::close(fd);
    return opened;
}

// A program that opens the line without locking it, run by a shell with
// the device as $0: `cat` left on the bridge's terminal.
class ProgramOnTheLine {
public:
    ProgramOnTheLine(const std::string& device, const char* script) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"sh", "-c", script, device.c_str(), nullptr};
        if (posix_spawnp(&pid_, "sh", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        holding_ = pid_ > 0 && eventually(10, [&] { return holds(device); });
    }
    ~ProgramOnTheLine() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    bool holding() const { return holding_; }

private:
    bool holds(const std::string& device) const {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec))
            if (std::filesystem::read_symlink(fd.path(), ec) == device) return true;
        return false;
    }
    pid_t pid_ = -1;
    bool holding_ = false;
};

class PosixSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(peer.slave().empty()) << "no pseudo-terminal"; }
    std::unique_ptr<SerialPort> open(const char* text) {
        HostSerialPorts ports({{1, peer.slave()}, {2, peer.slave()}}, clock);
        return ports.open(text);
    }
    PtyPeer peer;
    MonotonicClock clock;
};

TEST(ConfigureTermios, LineSettingsOfTheDeviceText) {
    struct Case {
        const char* text;
        speed_t speed;
        tcflag_t size;
        bool parity, odd, mark, twoStops;
    };
    const Case cases[] = {
        {"COM1:  4800, N, 8, 1, RB4096,CS,DS,", B4800, CS8, false, false, false, false},
        {"COM2:300,E,7,1,cs,ds", B300, CS7, true, false, false, false},
        {"COM1:1200,N,8,1", B1200, CS8, false, false, false, false},
        {"COM1:9600,O,7,2", B9600, CS7, true, true, false, true},
        {"COM1:600,M,5,1", B600, CS5, true, true, true, false},
        {"COM1:110,S,6", B110, CS6, true, false, true, true},
    };
    for (const auto& c : cases) {
        termios t{};
        // Start from a cooked line with flow control on, as a fresh device may be.
        t.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
        t.c_cflag = CRTSCTS | PARENB | CS8;
        configureTermios(t, parseDeviceText(c.text));
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.text;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.text;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.text;
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity) << c.text;
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << c.text;
        EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.mark) << c.text;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops) << c.text;
        EXPECT_NE(t.c_cflag & CLOCAL, 0u) << c.text;
        EXPECT_NE(t.c_cflag & CREAD, 0u) << c.text;
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u) << c.text;
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u) << c.text;
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u) << c.text;
        EXPECT_EQ(t.c_oflag & OPOST, 0u) << c.text;
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 0);
    }
}

TEST_F(PosixSerialPortTest, OpensAPseudoTerminalRaw) {
    // A pseudo-terminal keeps speed and flags (its sizes and parity are
    // fixed at 8N) and refuses modem-line requests, which must not matter.
    auto port = open("COM2:300,E,7,1,cs,ds");
    termios t{};
    ASSERT_EQ(tcgetattr(peer.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B300));
    EXPECT_EQ(t.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    // Opening did not make it the controlling terminal.
    const int fd = descriptorOn(peer.slave());
    ASSERT_GE(fd, 0);
    EXPECT_NE(tcgetsid(fd), getsid(0));
}

// udev removes the node and the links of an adapter pulled out: the
// pseudo-terminal still works, but its name is gone, and a wait without a
// limit ends as on a line hung up.
TEST(PosixSerialPort, AWaitWithoutALimitEndsWhenTheNodeIsRemoved) {
    PtyPeer peer;
    ASSERT_FALSE(peer.slave().empty()) << "no pseudo-terminal";
    TempFolder folder;
    const std::filesystem::path link = folder.path() / "com1";
    std::filesystem::create_symlink(peer.slave(), link);
    FakeClock clock;
    HostSerialPorts ports({{1, link.string()}}, clock);
    auto port = ports.open("COM1:1200,N,8,1");
    testing::expectAWaitWithoutALimitToEnd(*port, clock, [&] { std::filesystem::remove(link); }, false);
}

TEST_F(PosixSerialPortTest, AClosedPortOpensAgain) {
    // A pseudo-terminal keeps 8 data bits without parity whatever is set,
    // and the second setting of a line it already has must not fail.
    for (const char* text : {"COM1:300,E,7,1,cs,ds", "COM1:1200,N,8,1", "COM1:  4800, N, 8, 1, RB4096,CS,DS,"}) {
        for (int time = 1; time <= 2; ++time) {
            std::unique_ptr<SerialPort> port;
            EXPECT_NO_THROW(port = open(text)) << text << ", time " << time;
        }
    }
}

TEST_F(PosixSerialPortTest, APortInUseIsRefusedAndNamed) {
    auto first = open("COM1:1200,N,8,1");
    try {
        open("COM2:300,E,7,1,cs,ds");
        ADD_FAILURE() << "a second program got the port";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "Device unavailable");
        EXPECT_EQ(f.detail(), "COM2: (" + peer.slave() + ") is in use by another program");
    }
    // The refused open left the line as the first program set it and took
    // none of its bytes.
    termios t{};
    ASSERT_EQ(tcgetattr(peer.master(), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
    peer.send("M\r\n");
    ASSERT_TRUE(first->waitForBytes(3, 5.0));
    EXPECT_EQ(first->read(3), "M\r\n");
    first.reset();
    EXPECT_NO_THROW(open("COM2:300,E,7,1,cs,ds"));  // closed, it is free again
}

TEST_F(PosixSerialPortTest, APortAProgramHasOpenWithoutALockIsRefusedAndNamesIt) {
    ProgramOnTheLine cat(peer.slave(), "exec cat \"$0\"");
    ASSERT_TRUE(cat.holding()) << "cat did not open " << peer.slave();
    try {
        open("COM1:300,E,7,1,cs,ds");
        ADD_FAILURE() << "opened beside cat, which would take the answers";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "Device unavailable");
        EXPECT_EQ(f.detail(), "COM1: (" + peer.slave() + ") is in use by another program: cat (pid " +
                                  std::to_string(cat.pid()) + ")");
    }
}

TEST_F(PosixSerialPortTest, TheFarEndOfThePseudoTerminalInAnotherProcessIsNoRival) {
    // As bridgesim holds it: the master, and the slave that keeps the line up.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t bridge = fork();
    ASSERT_GE(bridge, 0);
    if (bridge == 0) {
        const int slave = ::open(peer.slave().c_str(), O_RDWR | O_NOCTTY);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        _exit(slave);
    }
    char x;
    ASSERT_EQ(::read(ready[0], &x, 1), 1);
    EXPECT_NO_THROW(open("COM1:300,E,7,1,cs,ds"));
    ::kill(bridge, SIGKILL);
    ::waitpid(bridge, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(PosixSerialPortTest, AWaitWithoutALimitEndsWhenAnotherProgramOpensTheLine) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root passes the port's TIOCEXCL, which refuses cat to others";
    auto port = open("COM1:300,E,7,1,cs,ds");
    // (cat itself would end at once on the raw line, whose reads give 0.)
    std::optional<ProgramOnTheLine> other;
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.emplace(peer.slave(), "exec sleep 60 <\"$0\"");
    });
    const bool came = endsWithin(20, [&] { return port->waitForBytes(1, -1); });
    later.join();
    ASSERT_TRUE(other->holding());
    EXPECT_FALSE(came);
    EXPECT_TRUE(port->gone()) << "what the bridge sends may go to the other program";
}

TEST_F(PosixSerialPortTest, APortInUseIsRefusedToProgramsNotRunByRoot) {
    std::string why;
    auto ids = testing::nobodyIds(&why);
    if (!ids) GTEST_SKIP() << why;
    const std::string device = peer.slave();
    ASSERT_EQ(::chown(device.c_str(), ids->first, ids->second), 0);
    auto held = open("COM1:1200,N,8,1");
    EXPECT_EQ(testing::runAsNobody([&] { return tryPort(device); }, &why), inUse) << why;
    EXPECT_EQ(testing::runAsNobody([&] { return tryPlainOpen(device); }, &why), inUse) << why;
    // Root is refused too, and its refused open does not free the port.
    EXPECT_THROW(open("COM1:1200,N,8,1"), Failure);
    EXPECT_EQ(testing::runAsNobody([&] { return tryPlainOpen(device); }, &why), inUse) << why;
    held.reset();
    EXPECT_EQ(testing::runAsNobody([&] { return tryPort(device); }, &why), opened) << why;
}

TEST_F(PosixSerialPortTest, AProgramKilledWithThePortOpenLeavesNoLock) {
    const std::string device = peer.slave();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        HostSerialPorts ports({{1, device}}, clock);
        auto port = ports.open("COM1:1200,N,8,1");
        ::kill(::getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_NO_THROW(open("COM1:1200,N,8,1"));
}

TEST_F(PosixSerialPortTest, AFloodTakenByteByByteDoesNotGrowMemory) {
    auto port = open("COM1:300,E,7,1,cs,ds");
    Flood flood(peer.master());
    ASSERT_TRUE(port->waitForBytes(1, 5.0));
    const long before = residentKiB();
    std::size_t taken = 0;
    for (const double end = wallSeconds() + 2.0; wallSeconds() < end;) {
        if (port->bytesWaiting() > 0)
            taken += port->read(1).size();
        else
            port->waitForBytes(1, 0.1);
    }
    EXPECT_GT(taken, 0u);
    EXPECT_LE(port->bytesWaiting(), HostSerialPort::receiveBufferBytes);
    // Without a bound this grows by the flood's rate, over 100 MB a second.
    EXPECT_LT(residentKiB() - before, 64 * 1024) << "KiB";
}

// The operator is told which host device the port is and why it failed.
TEST(HostSerialPorts, APortThatCannotBeOpenedNamesItsDeviceAndTheReason) {
    MonotonicClock clock;
    HostSerialPorts ports({{1, "/nonexistent/tty"}, {2, "/dev/null"}}, clock), none({}, clock);
    struct Case {
        HostSerialPorts& ports;
        const char* device;
        std::string detail;
    } cases[] = {
        {ports, "COM1:1200,N,8,1", "COM1: (/nonexistent/tty): No such file or directory"},
        {ports, "COM2:1200,N,8,1", "COM2: (/dev/null) is not a serial port"},
        {none, "COM1:1200,N,8,1", "COM1: is not mapped to a device"},
    };
    for (const Case& c : cases) {
        try {
            c.ports.open(c.device);
            ADD_FAILURE() << c.device << " opened";
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Device unavailable") << c.device;
            EXPECT_EQ(f.detail(), c.detail) << c.device;
        }
    }
}

// A port the user may not open is the first thing a new lab PC meets.
TEST(HostSerialPorts, APortWithoutPermissionTellsHowToGetIt) {
    PtyPeer peer;
    ASSERT_FALSE(peer.slave().empty());
    ASSERT_EQ(::chmod(peer.slave().c_str(), 0600), 0);
    const std::string expected = "COM1: (" + peer.slave() +
                                 "): Permission denied; join the dialout group (sudo adduser $USER dialout) and "
                                 "log in again";
    std::string why;
    auto status = testing::runAsNobody(
        [&] {
            MonotonicClock clock;
            HostSerialPorts ports({{1, peer.slave()}}, clock);
            try {
                ports.open("COM1:1200,N,8,1");
            } catch (const Failure& f) {
                return f.detail() == expected ? 0 : 1;
            }
            return 2;
        },
        &why);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0) << "1: another detail, 2: the port opened";
}

TEST(HostSerialPorts, EnvironmentNamesTheDevices) {
    PtyPeer peer;
    ASSERT_FALSE(peer.slave().empty());
    ::setenv("TEVRAK_COM2", peer.slave().c_str(), 1);
    MonotonicClock clock;
    auto ports = HostSerialPorts::fromEnvironment(clock);
    ::unsetenv("TEVRAK_COM2");
    auto port = ports.open("COM2:300,E,7,1,cs,ds");
    peer.send("M\r\n");
    EXPECT_TRUE(port->waitForBytes(3, 5.0));
}

// The far end of the waits' contract: a pseudo-terminal of the test.
class PtyFarEnd : public testing::FarEnd {
public:
    std::string device() const override { return peer_.slave(); }
    void send(std::string_view bytes) override { peer_.send(bytes); }
    std::string receive(std::size_t count) override { return peer_.receive(count); }
    void flood() override { flood_.emplace(peer_.master()); }
    void hangUp() override {
        flood_.reset();
        peer_.closeMaster();
    }
    bool ok() const { return !peer_.slave().empty(); }

private:
    PtyPeer peer_;
    std::optional<Flood> flood_;  // ends before the peer
};

}  // namespace

std::unique_ptr<testing::FarEnd> testing::FarEnd::make(std::string& whyNot) {
    auto far = std::make_unique<PtyFarEnd>();
    if (far->ok()) return far;
    whyNot = "no pseudo-terminal";
    return nullptr;
}

double testing::hostSpinOnHangUpSeconds() { return 0; }

double testing::threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

}  // namespace tevrak
