#pragma once
// The devices of a program running on this host: the terminal, the
// monotonic clock, the printer, the drives and the serial ports as the
// environment maps them.
#include "tevrak/platform/curses_terminal.h"
#include "tevrak/platform/devices.h"
#include "tevrak/platform/serial_host.h"

namespace tevrak {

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
    MonotonicClock clock_;
    HostPrinter printer_;
    DosFileSystem files_;
    HostSerialPorts serialPorts_;
    Devices devices_;
};

}  // namespace tevrak
