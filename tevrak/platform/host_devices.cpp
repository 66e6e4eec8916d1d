/*
 * Builds one program's devices on this host and runs the program on them, once the command line
 * has been answered. runOnHost lets answerCommandLine end the run with a status, or else loads the
 * settings, checks drive C: and constructs HostDevices, whose Devices the program gets. The clock
 * and the serial ports go through wrappers that tell the terminal's view of a coming wait before
 * they pass the call on. The wrappers hold references, so what they wrap must outlive them.
 */
#include "tevrak/platform/host_devices.h"

#include <clocale>
#include <csignal>
#include <cstdio>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/host_settings.h"
#include "tevrak/platform/printer.h"

namespace tevrak {

namespace {

// The program looks at the line when it waits for the instrument, whose
// bytes come at the line's pace: a look is as good as a wait, and it is
// what a bridge that floods the line leaves the program.
class PortShowingView : public SerialPort {
public:
    // Takes the port over but borrows the view, so the view must outlive each port that
    // SerialPortsShowingView::open hands out.
    PortShowingView(std::unique_ptr<SerialPort> port, ScreenView& view) : port_(std::move(port)), view_(view) {}
    std::size_t bytesWaiting() override {
        view_.aboutToWait();
        return port_->bytesWaiting();
    }
    bool waitForBytes(std::size_t count, double timeoutSeconds) override {
        // The view is told even when enough bytes are already there, since the port is asked
        // afterwards.
        view_.aboutToWait();
        return port_->waitForBytes(count, timeoutSeconds);
    }
    std::string read(std::size_t count) override { return port_->read(count); }
    void write(std::string_view bytes) override { port_->write(bytes); }
    bool gone() override { return port_->gone(); }
    std::string hostDevice() const override { return port_->hostDevice(); }

private:
    std::unique_ptr<SerialPort> port_;
    ScreenView& view_;
};

}  // namespace

void ClockShowingView::sleepUntil(double time) {
    // A time already reached brings no refresh: with the clock at 10.0, sleepUntil(10.0) goes
    // straight to the clock, while sleepUntil(10.5) updates the view first.
    if (time > clock_.now()) view_.aboutToWait();
    clock_.sleepUntil(time);
}

std::unique_ptr<SerialPort> SerialPortsShowingView::open(std::string_view deviceText) {
    return std::make_unique<PortShowingView>(ports_.open(deviceText), view_);
}

HostDevices::LocaleCharacterType::LocaleCharacterType() { std::setlocale(LC_CTYPE, ""); }

// Members are built in the order the class declares them, whatever the order written here.
// monotonic_ and terminal_ must exist before clock_ takes them, hostPorts_ before serialPorts_,
// and devices_ comes last because it is given the finished devices.
HostDevices::HostDevices()
    : clock_(monotonic_, terminal_),
      printer_(HostPrinter::defaultTarget()),
      files_(DosFileSystem::fromEnvironment()),
      hostPorts_(HostSerialPorts::fromEnvironment(monotonic_)),
      serialPorts_(hostPorts_, terminal_),
      devices_{screen_, terminal_, clock_, printer_, files_, serialPorts_} {
#ifdef SIGXFSZ
    // A file-size limit must fail the write ("Disk full", files closed,
    // the terminal restored), not kill the program in the middle of it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    screen_.attach(&terminal_);
}

// Runs before any member is destroyed. The terminal goes before the screen, in reverse order of
// declaration, so the screen must drop its pointer to it first.
HostDevices::~HostDevices() { screen_.attach(nullptr); }

std::string usageText(const ProgramUsage& usage) {
    const std::string name = usage.name;
    std::string text = "Usage: " + name + "\n       " + name + " --help | --version" +
#ifdef _WIN32
                       " | /?" +
#endif
                       "\n\n" + usage.summary +
                       "\n\nThe program reads no command line. The old PC's devices are mapped by the\n"
                       "variables below, or by the same names without TEVRAK_ in the settings file\n"
                       "tevrak.ini (lines NAME=value); a variable wins over the file.\n"
                       "  TEVRAK_DRIVE_C      folder of drive C: (default: the start folder)\n"
                       "  TEVRAK_DRIVE_A..Z   folder of another drive, only when set\n"
#ifdef _WIN32
                       "  TEVRAK_COM1, _COM2  Windows' port of COM1: and COM2: (default COM1, COM2);\n"
                       "                      SIM: a simulated bridge (bridgesim.exe), for a dry run\n"
                       "  TEVRAK_PRN          an installed printer by name, a file, or |command\n"
                       "                      (cmd: set \"TEVRAK_PRN=|print /d:LPT1\")\n"
#else
                       "  TEVRAK_COM1, _COM2  serial device of COM1: and COM2:\n"
                       "                      (default /dev/ttyS0, /dev/ttyS1)\n"
                       "  TEVRAK_PRN          a file the printout is appended to, or |command (\"|lp\")\n"
#endif
                       "                      (default: " +
                       defaultPrintoutFile +
                       " in the start folder)\n"
                       "  TEVRAK_JOURNAL      the measurement journal's folder, or off\n"
                       "                      (default: measurement-journal in drive C:)\n"
                       "The settings file is looked for in, the first found read:\n";
    // The same list loadHostSettings walks, so the help shows the real paths for this user and
    // start folder, in the order they are tried.
    for (const auto& place : settingsFilePlaces()) text += "  " + place.string() + "\n";
    text += std::string("\nFiles in drive C:\n") + usage.files + "  " + defaultPrintoutFile +
            "        the printout, unless TEVRAK_PRN names another\n"
            "  measurement-journal the journal's day files, unless TEVRAK_JOURNAL moves it\n"
            "\nLeaving the screens\n" +
            usage.leaving +
#ifdef _WIN32
            "\nThe guide: GUIDE.txt beside the program (Start menu: tevrak, Guide).\n";
#else
            "\nThe manual: man " + name + "\n";
#endif
    return text;
}

std::optional<int> answerCommandLine(const ProgramUsage& usage, int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
    if (argc <= 1) return std::nullopt;
    const std::string_view arg = argv[1];
    const bool help = arg == "--help"
#ifdef _WIN32
                      || arg == "/?"
#endif
        ;
    if (argc == 2 && help) {
        std::fputs(usageText(usage).c_str(), out);
        return 0;
    }
    if (argc == 2 && arg == "--version") {
        std::fprintf(out, "%s (tevrak) %s\n", usage.name, TEVRAK_VERSION);
        return 0;
    }
    // Past a lone --help or --version, the next argument is the one refused.
    const bool known = help || arg == "--version";
    // With `known` true, argc is at least 3 here, as a lone --help or --version has returned
    // above, so argv[2] exists. `brolix --help x` names "x" from argv[2]; `brolix x --help` names
    // "x" from argv[1].
    std::fprintf(err, "%s: unknown argument \"%s\"\n\n%s", usage.name, argv[known ? 2 : 1], usageText(usage).c_str());
    return 2;
}

int runOnHost(const ProgramUsage& usage, int argc, const char* const* argv,
              const std::function<int(Devices&)>& program) {
    if (std::optional<int> answered = answerCommandLine(usage, argc, argv, stdout, stderr)) return *answered;
    try {
        // The settings come before the devices, so that hostSetting can answer from the file while
        // HostDevices is constructed.
        loadHostSettings();
        checkDriveC();
        // Declared inside the try, so that on a Failure it is destroyed by the unwinding before
        // the handler writes to standard error.
        HostDevices host;
        return program(host.devices());
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s - the program stops.\n", usage.name, f.what());
        if (!f.detail().empty()) std::fprintf(stderr, "%s\n", f.detail().c_str());
        return 1;
    }
}

}  // namespace tevrak
