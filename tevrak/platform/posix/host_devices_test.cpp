#include "tevrak/platform/host_devices.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

bool haveXterm() {
    return std::filesystem::exists("/usr/share/terminfo/x/xterm") || std::filesystem::exists("/lib/terminfo/x/xterm");
}

struct ChildRun {
    int status = -1;
    std::string output;         // all the child's terminal showed
    bool markerInTime = false;  // the marker showed before `body` returned
};

// The devices a program's main() builds, in a child process with a
// pseudo-terminal as its stdin and stdout, drive C: `drive` and the
// printer a file in it; `body` gives the child's status.
ChildRun runOnHostDevices(const TempFolder& drive, const std::function<int(Devices&)>& body,
                          const std::string& marker = {}, const std::string& com1 = {}) {
    ChildRun run;
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    int bodyDone[2];
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0 || pipe(bodyDone) != 0) return run;
    pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        dup2(slave, 0);
        dup2(slave, 1);
        setenv("TERM", "xterm", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        setenv("TEVRAK_DRIVE_C", drive.path().c_str(), 1);
        setenv("TEVRAK_PRN", (drive.path() / "PRN.TXT").c_str(), 1);
        if (!com1.empty()) setenv("TEVRAK_COM1", com1.c_str(), 1);
        int status = 1;
        try {
            HostDevices host;
            status = body(host.devices());
            // Before the terminal ends and shows the last screen once more.
            if (::write(bodyDone[1], "x", 1) != 1) status = 3;
        } catch (...) {
            status = 2;
        }
        std::fflush(stdout);
        _exit(status);
    }
    auto take = [&](int ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return false;
        run.output.append(buf, static_cast<std::size_t>(n));
        return true;
    };
    for (;;) {
        take(50);
        if (!marker.empty() && !run.markerInTime && run.output.find(marker) != std::string::npos) {
            pollfd done{bodyDone[0], POLLIN, 0};
            run.markerInTime = poll(&done, 1, 0) == 0;
        }
        if (waitpid(child, &run.status, WNOHANG) != 0) break;
    }
    while (take(100)) {  // what is still buffered after the child ended
    }
    ::close(slave);
    ::close(master);
    ::close(bodyDone[0]);
    ::close(bodyDone[1]);
    return run;
}

