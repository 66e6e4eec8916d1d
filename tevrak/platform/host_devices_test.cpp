/*
 * Runs the devices in child processes and judges them by what comes out: the bytes on a
 * pseudo-terminal, the printout file, the exit status and the error text. The first test forks and
 * builds HostDevices in the child while the parent drains the terminal; the second starts the
 * built programs through a shell. Both skip when the host lacks what they need.
 */
#include "tevrak/platform/host_devices.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

// The devices a program's main() builds, on a pseudo-terminal as its
// stdin and stdout, with the environment that maps them.
TEST(HostDevices, WiresTheTerminalAndTheEnvironment) {
    if (!std::filesystem::exists("/usr/share/terminfo/x/xterm") && !std::filesystem::exists("/lib/terminfo/x/xterm"))
        GTEST_SKIP() << "no terminfo entry xterm";
    TempFolder drive;
    // Stored in lower case and asked for below as OLD.SUS, so the look-up has to match without
    // regard to case.
    drive.write("old.sus", "x");
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(slave, 0);
        dup2(slave, 1);
        setenv("TERM", "xterm", 1);
        // Either variable could override the 25 by 80 size given to openpty.
        unsetenv("LINES");
        unsetenv("COLUMNS");
        setenv("TEVRAK_DRIVE_C", drive.path().c_str(), 1);
        setenv("TEVRAK_PRN", (drive.path() / "PRN.TXT").c_str(), 1);
        // 1 means a check below failed, 2 that something was thrown; 0 is set only when all three
        // checks hold.
        int status = 1;
        try {
            HostDevices host;
            Devices& dev = host.devices();
            dev.screen.locate(3, 5);
            dev.screen.write("WIRED UP");
            dev.printer.printLine("printed");
            if (dev.files.resolveExisting("OLD.SUS") == drive.path() / "old.sus" && dev.clock.now() > 0 &&
                !dev.keyboard.keyWaiting(0))
                status = 0;
        } catch (...) {
            status = 2;
        }
        // _exit skips stdio's own flush. The host has gone out of scope by now, so what its end
        // left in the buffer is sent too.
        std::fflush(stdout);
        _exit(status);
    }
    std::string out;
    int status = 0;
    // The parent keeps its slave end open, so the child's end does not show as a hang-up on
    // master; waitpid tells it instead. Reading meanwhile keeps a full terminal buffer from
    // blocking the child.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    // What is still buffered after the child ended.
    for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 100) > 0;) {
        char buf[4096];
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(slave);
    ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(out.find("WIRED UP"), std::string::npos);
    // The last screen once more after the terminal was given back.
    EXPECT_NE(out.find("\r\n\033[0m\r\n\033[0;37;40m    WIRED UP\033[0m\r\n"), std::string::npos);
    EXPECT_EQ(drive.read("PRN.TXT"), "printed\r\n");
}

// A terminal that cannot be driven is the first failure a program can
// meet: one line on standard error and status 1, not an abort.
TEST(HostDevices, AnUnknownTerminalTypeIsReportedInOneLine) {
    const char* bin = std::getenv("TEVRAK_BIN");
    if (!bin) GTEST_SKIP() << "TEVRAK_BIN does not name the built programs";
    for (const std::string program : {"brolix", "tivan"}) {
        const std::string command = "env TERM=bogus " + std::string(bin) + "/" + program + " 2>&1 </dev/null";
        std::FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buf[256];
        while (std::size_t n = std::fread(buf, 1, sizeof buf, out)) text.append(buf, n);
        int status = pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << program << " died of signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << program;
        // Standard error is merged into the pipe, so equality also proves that nothing else was
        // printed on either stream.
        EXPECT_EQ(text, program + ": Unknown terminal type \"bogus\" (set TERM) - the program stops.\n");
    }
}

}  // namespace
}  // namespace tevrak
