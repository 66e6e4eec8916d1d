#include "tevrak/platform/host_devices.h"

#include <clocale>
#include <csignal>
#include <cstdio>

#include "tevrak/platform/errors.h"

namespace tevrak {

namespace {

// The program looks at the line when it waits for the instrument, whose
// bytes come at the line's pace: a look is as good as a wait, and it is
// what a bridge that floods the line leaves the program.
class PortShowingView : public SerialPort {
public:
    PortShowingView(std::unique_ptr<SerialPort> port, ScreenView& view) : port_(std::move(port)), view_(view) {}
    std::size_t bytesWaiting() override {
        view_.aboutToWait();
        return port_->bytesWaiting();
    }
    bool waitForBytes(std::size_t count, double timeoutSeconds) override {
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
    if (time > clock_.now()) view_.aboutToWait();
    clock_.sleepUntil(time);
}

std::unique_ptr<SerialPort> SerialPortsShowingView::open(std::string_view deviceText) {
    return std::make_unique<PortShowingView>(ports_.open(deviceText), view_);
}

HostDevices::LocaleCharacterType::LocaleCharacterType() { std::setlocale(LC_CTYPE, ""); }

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

HostDevices::~HostDevices() { screen_.attach(nullptr); }

int runOnHost(const char* programName, const std::function<int(Devices&)>& program) {
    try {
        HostDevices host;
        return program(host.devices());
    } catch (const Failure& f) {
        std::fprintf(stderr, "%s: %s - the program stops.\n", programName, f.what());
        if (!f.detail().empty()) std::fprintf(stderr, "%s\n", f.detail().c_str());
        return 1;
    }
}

}  // namespace tevrak
