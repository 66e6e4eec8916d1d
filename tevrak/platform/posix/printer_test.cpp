/*
 * Runs HostPrinter against real files, shell commands and devices, and checks both the bytes that
 * reach paper and the text of the failure when printing stops. A target that starts with "|" is a
 * shell command with a fresh run for each page; any other target is a path. A line holding just
 * the form feed ends the page, and for a command it also waits for the command to finish. Print
 * calls go through outcomeOf where a Failure is to be compared, and through inChild where the test
 * must change folder, user or limits. PrintLine is checked against MemoryPrinter, with no device
 * involved.
 */
#include "tevrak/platform/printer.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

using ::testing::HasSubstr;

// The code page's characters go out in the locale's encoding, to a file and
// to a command alike; in a plain locale the bytes go out as they are.
TEST(HostPrinter, PrintsInTheLocalesEncoding) {
    struct Case {
        const char* locale;
        std::string paper;
    };
    // Byte 0x94 is ö and 0xC4 is ─ in the code page. The form feed is printed as a line of its
    // own, so it too is followed by CR LF.
    const Case cases[] = {
        {"C", "S1 K\x94-3 \xc4\xc4 15.5\r\n\f\r\n"},
        {"C.UTF-8", "S1 Kö-3 ── 15.5\r\n\f\r\n"},
    };
    for (const auto& c : cases) {
        CharacterTypeFor characterType(c.locale);
        // A host without this locale skips the case instead of failing it.
        if (!characterType.ok()) continue;
        TempFolder dir;
        std::string file = (dir.path() / "PRN.TXT").string();
        for (const std::string& target : {file, "|cat >> '" + file + "'"}) {
            {
                // The inner scope destroys the printer before the file is read back.
                HostPrinter p(target);
                p.printLine("S1 K\x94-3 \xc4\xc4 15.5");
                p.printLine(std::string(1, formFeed));
            }
            EXPECT_EQ(dir.read("PRN.TXT"), c.paper) << c.locale << " " << target;
            // The command appends with >>, so a file left from the first target would double the
            // second one's paper.
            std::filesystem::remove(file);
        }
    }
}

struct Outcome {
    std::string what;
    std::string detail;
};

// Catches Failure alone: another exception type passes through and fails the test. Printing stops
// at the first failure, so later calls inside `print` are not made.
Outcome outcomeOf(const std::function<void()>& print) {
    try {
        print();
    } catch (const Failure& f) {
        return {f.what(), f.detail()};
    }
    return {"no failure", ""};
}

// `count` numbered lines of 79 characters, then the form feed; gives what reached paper.
std::string printPage(Printer& printer, int count, const std::string& name = "line") {
    std::string paper;
    for (int i = 1; i <= count; ++i) {
        std::string line = name + " " + std::to_string(i);
        line.resize(79, '.');
        printer.printLine(line);
        paper += line + "\r\n";
    }
    printer.printLine(std::string(1, formFeed));
    return paper + "\f\r\n";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// True once the pid is no longer a child of this process. A child that has ended but was not yet
// collected gives false, and this very call then collects it, so a second call would give true.
bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// Blocks until the child has ended, leaving it to be reaped.
void waitUntilEnded(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child uncollected; without it the test would do the reaping that it
    // wants to see the printer do.
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
}

TEST(HostPrinter, PipesEveryLineOfEachPageInOrder) {
    TempFolder dir;
    std::string file = (dir.path() / "out.txt").string();
    HostPrinter p("|cat >> '" + file + "'");
    // Pages longer than a pipe holds, so that the writes wait on the command.
    std::string paper = printPage(p, 2000, "first");
    EXPECT_EQ(dir.read("out.txt"), paper);  // the form feed ends the job: the command has finished
    paper += printPage(p, 2000, "second");
    EXPECT_EQ(dir.read("out.txt"), paper);
}

TEST(HostPrinter, SlowCommandIsNoTimeoutWhileItTakesInput) {
    TempFolder dir;
    std::string file = (dir.path() / "out.txt").string();
    // Takes a long line every 50 ms: the page needs several times the bound.
    HostPrinter p("|while read -r l; do sleep 0.05; echo \"$l\" >> '" + file + "'; done", 0.2, 2);
    // Thirty such lines are about 240,000 bytes, so the pipe fills and writes must wait. At 50 ms
    // a line the page takes at least 1.5 s, yet no single wait should reach the 0.2 s bound.
    std::string line(8000, 'x');
    EXPECT_EQ(outcomeOf([&] {
                  for (int i = 0; i < 30; ++i) p.printLine(line);
                  p.printLine(std::string(1, formFeed));
              }).what,
              "no failure");
    std::string got = dir.read("out.txt");
    // Thirty lines of text and the form feed's own line.
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 31);
}

