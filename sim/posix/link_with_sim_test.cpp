// The instrument link against the simulated bridge on a real
// pseudo-terminal. The bridge keeps real time; the program's clock is a
// fake one, on which its own pauses pass at once, unless the test is
// about the time a reading takes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "sim/posix/sim_rig_test_util.h"
#include "sim/posix/simulator.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/testing/test_devices.h"

extern char** environ;

namespace tevrak::sim {
namespace {

namespace fs = std::filesystem;
using link::Instrument;
using link::LinkSession;
using link::ProgramKind;
using link::ReadingOutcome;
using testing::bridgesimProgram;
using testing::sampleSettings;
using testing::Time;

using testing::wallSeconds;

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A program session whose COM1: is a pseudo-terminal that `host` names,
// with the sample dorel.SAV in its current directory.
struct Session {
    Session(const std::string& device, ProgramKind kind, Instrument model, Time time = Time::fake)
        : programClock(time),
          ports({{1, device}}, clock),
          dev{td.screen, keyboard, clock, td.printer, td.files, ports},
          s(dev, kind) {
        fs::copy_file(sampleSettings, td.driveC.path() / "dorel.SAV");
        s.instrument = model;
        s.portName = "COM1:";
    }

    // Runs f, which must end the run through abortProgram.
    void expectAbort(const std::function<void()>& f) {
        keyboard.press(keys::enter);
        try {
            f();
            ADD_FAILURE() << "the run went on";
        } catch (const ProgramEnd& e) {
            EXPECT_EQ(e.status, link::abortStatus);
        }
        EXPECT_EQ(s.serialChannel, nullptr);
        EXPECT_EQ(td.screen.text(1, 55, 20), "< CR > abort program");
        EXPECT_EQ(td.screen.bellCount() >= 3, true);
    }

    std::string row(int r) const {
        std::string t = td.screen.rowText(r);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }

    TestDevices td;
    testing::ProgramClock programClock;
    Clock& clock = programClock.clock;
    ScriptedKeyboard keyboard{&clock};
    HostSerialPorts ports;
    Devices dev;
    LinkSession s;
};

// The simulator in a thread of this process, and a session on its device.
// A key is waiting, so that the link's whole-second pauses pass at once
// also on the real clock.
struct SimRig {
    explicit SimRig(std::vector<std::string> args, ProgramKind kind = ProgramKind::brolix,
                    Instrument model = Instrument::qmb5, Time time = Time::fake)
        : sim(parseOptions(args)), session(sim.devicePath(), kind, model, time) {
        session.keyboard.type("k");
        sim.start();
    }
    BridgeSimulator sim;
    Session session;
};

void expectKappa(float reading, double kappa) {
    EXPECT_NEAR(reading, kappa, std::abs(kappa) * 2e-4) << "asked for " << kappa;
}

TEST(LinkWithSimulator, ReadingsGiveTheSusceptibilitiesAsked) {
    const std::vector<double> kappa{1000, -35.5, 0.8, 123456, 4.2e6};
    SimRig rig({"--model", "QMB-5", "--kappa", "1000,-35.5,0.8,123456,4.2e6", "--zero-delay", "0.1",
                "--measure-delay", "0", "--no-pace"});
    LinkSession& s = rig.session.s;
    startBridgeLink(s);
    for (double k : kappa) {
        ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
        expectKappa(s.currentReading, k);
    }
}

// On the real clock, at the line's own speed.
TEST(LinkWithSimulator, AReadingTakesTheBlockAndTheHalfSecondAfterIt) {
    SimRig rig({"--model", "QMB-5", "--kappa", "1000", "--zero-delay", "0.2", "--measure-delay", "0.1"},
               ProgramKind::brolix, Instrument::qmb5, Time::real);
    LinkSession& s = rig.session.s;
    const double t0 = wallSeconds();
    startBridgeLink(s);
    const double started = wallSeconds();
    ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
    const double reading = wallSeconds() - started;
    expectKappa(s.currentReading, 1000);
    // Paced at 4800 baud: 811 bytes of "** BULK" and the block take 1.69 s,
    // then the link waits half a second.
    const std::string figures = "start " + std::to_string(started - t0) + " s; reading " + std::to_string(reading);
    RecordProperty("timing", figures);
    std::printf("timing against the paced simulator: %s s\n", figures.c_str());
    EXPECT_GT(reading, 1.69 + 0.5 + 0.1);
}

TEST(LinkWithSimulator, EndMarkerDriftAndOffsetOnAQmb5r) {
    SimRig rig({"--model", "QMB-5R", "--kappa", "250,7.5,-1200", "--end-marker", "37", "--drift", "0.8", "--offset",
                "-300", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"},
               ProgramKind::tivan, Instrument::qmb5r);
    LinkSession& s = rig.session.s;
    startBridgeLink(s);
    for (double k : {250.0, 7.5, -1200.0}) {
        ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
        expectKappa(s.currentReading, k);
    }
    EXPECT_EQ(rig.session.td.screen.row(), 2);
}

TEST(LinkWithSimulator, TheProgramMayCloseAndReopenThePort) {
    SimRig rig({"--model", "QMB-5", "--kappa", "10,20,30", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"});
    LinkSession& s = rig.session.s;
    for (double k : {10.0, 20.0, 30.0}) {
        startBridgeLink(s);
        ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
        expectKappa(s.currentReading, k);
        link::closeAllFiles(s);
    }
}

TEST(LinkWithSimulator, GarbageLeftOnTheLineIsFlushed) {
    SimRig rig({"--model", "QMB-5", "--kappa", "55", "--garbage", "64", "--zero-delay", "0.1", "--measure-delay", "0",
                "--no-pace"});
    LinkSession& s = rig.session.s;
    startBridgeLink(s);
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
        expectKappa(s.currentReading, 55);
    }
}

TEST(LinkWithSimulator, ZeroingErrorOnceIsRecovered) {
    SimRig rig({"--model", "QMB-5", "--kappa", "111,222", "--zeroing-error", "once", "--zero-delay", "0.1",
                "--measure-delay", "0", "--no-pace"});
    LinkSession& s = rig.session.s;
    startBridgeLink(s);  // the recovery's "B" took the first measurement
    EXPECT_NEAR(s.bulkReading * 1e6f, 111.0f, 111 * 2e-4);
    EXPECT_EQ(rig.session.td.screen.toneCount(), 3);
    ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
    expectKappa(s.currentReading, 222);
}

TEST(LinkWithSimulator, ABrokenBlockGivesNoReading) {
    SimRig rig({"--model", "QMB-5", "--kappa", "40,41", "--block-error", "position-error", "--block-error-at", "300",
                "--fault-on", "1", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"});
    LinkSession& s = rig.session.s;
    startBridgeLink(s);
    s.currentReading = -1;
    EXPECT_EQ(readBulkBridge(s), ReadingOutcome::noReading);
    EXPECT_EQ(s.currentReading, -1.0f);
    EXPECT_EQ(rig.session.row(1), "E4 POSITION ERROR");
    ASSERT_EQ(readBulkBridge(s), ReadingOutcome::normal);
    expectKappa(s.currentReading, 41);
}

TEST(LinkWithSimulator, AnIdleWaitForAReplyCostsNoCpu) {
    SimRig rig({"--model", "QMB-5", "--delay", "h=1", "--zero-delay", "0.5", "--no-pace"});
    const double cpu0 = threadCpuSeconds(), t0 = wallSeconds();
    startBridgeLink(rig.session.s);
    const double wall = wallSeconds() - t0, cpu = threadCpuSeconds() - cpu0;
    EXPECT_GT(wall, 1.5);
    EXPECT_LT(cpu, 0.25) << "the link spun while it waited " << wall << " s";
    RecordProperty("cpu", std::to_string(cpu) + " s of " + std::to_string(wall) + " s");
}

struct FatalCase {
    const char* name;
    std::vector<std::string> args;
    bool duringReading;  // else during startBridgeLink
    int row;
    const char* text;    // what the row begins with
    double limit = 0;    // seconds the link waits for what does not come
};

void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalScreens : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalScreens, AppearOnTheFaultThatCausesThem) {
    const FatalCase& c = GetParam();
    std::vector<std::string> args{"--model", "QMB-5", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimRig rig(args);
    // A bridge silent for a second keeps silent, so the limits pass then.
    rig.session.ports.silentWatchSeconds = 1.0;
    LinkSession& s = rig.session.s;
    if (c.duringReading) startBridgeLink(s);
    const double t0 = rig.session.clock.now();
    rig.session.expectAbort([&] {
        if (c.duringReading) {
            readBulkBridge(s);
        } else {
            startBridgeLink(s);
        }
    });
    EXPECT_GE(rig.session.clock.now() - t0, c.limit);
    EXPECT_EQ(rig.session.row(c.row).substr(0, std::string(c.text).size()), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    LinkWithSimulator, FatalScreens,
    ::testing::Values(
        FatalCase{"FirstContactLate", {"--delay", "R0=3.5"}, false, 1, "####  RS-232  COMMUNICATION  ERROR", 3.0},
        FatalCase{"FirstContactWrong", {"--reply", "R0=** MANUAL RANGE"}, false, 2, "Unexpected message : ** MANUAL RANGE"},
        FatalCase{"ZeroingErrorAlways", {"--zeroing-error", "always"}, false, 1, "E7 ZEROING ERROR "},
        FatalCase{"ErrorMessage", {"--reply", "Z=E3 LEVEL ERROR"}, false, 1, "E3 LEVEL ERROR "},
        FatalCase{"IllegalMessage", {"--reply", "h=HELLO"}, false, 1, "Illegal message : HELLO"},
        FatalCase{"PositionErrorReply", {"--reply", "B=E4 POSITION ERROR"}, true, 1, "E4 POSITION ERROR"},
        FatalCase{"BlockCutOff", {"--cut-block", "100"}, true, 1, "No message received", link::blockWordTimeout}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.name); });

// The port opened but nothing answered: under the screen's lines, the host
// device COM1: is and what maps it there, in both programs.
TEST(NoAnswerScreen, NamesTheHostDeviceAndWhatMapsIt) {
    const char* old = std::getenv("TEVRAK_COM1");
    const std::string kept = old ? old : "";
    const struct {
        ProgramKind kind;
        bool variable;  // TEVRAK_COM1 set
        const char* mappedBy;
    } cases[] = {
        {ProgramKind::brolix, true, "TEVRAK_COM1"},
        {ProgramKind::tivan, true, "TEVRAK_COM1"},
        {ProgramKind::brolix, false, "the default; set TEVRAK_COM1 or COM1= in tevrak.ini"},
    };
    for (const auto& c : cases) {
        if (c.variable)
            setenv("TEVRAK_COM1", "/dev/ttyUSB0", 1);
        else
            unsetenv("TEVRAK_COM1");
        SimRig rig({"--model", "QMB-5", "--silent", "R", "--no-pace"}, c.kind);
        rig.session.ports.silentWatchSeconds = 1.0;
        rig.session.expectAbort([&] { startBridgeLink(rig.session.s); });
        EXPECT_EQ(rig.session.row(1).substr(0, 34), "####  RS-232  COMMUNICATION  ERROR");
        EXPECT_EQ(rig.session.row(5), "Switch off and on the QMB-5 and run program again");
        EXPECT_EQ(rig.session.row(6), "COM1: is " + rig.sim.devicePath() + " (" + c.mappedBy + ")");
        EXPECT_EQ(rig.session.row(7), "");
    }
    if (old)
        setenv("TEVRAK_COM1", kept.c_str(), 1);
    else
        unsetenv("TEVRAK_COM1");
}

// The built program, as an operator runs it beside brolix or tivan.
TEST(BridgesimProgram, ServesTheLinkThroughItsSymbolicLink) {
    const std::string program = bridgesimProgram();
    ASSERT_TRUE(fs::exists(program)) << program;
    TempFolder folder;
    const std::string linkPath = (folder.path() / "com1").string();

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{program, "--model", "QMB-5R", "--link", linkPath, "--kappa", "321.5",
                                  "--settings", sampleSettings.string(), "--zero-delay", "0.1", "--measure-delay", "0",
                                  "--no-pace"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // The first line names the device.
    std::string printed;
    while (printed.find('\n') == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        ASSERT_GT(poll(&p, 1, 20000), 0) << "bridgesim printed nothing";
        char buf[256];
        ssize_t n = read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0);
        printed.append(buf, std::size_t(n));
    }
    const std::string device = printed.substr(0, printed.find('\n'));
    EXPECT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    EXPECT_EQ(fs::read_symlink(linkPath).string(), device);

    {
        Session session(linkPath, ProgramKind::brolix, Instrument::qmb5r);
        startBridgeLink(session.s);
        ASSERT_EQ(readBulkBridge(session.s), ReadingOutcome::normal);
        expectKappa(session.s.currentReading, 321.5);
    }

    // Readable once the program has ended.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(ended, 0);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    pollfd p{ended, POLLIN, 0};
    int status = -1;
    if (poll(&p, 1, 10000) == 1) waitpid(pid, &status, 0);
    close(ended);
    close(out[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "bridgesim did not end on SIGTERM";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(linkPath))) << "the link was left behind";
}

}  // namespace
}  // namespace tevrak::sim
