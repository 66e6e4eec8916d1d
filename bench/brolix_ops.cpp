// runCalculation, runPrintout and runFileViewer on files of 1,000, 10,000
// and 100,000 specimens, two ways in one run:
//
// - in memory: the operation called in a child process of its own, on the
//   in-memory screen and scripted keys (printer to a file), so that only the
//   work and the model are timed;
// - on a terminal: the built brolix on a pseudo-terminal of type
//   xterm-256color, driven from its main menu (items 4 and 6) as an operator
//   would, so that the drawing is timed too.
//
// And the start-up of the built brolix to its drawn main menu.
//
// The terminal figure runs from the menu key to the moment brolix waits at
// the last "For Continuation Press ENTER" with everything written to the
// terminal. The reader on the other side drains the output as fast as it
// comes and parses none of it (a terminal emulator would also have to).
// Keys are typed ahead, as the in-memory keys are scripted: a page prompt
// finds its Enter waiting.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "brolix/program_state.h"
#include "brolix/shell.h"
#include "tevrak/testing/test_devices.h"

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string field(std::string s, std::size_t w) {
    s.resize(w, ' ');
    return s;
}

void writeFile(const std::string& path, int specimens) {
    std::ofstream out(path, std::ios::binary);
    out << "Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. 10\r\n";
    for (int i = 1; i <= specimens; ++i) {
        out << field("S" + std::to_string(i), 14) << field(" 25.3", 10) << field(" 9.87", 10)
            << field(" " + std::to_string(100 + i % 900) + ".4", 10) << field(" 125.0253", 10) << field(" 48.7747", 10)
            << "\r\n";
    }
}

enum class Op { calculation, printout, viewer };
const char* const opNames[] = {"runCalculation", "runPrintout", "runFileViewer"};

// The Enters an operation reads: the browser's (its first cell is BENCH),
// then one per page prompt of the viewer. The last prompt's is not counted.
int entersBeforeTheLastPrompt(Op op, int specimens) { return 1 + (op == Op::viewer ? specimens / 20 : 0); }

struct Figure {
    double seconds = -1;
    long maxRssKb = 0;
};

// Runs one operation in this (child) process; returns its seconds.
double runInMemory(Op op, int specimens) {
    tevrak::TempFolder drive;
    writeFile((drive.path() / "BENCH.SUS").string(), specimens);
    tevrak::Screen screen;
    tevrak::FakeClock clock;
    tevrak::ScriptedKeyboard keys(&clock);
    tevrak::HostPrinter printer((drive.path() / "PRN.TXT").string());
    tevrak::DosFileSystem files({{'C', drive.path()}});
    tevrak::FakeSerialPorts serial;
    tevrak::Devices dev{screen, keys, clock, printer, files, serial};
    brolix::ProgramState st(dev);
    for (int i = 0; i < entersBeforeTheLastPrompt(op, specimens); ++i) keys.press(tevrak::keys::enter);
    if (op != Op::printout) keys.press(tevrak::keys::enter);
    double t0 = now();
    switch (op) {
        case Op::calculation: st.mainChoice = 4; brolix::runCalculation(st); break;
        case Op::printout: st.mainChoice = 5; brolix::runPrintout(st); break;
        case Op::viewer: st.mainChoice = 6; brolix::runFileViewer(st); break;
    }
    return now() - t0;
}

Figure inMemory(Op op, int specimens) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double s = runInMemory(op, specimens);
        if (write(fds[1], &s, sizeof s) != sizeof s) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Figure f;
    if (read(fds[0], &f.seconds, sizeof f.seconds) != sizeof f.seconds) f.seconds = -1;
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    f.maxRssKb = ru.ru_maxrss;
    return f;
}