TEST(HostPrinter, FailingOrHangingCommandStopsWithItsReason) {
    struct Case {
        const char* command;
        // One line fits in the pipe, so the trouble shows when the page ends; 3000 lines (243,000
        // bytes) overfill it, so the trouble shows during a write.
        int lines;
        const char* what;
        std::vector<std::string> details;
    };
    // `head` exits with status 0 but leaves most of the page unread, which still counts as a
    // fault. `sleep 5` never reads and runs into the 0.5 s input bound. The last command reads to
    // the end of input, then outlives the 2 s allowed after the page; what it wrote to stderr
    // joins the detail.
    const Case cases[] = {
        {"echo no paper >&2; exit 1", 1, "Device fault", {"exited with status 1: no paper"}},
        {"no-such-spooler-7", 1, "Device fault", {"status 127", "not found"}},
        {"kill -9 $$", 1, "Device fault", {"ended by signal 9"}},
        {"head -c 10 >/dev/null", 3000, "Device fault", {"stopped taking its input and exited with status 0"}},
        {"sleep 5", 3000, "Device timeout", {"took no input for 0.5 s"}},
        {"cat >/dev/null; echo still spooling >&2; sleep 5", 1, "Device timeout",
         {"did not end within 2 s of its page: still spooling"}},
    };
    for (const auto& c : cases) {
        HostPrinter p(std::string("|") + c.command, 0.5, 2);
        auto start = std::chrono::steady_clock::now();
        Outcome out = outcomeOf([&] { printPage(p, c.lines); });
        EXPECT_LT(secondsSince(start), 10.0) << c.command;
        EXPECT_EQ(out.what, c.what) << c.command;
        EXPECT_THAT(out.detail, HasSubstr(std::string("LPT1: (|") + c.command + ") ")) << c.command;
        for (const auto& d : c.details) EXPECT_THAT(out.detail, HasSubstr(d)) << c.command;
    }
}

