#pragma once
// Test-only: a program's session whose COM1: and COM2: are the
// pseudo-terminal of a simulator serving in a thread of the test, with the
// keys a test types and drive C in a temporary folder that holds the
// sample dorel.SAV.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "sim/posix/simulator.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::sim::testing {

// The steady clock's seconds, for spans the tests measure.
inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The built bridgesim: in TEVRAK_BIN, or in bin/ beside the test programs' folder.
inline std::string bridgesimProgram() {
    namespace fs = std::filesystem;
    const char* bin = std::getenv("TEVRAK_BIN");
    const fs::path folder = bin && *bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
    return (folder / "bridgesim").string();
}

inline const std::filesystem::path sampleSettings =
    std::filesystem::path(TEVRAK_SOURCE_DIR) / "data" / "dorel.SAV";

// The program's clock beside a bridge that keeps real time: a fake one, on
// which the program's own pauses pass at once while its waits on the line
// still watch it in real time, or the real one for a test about timing.
enum class Time { fake, real };

struct ProgramClock {
    explicit ProgramClock(Time time) : clock(time == Time::real ? static_cast<Clock&>(real) : fake) {}
    FakeClock fake;
    MonotonicClock real;
    Clock& clock;
};

template <class Session>
struct SimRig {
    template <class... SessionArgs>
    explicit SimRig(const std::vector<std::string>& simArgs, SessionArgs&&... sessionArgs)
        : sim(parseOptions(simArgs)),
          ports({{1, sim.devicePath()}, {2, sim.devicePath()}}, clock),
          dev{td.screen, keyboard, clock, td.printer, td.files, ports},
          s(dev, std::forward<SessionArgs>(sessionArgs)...) {
        std::filesystem::copy_file(sampleSettings, td.driveC.path() / "dorel.SAV");
        sim.start();
    }

    // Rows first..last of the screen, trailing blanks removed.
    std::string screen(int first = 1, int last = Screen::rows) const { return td.screenText(first, last); }

    BridgeSimulator sim;
    TestDevices td;
    FakeClock clock;
    ScriptedKeyboard keyboard{&clock};
    HostSerialPorts ports;
    Devices dev;
    Session s;
};

}  // namespace tevrak::sim::testing