// CPU seconds the process has used so far (utime + stime of /proc/PID/stat).
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = stat.rfind(')');
    if (at == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::size_t pos = at + 2;
    while (pos < stat.size()) {
        std::size_t end = stat.find(' ', pos);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(pos, end - pos));
        pos = end + 1;
    }
    if (fields.size() < 13) return -1;
    // Fields 14 and 15 of the line; fields[0] is field 3.
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// brolix on a pseudo-terminal: keys go in, the output is drained.
class BrolixOnPty {
public:
    BrolixOnPty(const std::string& brolix, const std::string& driveC, const char* term) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        start_ = now();
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", term, 1);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            setenv("TEVRAK_DRIVE_C", driveC.c_str(), 1);
            setenv("TEVRAK_PRN", "/dev/null", 1);
            execl(brolix.c_str(), brolix.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~BrolixOnPty() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    double started() const { return start_; }
    void type(const std::string& keys) { toType_ += keys; }

    // Drains the output and types what is queued for at most `seconds`;
    // returns when `done` says so (it sees the output since the last call
    // of `forget`). False when the time ran out or the program ended.
    template <class Done>
    bool runUntil(double seconds, Done done) {
        double deadline = now() + seconds;
        while (now() < deadline) {
            if (done()) return true;
            pollfd p{master_, POLLIN, 0};
            if (!toType_.empty()) p.events |= POLLOUT;
            int waitMs = static_cast<int>(std::min(50.0, (deadline - now()) * 1000) + 1);
            if (poll(&p, 1, waitMs) < 0) continue;
            if (p.revents & POLLIN) {
                char buf[65536];
                ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) {
                    lastOutput_ = now();
                    seen_.append(buf, static_cast<std::size_t>(n));
                    // Only the latest output is searched; the rest is dropped.
                    if (seen_.size() > 1 << 20) seen_.erase(0, seen_.size() - 4096);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    return false;
                }
            } else if (p.revents & (POLLHUP | POLLERR)) {
                return false;
            }
            if (!toType_.empty() && (p.revents & POLLOUT)) {
                ssize_t n = write(master_, toType_.data(), toType_.size());
                if (n > 0) toType_.erase(0, static_cast<std::size_t>(n));
            }
        }
        return done();
    }

    bool sees(const std::string& text) const { return seen_.find(text) != std::string::npos; }
    void forget() { seen_.clear(); }

    // Waits until every key is typed and the program sits still: no output
    // and no CPU used between two looks a fifth of a second apart. Returns
    // when its last output came.
    double idleSince(double seconds) {
        double quietFrom = now(), cpu = -1;
        bool ok = runUntil(seconds, [&] {
            if (!toType_.empty()) return false;
            double t = now();
            if (lastOutput_ > quietFrom) {
                quietFrom = lastOutput_;
                cpu = -1;
            }
            if (t - quietFrom < 0.2) return false;
            // Two looks at its CPU a fifth of a second apart.
            double used = cpuSeconds(pid_);
            if (cpu >= 0 && used == cpu) return true;
            cpu = used;
            quietFrom = t;
            return false;
        });
        return ok ? lastOutput_ : -1;
    }