TEST(HostPrinter, CommandOutputStaysOffTheTerminal) {
    TempFolder dir;
    std::string caught = (dir.path() / "terminal").string();
    // Flushed before descriptors 1 and 2 are swapped, so that the test program's own pending
    // output does not land in the caught file.
    std::fflush(nullptr);
    int savedOut = dup(1);
    int savedErr = dup(2);
    int terminal = ::open(caught.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the dup2 calls: a failed assertion returns at once and must not leave the
    // output redirected.
    ASSERT_GE(terminal, 0);
    dup2(terminal, 1);
    dup2(terminal, 2);
    Outcome out = outcomeOf([&] {
        // Built and destroyed inside the lambda, so the printer's whole life falls while the
        // output is redirected.
        HostPrinter p("|echo request id is lp-1; echo spooler note >&2; cat >/dev/null");
        printPage(p, 3);
    });
    // Pushes out what stdio still holds while the descriptors point at the file, so stray output
    // is caught there. The descriptors are restored before the checks, so that their messages
    // reach the real terminal.
    std::fflush(nullptr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(terminal);
    EXPECT_EQ(out.what, "no failure");
    EXPECT_EQ(dir.read("terminal"), "");
}

TEST(HostPrinter, CommandLeftRunningIsReapedLater) {
    TempFolder dir;
    std::string pids = (dir.path() / "pids").string();
    // A page whose first line is "slow" keeps its command running past the bound.
    std::string command = "echo $$ >> '" + pids + "'; read -r first; cat >/dev/null; case $first in slow*) sleep 1.5;; esac";
    // Each page's shell appends its own pid, so the position in the file is the page number from
    // 0. Gives -1 when that page's shell has written none.
    auto pidOfPage = [&](std::size_t page) {
        std::istringstream in(dir.read("pids"));
        std::vector<pid_t> all{std::istream_iterator<pid_t>(in), std::istream_iterator<pid_t>()};
        return page < all.size() ? all[page] : -1;
    };
    // The command receives the first line with its CR still attached, which is why its pattern is
    // slow* and not slow.
    auto page = [](HostPrinter& p, const char* first) {
        return outcomeOf([&] {
            p.printLine(first);
            p.printLine(std::string(1, formFeed));
        });
    };
    {
        HostPrinter p("|" + command, 0.5, 0.5);
        EXPECT_EQ(page(p, "slow").what, "Device timeout");
        pid_t first = pidOfPage(0);
        ASSERT_GT(first, 0);
        // The slow shell must have ended before the next print, or there would be nothing to
        // collect yet and the check after it would depend on timing.
        waitUntilEnded(first);
        EXPECT_EQ(page(p, "fast").what, "no failure");
        EXPECT_TRUE(reaped(first)) << "left at the next print";
        EXPECT_EQ(page(p, "slow").what, "Device timeout");
        ASSERT_GT(pidOfPage(2), 0);
        // No print follows this page, so its shell is left for the printer's destructor to collect
        // at the end of the scope.
        waitUntilEnded(pidOfPage(2));
    }
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(reaped(pidOfPage(i))) << "page " << i + 1;
}

TEST(HostPrinter, UnavailableFileIsAFailureNamingItsPath) {
    struct Case {
        const char* name;
        // Builds the obstacle in a fresh folder and gives the path to print to.
        std::function<std::string(const TempFolder&)> make;
        int error;
    };
    const Case cases[] = {
        {"missing folder", [](const TempFolder& d) { return (d.path() / "no" / "such" / "PRN.TXT").string(); }, ENOENT},
        {"a folder",
         [](const TempFolder& d) {
             std::filesystem::create_directory(d.path() / "PRN");
             return (d.path() / "PRN").string();
         },
         EISDIR},
        {"a FIFO nobody reads",
         [](const TempFolder& d) {
             // Opening a FIFO for writing without a reader blocks, unless it is opened
             // non-blocking, which gives ENXIO. The expected error therefore also shows that the
             // open does not hang.
             std::string path = (d.path() / "PRN.FIFO").string();
             mkfifo(path.c_str(), 0600);
             return path;
         },
         ENXIO},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        std::string path = c.make(dir);
        // Outside outcomeOf: the constructor must not throw for an unusable path, and the failure
        // comes with the first line.
        HostPrinter p(path);
        Outcome out = outcomeOf([&] { p.printLine("x"); });
        EXPECT_EQ(out.what, "Device unavailable") << c.name;
        EXPECT_EQ(out.detail, "LPT1: (" + path + "): " + std::strerror(c.error)) << c.name;
    }
}

// Runs `work` in a child process (for limits and users that must not touch
// the test program) and gives back what it said.
std::string inChild(const std::function<std::string()>& work) {
    int report[2];
    if (pipe(report) != 0) return "no pipe";
    // fork copies unwritten stdio buffers; emptied first, they cannot be written a second time by
    // the child.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        std::string said = work();
        (void)!::write(report[1], said.data(), said.size());
        // _exit leaves without running exit handlers or the rest of the test program in the child.
        _exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buffer[512];
    // Reads until the child's end of the pipe is closed, which is why the parent closes its own
    // write end first. Reading before waitpid keeps a long report from blocking the child on a
    // full pipe.
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return "no child";
    // A child killed midway would otherwise look like one that said nothing, and "" means success
    // to the link test.
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return said;
}

// PRN.TXT in the start folder: a link planted there that leads out is
// refused, one to another file of the folder is followed; a path the
// operator named is taken as named, a link included.
TEST(HostPrinter, ALinkInTheStartFolderDoesNotLeadTheReportOut) {
    struct Case {
        const char* name;
        std::function<std::string(const TempFolder& start, const TempFolder& outside)> plant;  // the target
        bool outsideWritten;
        const char* said;  // "" when printed
    };
    const Case cases[] = {
        {"PRN.TXT a link out",
         [](const TempFolder&, const TempFolder& out) {
             // The link's name is relative, so it lands in the start folder only because chdir
             // comes before `plant`.
             std::filesystem::create_symlink(out.path() / "profile", "PRN.TXT");
             return std::string("PRN.TXT");
         },
         false, "Device unavailable LPT1: (PRN.TXT): a link that leads out of the start folder"},
        {"PRN.TXT a link within",
         [](const TempFolder&, const TempFolder&) {
             std::filesystem::create_directory("spool");
             // The link's target does not exist yet; printing has to create it through the link.
             std::filesystem::create_symlink("spool/report.txt", "PRN.TXT");
             return std::string("PRN.TXT");
         },
         false, ""},
        {"the operator's path through a link",
         [](const TempFolder& start, const TempFolder& out) {
             std::filesystem::create_symlink(out.path() / "profile", start.path() / "mine");
             return (start.path() / "mine").string();
         },
         true, ""},
    };
    for (const Case& c : cases) {
        std::string said = inChild([&] {
            // Local to the work, so the folders are removed when it returns; _exit would run no
            // destructors.
            TempFolder start, outside;
            outside.write("profile", "# start-up\n");
            if (::chdir(start.path().c_str()) != 0) return std::string("no chdir");
            HostPrinter p(c.plant(start, outside));
            Outcome out = outcomeOf([&] { p.printLine("x;id>PWN;#"); });
            const bool written = outside.read("profile") != "# start-up\n";
            // A write in the wrong place is reported ahead of the printer's own outcome, so a
            // print that "succeeded" outside cannot pass.
            if (written != c.outsideWritten) return std::string(written ? "written outside" : "not written outside");
            return out.what == "no failure" ? std::string() : out.what + " " + out.detail;
        });
        EXPECT_EQ(said, c.said) << c.name;
    }
}

TEST(HostPrinter, ReadOnlyFolderIsUnavailableToAnOrdinaryUser) {
    TempFolder dir;
    auto folder = dir.path() / "ro";
    std::filesystem::create_directory(folder);
    using std::filesystem::perms;
    std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                             perms::others_read | perms::others_exec);
    std::string path = (folder / "PRN.TXT").string();
    // Root is given up in the order groups, group, user, because setuid takes away the right to
    // change the other two. It cannot be undone, hence the child.
    std::string said = inChild([&]() -> std::string {
        // Root writes into a read-only folder: the check needs an ordinary user.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) return "skip";
        HostPrinter p(path);
        Outcome out = outcomeOf([&] { p.printLine("x"); });
        return out.what + "\n" + out.detail;
    });
    // Skipping has to happen here: a skip inside the child would never reach the test program's
    // results.
    if (said == "skip") GTEST_SKIP() << "cannot become user nobody to test a read-only folder";
    EXPECT_EQ(said, "Device unavailable\nLPT1: (" + path + "): " + std::strerror(EACCES));
}

TEST(HostPrinter, FileOverTheSizeLimitIsADeviceFault) {
    TempFolder dir;
    std::string path = (dir.path() / "PRN.TXT").string();
    std::string said = inChild([&] {
        // A write beyond the limit raises SIGXFSZ, which by default kills the process. inChild
        // would then return "killed by signal ...", so the test also requires that the printer
        // survives the signal and reports EFBIG.
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        HostPrinter p(path);
        // The page is 8,103 bytes. The limit of 4096 falls after 50 full lines (4,050 bytes) and
        // 46 bytes of the next, so part of a line stays in the file.
        Outcome out = outcomeOf([&] { printPage(p, 100); });
        return out.what + "\n" + out.detail;
    });
    EXPECT_EQ(said, "Device fault\nLPT1: (" + path + "): " + std::strerror(EFBIG));
    MemoryPrinter whole;
    printPage(whole, 100);
    EXPECT_EQ(dir.read("PRN.TXT"), whole.bytes().substr(0, 4096));  // all that the limit let in
}

TEST(HostPrinter, FullDeviceIsADeviceFault) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full to fill";
    HostPrinter p("/dev/full");
    // One short line must already fail: an error held back in a buffer would not surface from this
    // call.
    Outcome out = outcomeOf([&] { p.printLine("x"); });
    EXPECT_EQ(out.what, "Device fault");
    EXPECT_EQ(out.detail, std::string("LPT1: (/dev/full): ") + std::strerror(ENOSPC));
}

