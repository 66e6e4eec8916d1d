// runCalculation, runPrintout and runFileViewer on files of 1,000, 10,000
// and 100,000 specimens (in-memory screen, printer to a file), each in a
// child process so that its peak memory can be read; and the start-up of
// the built brolix to its drawn main menu on a pseudo-terminal.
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
#include "tevrak/platform/test_devices.h"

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

// Runs one operation in this (child) process; returns its seconds.
double runOp(Op op, int specimens) {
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
    keys.press(tevrak::keys::enter);  // the browser's first cell is BENCH
    if (op == Op::calculation) keys.press(tevrak::keys::enter);
    if (op == Op::viewer)
        for (int i = 0; i <= specimens / 20; ++i) keys.press(tevrak::keys::enter);
    double t0 = now();
    switch (op) {
        case Op::calculation: st.mainChoice = 4; brolix::runCalculation(st); break;
        case Op::printout: st.mainChoice = 5; brolix::runPrintout(st); break;
        case Op::viewer: st.mainChoice = 6; brolix::runFileViewer(st); break;
    }
    return now() - t0;
}

struct Figure {
    double seconds;
    long maxRssKb;
};

Figure inChild(Op op, int specimens) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        double s = runOp(op, specimens);
        if (write(fds[1], &s, sizeof s) != sizeof s) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    double s = -1;
    if (read(fds[0], &s, sizeof s) != sizeof s) s = -1;
    close(fds[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    return {s, ru.ru_maxrss};
}

double startupSeconds(const std::string& brolix) {
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    double t0 = now();
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("TEVRAK_PRN", "/dev/null", 1);
        execl(brolix.c_str(), brolix.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    double shown = -1;
    while (shown < 0) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
        // The bar on item 1 is drawn last.
        if (seen.find("MAIN MENU") != std::string::npos && seen.find("end of work") != std::string::npos)
            shown = now() - t0;
    }
    if (write(master, "7", 1) != 1) shown = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    const char* names[] = {"runCalculation", "runPrintout", "runFileViewer"};
    const int sizes[] = {1000, 10000, 100000};
    std::printf("%-16s %9s %12s %14s %12s %10s\n", "operation", "specimens", "seconds", "us/record", "growth", "peak MB");
    for (int o = 0; o < 3; ++o) {
        double lastPer = 0;
        for (int n : sizes) {
            Figure f = inChild(static_cast<Op>(o), n);
            double per = f.seconds / n * 1e6;
            std::printf("%-16s %9d %12.4f %14.3f %12s %10.1f\n", names[o], n, f.seconds, per,
                        lastPer > 0 ? (std::to_string(per / lastPer).substr(0, 5) + "x").c_str() : "-",
                        f.maxRssKb / 1024.0);
            lastPer = per;
        }
    }
    std::printf("(growth: time per record against the next smaller file; 1.0x is linear. Goal: peak under 20 MB)\n");
    std::string brolix = argc > 1 ? argv[1] : "";
    if (brolix.empty()) {
        std::string self = argv[0];
        brolix = self.substr(0, self.rfind('/') + 1) + "brolix";
    }
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) starts.push_back(startupSeconds(brolix));
    std::sort(starts.begin(), starts.end());
    std::printf("brolix start-up to the drawn main menu: %.1f ms (median of 10, min %.1f, max %.1f)\n",
                starts[5] * 1000, starts.front() * 1000, starts.back() * 1000);
    return 0;
}
