#pragma once
// The devices of a program running on this host: the terminal, the
// monotonic clock, the printer, the drives and the serial ports as the
// environment maps them.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "tevrak/platform/devices.h"
#include "tevrak/platform/serial_host.h"
#include "tevrak/platform/terminal.h"

namespace tevrak {

// What a program's --help says of it beside the host's settings.
struct ProgramUsage {
    const char* name;     // "brolix"
    const char* summary;  // what it does
    const char* files;    // the files it keeps in drive C:, a line each
    const char* leaving;  // how each screen is left, a line each
};

// The usage: the command line, the settings and where they are looked for,
// the files, how each screen is left and the manual.
std::string usageText(const ProgramUsage& usage);

// The programs read no command line; the host answers it before they
// start. --help and --version (and /? on Windows) are written to `out`
// and give 0; any other argument is refused with the usage on `err` and
// gives 2; nullopt when there is none and the program is to start.
std::optional<int> answerCommandLine(const ProgramUsage& usage, int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err);

// Answers the command line, reads the settings file and builds the host's
// devices, then runs `program` on them. A failure before the program's
// shell runs (an unknown terminal type, a broken settings file) is reported
// in one line on standard error, like any failure with no guard armed, and
// gives 1.
int runOnHost(const ProgramUsage& usage, int argc, const char* const* argv,
              const std::function<int(Devices&)>& program);

// A clock whose sleeps first bring `view` up to date: the operator sees what
// the program waits on.
class ClockShowingView : public Clock {
public:
    ClockShowingView(Clock& clock, ScreenView& view) : clock_(clock), view_(view) {}
    double now() override { return clock_.now(); }
    void sleepUntil(double time) override;

private:
    Clock& clock_;
    ScreenView& view_;
};

// Serial ports whose waits for bytes, and looks for them, first bring
// `view` up to date.
class SerialPortsShowingView : public SerialPorts {
public:
    SerialPortsShowingView(SerialPorts& ports, ScreenView& view) : ports_(ports), view_(view) {}
    std::unique_ptr<SerialPort> open(std::string_view deviceText) override;

private:
    SerialPorts& ports_;
    ScreenView& view_;
};

class HostDevices {
public:
    HostDevices();
    ~HostDevices();
    HostDevices(const HostDevices&) = delete;
    HostDevices& operator=(const HostDevices&) = delete;

    Devices& devices() { return devices_; }
    Terminal& terminal() { return terminal_; }

private:
    // The character type (the terminal's and the printer's encoding) comes
    // from the environment before the devices are made; LC_NUMERIC and the
    // rest stay "C", so that number texts keep their decimal point.
    struct LocaleCharacterType {
        LocaleCharacterType();
    };
    LocaleCharacterType localeCharacterType_;
    // The screen outlives the terminal, which shows it once more at the end.
    Screen screen_;
    Terminal terminal_;
    MonotonicClock monotonic_;  // also the serial ports' clock, so before them
    ClockShowingView clock_;
    HostPrinter printer_;
    DosFileSystem files_;
    HostSerialPorts hostPorts_;
    SerialPortsShowingView serialPorts_;
    Devices devices_;
};

}  // namespace tevrak