    // Ends it (Enter for the last prompt, then "end of work") and returns its
    // peak resident memory in KiB, or -1.
    long finish() {
        type("\r7");
        // Its end closes the terminal: drain until then, then collect it.
        runUntil(10, [] { return false; });
        int status = 0;
        rusage ru{};
        if (wait4(pid_, &status, 0, &ru) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ru.ru_maxrss : -1;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    double start_ = 0;
    double lastOutput_ = 0;
    std::string seen_;
    std::string toType_;
};

bool mainMenuDrawn(const BrolixOnPty& b) { return b.sees("MAIN MENU") && b.sees("end of work"); }

Figure onTerminal(const std::string& brolix, Op op, int specimens) {
    tevrak::TempFolder drive;
    writeFile((drive.path() / "BENCH.SUS").string(), specimens);
    BrolixOnPty b(brolix, drive.path().string(), "xterm-256color");
    Figure f;
    if (!b.runUntil(10, [&] { return mainMenuDrawn(b); })) return f;
    double t0 = now();
    b.type(op == Op::calculation ? "4" : "6");
    b.type(std::string(static_cast<std::size_t>(entersBeforeTheLastPrompt(op, specimens)), '\r'));
    double end = b.idleSince(600);
    if (end < 0) return f;
    f.seconds = end - t0;
    f.maxRssKb = b.finish();
    if (f.maxRssKb < 0) f.seconds = -1;
    return f;
}

double startupSeconds(const std::string& brolix) {
    tevrak::TempFolder drive;
    BrolixOnPty b(brolix, drive.path().string(), "xterm-256color");
    if (!b.runUntil(5, [&] { return mainMenuDrawn(b); })) return -1;
    double shown = now() - b.started();
    b.type("7");
    return shown;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string growth(double per, double lastPer) {
    if (lastPer <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2fx", per / lastPer);
    return buf;
}

// The figures of one operation on one file: the median of the runs, with
// the largest peak.
struct Figures {
    double perRecord = 0;  // microseconds
    long peakKb = 0;
};

Figures summary(const std::vector<Figure>& runs, int specimens) {
    std::vector<double> times;
    Figures f;
    for (const Figure& r : runs) {
        times.push_back(r.seconds);
        f.peakKb = std::max(f.peakKb, r.maxRssKb);
    }
    f.perRecord = median(times) / specimens * 1e6;
    return f;
}

}  // namespace

// Optional arguments: the brolix to run (default: the one beside this
// program) and the runs per figure (default 5; the median is shown). The
// runs in memory and on the terminal take turns, so that both meet the same
// load of the machine.
int main(int argc, char** argv) {
    std::string brolix = argc > 1 ? argv[1] : "";
    if (brolix.empty()) {
        std::string self = argv[0];
        brolix = self.substr(0, self.rfind('/') + 1) + "brolix";
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const int sizes[] = {1000, 10000, 100000};

    std::printf("Median of %d runs; us per record, growth against the next smaller file (1.0x is linear),\n"
                "peak resident memory. Terminal: brolix on a pseudo-terminal, TERM=xterm-256color.\n\n",
                runs);
    std::printf("%-15s %9s | %10s %6s %7s | %10s %6s %7s | %9s\n", "operation", "specimens", "in memory", "growth",
                "peak MB", "terminal", "growth", "peak MB", "terminal/");
    std::printf("%-15s %9s | %10s %6s %7s | %10s %6s %7s | %9s\n", "", "", "us/record", "", "", "us/record", "", "",
                "in memory");
    for (Op op : {Op::calculation, Op::printout, Op::viewer}) {
        const bool onTerminalToo = op != Op::printout;
        Figures lastMemory, lastTerminal;
        for (int n : sizes) {
            std::vector<Figure> memoryRuns, terminalRuns;
            for (int r = 0; r < runs; ++r) {
                memoryRuns.push_back(inMemory(op, n));
                if (!onTerminalToo) continue;
                terminalRuns.push_back(onTerminal(brolix, op, n));
                if (terminalRuns.back().seconds < 0) {
                    std::printf("%s, %d specimens: brolix did not come to its last prompt\n",
                                opNames[static_cast<int>(op)], n);
                    return 1;
                }
            }
            Figures m = summary(memoryRuns, n);
            std::printf("%-15s %9d | %10.3f %6s %7.1f |", opNames[static_cast<int>(op)], n, m.perRecord,
                        growth(m.perRecord, lastMemory.perRecord).c_str(), m.peakKb / 1024.0);
            if (onTerminalToo) {
                Figures t = summary(terminalRuns, n);
                std::printf(" %10.3f %6s %7.1f | %8.2fx\n", t.perRecord, growth(t.perRecord, lastTerminal.perRecord).c_str(),
                            t.peakKb / 1024.0, t.perRecord / m.perRecord);
                lastTerminal = t;
            } else {
                std::printf(" %10s %6s %7s | %9s\n", "-", "", "", "");
            }
            lastMemory = m;
        }
    }
    std::printf("(goals: on the terminal within 1.5x of in memory at each size, linear; peak under 20 MB)\n\n");

    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) starts.push_back(startupSeconds(brolix));
    std::sort(starts.begin(), starts.end());
    std::printf("brolix start-up to the drawn main menu: %.1f ms (median of 10, min %.1f, max %.1f)\n",
                starts[5] * 1000, starts.front() * 1000, starts.back() * 1000);
    return 0;
}
