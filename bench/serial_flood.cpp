// A bridge that floods the line: a process writes 4 KiB blocks of "x" to a
// pseudo-terminal as fast as it takes them, while the port is read in a
// process of its own the way the link reads it. Prints each reader's peak
// resident memory and CPU; asserts nothing.
//
//   tevrak_flood_bench [seconds]    (20 by default)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "tevrak/link/link_detail.h"
#include "tevrak/link/link_session.h"
#include "tevrak/platform/clock.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/serial_item.h"
#include "tevrak/testing/test_devices.h"

namespace {

using namespace tevrak;

std::size_t taken = 0;  // bytes the reader took from the port

// Counts what the reader takes.
class CountingPort : public SerialPort {
public:
    explicit CountingPort(std::unique_ptr<SerialPort> inner) : inner_(std::move(inner)) {}
    std::size_t bytesWaiting() override { return inner_->bytesWaiting(); }
    bool waitForBytes(std::size_t n, double t) override { return inner_->waitForBytes(n, t); }
    std::string read(std::size_t n) override {
        std::string got = inner_->read(n);
        taken += got.size();
        return got;
    }
    void write(std::string_view bytes) override { inner_->write(bytes); }

private:
    std::unique_ptr<SerialPort> inner_;
};

pid_t startFlood(int master) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    std::string block(4096, 'x');
    for (;;) {
        if (::write(master, block.data(), block.size()) < 0) _exit(0);
    }
}

using Reader = std::function<void(std::unique_ptr<SerialPort>)>;

// Runs `reader` on the port in a child; prints its figures.
void measure(const char* name, const std::string& device, const Reader& reader) {
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        MonotonicClock clock;
        HostSerialPorts ports({{1, device}}, clock);
        auto port = std::make_unique<CountingPort>(ports.open("COM1:300,E,7,1,cs,ds"));
        const double t0 = clock.now();
        reader(std::move(port));
        std::printf("%-40s %6.2f s %11zu bytes taken", name, clock.now() - t0, taken);
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                       double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
    std::printf("   CPU %6.2f s   peak %6.1f MB\n", cpu, double(ru.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("pseudo-terminal");
        return 1;
    }
    const std::string device = ptsname(master);
    // Held open so that the line stays up between the readers.
    int hold = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    pid_t flood = startFlood(master);
    std::printf("flood of 4 KiB blocks, %.0f s for each reader\n", seconds);

    measure("a reading item awaited (QMB-4, QMF-5)", device, [&](std::unique_ptr<SerialPort> port) {
        MonotonicClock clock;
        (void)readSerialItem(*port, Deadline(clock, seconds));
    });
    measure("a reply line awaited (QMB-5 family)", device, [&](std::unique_ptr<SerialPort> port) {
        TestDevices td;
        MonotonicClock clock;
        ScriptedKeyboard keyboard{&clock};
        HostSerialPorts none({}, clock);
        Devices dev{td.screen, keyboard, clock, td.printer, td.files, none};
        link::LinkSession s(dev, link::ProgramKind::brolix);
        s.serialChannel = std::move(port);
        (void)link::collectSerialLine(s, Deadline(clock, seconds));
    });
    measure("the input flushed (as flushSerialInput)", device, [&](std::unique_ptr<SerialPort> port) {
        MonotonicClock clock;
        for (const double end = clock.now() + seconds; clock.now() < end;) {
            if (std::size_t n = port->bytesWaiting()) {
                port->read(n);
            } else {
                port->waitForBytes(1, 0.1);
            }
        }
    });
    measure("a wait for more than the buffer holds", device,
            [&](std::unique_ptr<SerialPort> port) { (void)port->waitForBytes(8192, seconds); });

    kill(flood, SIGKILL);
    waitpid(flood, nullptr, 0);
    ::close(hold);
    ::close(master);
    return 0;
}