TEST(HostDevices, WiresTheTerminalAndTheEnvironment) {
    if (!haveXterm()) GTEST_SKIP() << "no terminfo entry xterm";
    TempFolder drive;
    drive.write("old.sus", "x");
    ChildRun run = runOnHostDevices(drive, [&](Devices& dev) {
        dev.screen.locate(3, 5);
        dev.screen.write("WIRED UP");
        dev.printer.printLine("printed");
        return dev.files.resolveExisting("OLD.SUS") == drive.path() / "old.sus" && dev.clock.now() > 0 &&
                       !dev.keyboard.keyWaiting(0)
                   ? 0
                   : 1;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("WIRED UP"), std::string::npos);
    // The last screen once more after the terminal was given back.
    EXPECT_NE(run.output.find("\r\n\033[0m\r\n\033[0;37;40m    WIRED UP\033[0m\r\n"), std::string::npos);
    EXPECT_EQ(drive.read("PRN.TXT"), "printed\r\n");
}

// The terminal and the printer speak the encoding that the environment
// names; nothing but the character type is taken from it, so that number
// texts keep their decimal point whatever the locale.
TEST(HostDevices, TakeOnlyTheCharacterTypeFromTheEnvironment) {
    if (!haveXterm()) GTEST_SKIP() << "no terminfo entry xterm";
    struct Case {
        const char* lcAll;
        const char* shown;
        const char* printed;
    };
    const Case cases[] = {
        {"C.UTF-8", "\033[0;37;40m    Kö-3\033[0m", "Kö-3 1.5\r\n"},
        {"C", "\033[0;37;40m    K?-3\033[0m", "K\x94-3 1.5\r\n"},
    };
    const char* before = std::getenv("LC_ALL");
    const std::string saved = before ? before : "";
    for (const auto& c : cases) {
        setenv("LC_ALL", c.lcAll, 1);
        TempFolder drive;
        ChildRun run = runOnHostDevices(drive, [&](Devices& dev) {
            dev.screen.locate(3, 5);
            dev.screen.write("K\x94-3");
            char number[16];
            std::snprintf(number, sizeof number, "%.1f", 1.5);
            dev.printer.printLine(std::string("K\x94-3 ") + number);
            return std::string(std::setlocale(LC_CTYPE, nullptr)) == c.lcAll &&
                           std::string(std::setlocale(LC_NUMERIC, nullptr)) == "C" &&
                           std::string(std::setlocale(LC_COLLATE, nullptr)) == "C"
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << c.lcAll;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.lcAll;
        EXPECT_NE(run.output.find(c.shown), std::string::npos) << c.lcAll;
        EXPECT_EQ(drive.read("PRN.TXT"), c.printed) << c.lcAll;
    }
    if (before) {
        setenv("LC_ALL", saved.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

// The screen is drawn when the program waits; the clock and the serial
// port do not know the terminal, but their waits show the screen too.
TEST(HostDevices, TheScreenIsShownWhileTheProgramWaits) {
    if (!haveXterm()) GTEST_SKIP() << "no terminfo entry xterm";
    int bridge = -1, line = -1;
    ASSERT_EQ(openpty(&bridge, &line, nullptr, nullptr, nullptr), 0);
    const std::string com1 = ttyname(line);
    const char* const port = "COM1:  4800, N, 8, 1, RB4096,CS,DS,";
    struct Case {
        const char* name;
        std::function<void(Devices&)> wait;
    };
    const Case cases[] = {
        {"a sleep on the clock", [](Devices& dev) { dev.clock.sleepUntil(dev.clock.now() + 0.3); }},
        {"a wait for serial bytes", [&](Devices& dev) { dev.serialPorts.open(port)->waitForBytes(1, 0.3); }},
        // A bridge that floods the line leaves no wait: the look must do.
        {"a look at the line",
         [&](Devices& dev) {
             auto p = dev.serialPorts.open(port);
             p->bytesWaiting();
             usleep(300000);
         }},
    };
    for (const Case& c : cases) {
        TempFolder drive;
        ChildRun run = runOnHostDevices(
            drive,
            [&](Devices& dev) {
                dev.screen.write("BEFORE THE WAIT");
                c.wait(dev);
                return 0;
            },
            "BEFORE THE WAIT", com1);
        ASSERT_TRUE(WIFEXITED(run.status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.name;
        EXPECT_TRUE(run.markerInTime) << c.name << ": the screen was not shown while the program waited";
    }
    ::close(line);
    ::close(bridge);
}

// A terminal that cannot be driven is the first failure a program can
// meet: one line on standard error and status 1, not an abort.
TEST(HostDevices, ATerminalThatCannotBeUsedIsReportedInOneLine) {
    const char* bin = std::getenv("TEVRAK_BIN");
    if (!bin) GTEST_SKIP() << "TEVRAK_BIN does not name the built programs";
    struct Case {
        const char* term;
        const char* line;
    } cases[] = {{"bogus", "Unknown terminal type \"bogus\" (set TERM)"},
                 {"dumb", "Terminal type \"dumb\" cannot place the cursor (set TERM, e.g. TERM=xterm-256color)"}};
    for (const auto& c : cases)
    for (const std::string program : {"brolix", "tivan"}) {
        const std::string command =
            "env TERM=" + std::string(c.term) + " " + std::string(bin) + "/" + program + " 2>&1 </dev/null";
        std::FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buf[256];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
        int status = pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << program << " died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << program;
        EXPECT_EQ(text, program + ": " + c.line + " - the program stops.\n");
    }
}

// The host's ports are wrapped so that the screen is shown before each
// wait; the wrapper must still tell a pulled device from a quiet line.
TEST(SerialPortsShowingView, AGoneDeviceStaysGone) {
    TestDevices t;
    ScriptedSerialPort* port = nullptr;
    t.serial.opener = [&](std::string_view) {
        auto p = std::make_unique<ScriptedSerialPort>(t.clock);
        port = p.get();
        return p;
    };
    ScreenLog view;
    SerialPortsShowingView ports(t.serial, view);
    auto shown = ports.open("COM1:300,E,7,1");
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(shown->gone());
    port->unplug();
    EXPECT_TRUE(shown->gone());
}

}  // namespace
}  // namespace tevrak
