#pragma once
// The devices of a program running on this host: the terminal, the
// monotonic clock, the printer, the drives and the serial ports as the
// environment maps them.
#include <functional>

#include "tevrak/platform/curses_terminal.h"
#include "tevrak/platform/devices.h"
#include "tevrak/platform/serial_host.h"

namespace tevrak {

// Builds the host's devices and runs `program` on them. A failure before the
// program's shell runs (an unknown terminal type) is reported in one line
// on standard error, like any failure with no guard armed, and gives 1.
int runOnHost(const char* programName, const std::function<int(Devices&)>& program);

class HostDevices {
public:
    HostDevices();
    ~HostDevices();
    HostDevices(const HostDevices&) = delete;
    HostDevices& operator=(const HostDevices&) = delete;

    Devices& devices() { return devices_; }
    CursesTerminal& terminal() { return terminal_; }

private:
    // The screen outlives the terminal, which shows it once more at the end.
    Screen screen_;
    CursesTerminal terminal_;
    MonotonicClock clock_;  // also the serial ports' clock, so before them
    HostPrinter printer_;
    DosFileSystem files_;
    HostSerialPorts serialPorts_;
    Devices devices_;
};

}  // namespace tevrak