TEST(PrintLine, TabMovesToAColumnOrOnToTheNextLine) {
    struct Case {
        const char* before;
        int column;
        const char* after;
        std::vector<std::string> lines;
    };
    // Columns count from 1. After "ABCD" the next column is 5, so tab(5) adds nothing. After "AB"
    // it is 3, so tab(2) ends the line and puts one space on the next. Column 0 acts as column 1.
    const Case cases[] = {
        {"AB", 5, "C", {"AB  C"}},
        {"ABCD", 5, "X", {"ABCDX"}},
        {"ABCDEF", 3, "X", {"ABCDEF", "  X"}},
        {"", 1, "X", {"X"}},
        {"", 0, "X", {"X"}},
        {"AB", 2, "X", {"AB", " X"}},
    };
    for (const auto& c : cases) {
        MemoryPrinter printer;
        PrintLine line(printer);
        line << c.before;
        line.tab(c.column) << c.after;
        line.end();
        EXPECT_EQ(printer.lines, c.lines) << c.before << " tab " << c.column;
    }
    MemoryPrinter printer;
    PrintLine line(printer);
    // "NAME" and 6 spaces reach column 11; "1.5" ends in column 13, so 7 spaces lead to column 21.
    line << "NAME";
    line.tab(11) << "1.5";
    line.tab(21) << "2";
    line.end();
    // The same PrintLine is used again after end(), and its text starts at the first column.
    line << "next";
    line.end();
    EXPECT_EQ(printer.bytes(), "NAME      1.5       2\r\nnext\r\n");
}

}  // namespace
}  // namespace tevrak
