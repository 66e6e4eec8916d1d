/*
 * Maps the port number in a device text to a host device path and opens that device on the
 * program's clock; the map is fixed at construction.
 */
#include "tevrak/platform/serial_host.h"

#include <cstdlib>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/host_settings.h"

namespace tevrak {

// Only a reference to the clock is kept and handed on to opened ports, so the clock must outlive
// them.
HostSerialPorts::HostSerialPorts(std::map<int, std::string> devices, Clock& clock)
    : devices_(std::move(devices)), clock_(clock) {}

HostSerialPorts HostSerialPorts::fromEnvironment(Clock& clock) {
    std::map<int, std::string> d{{1, defaultSerialDevice(1)}, {2, defaultSerialDevice(2)}};
    // A value that is present but empty still replaces the default, and open() then fails for that
    // port as unmapped.
    if (auto v = hostSetting("COM1")) d[1] = *v;
    if (auto v = hostSetting("COM2")) d[2] = *v;
    return HostSerialPorts(std::move(d), clock);
}

std::unique_ptr<SerialPort> HostSerialPorts::open(std::string_view deviceText) {
    SerialSettings settings = parseDeviceText(deviceText);
    auto it = devices_.find(settings.port);
    if (it == devices_.end() || it->second.empty()) {
        const std::string port = "COM" + std::to_string(settings.port);
        throw Failure("Device unavailable", port + ": is not mapped to a device");
    }
    return openSerialDevice(it->second, settings, clock_, silentWatchSeconds);
}

}  // namespace tevrak
