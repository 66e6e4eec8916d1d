#include "tevrak/platform/serial_host.h"

#include <cstdlib>

#include "tevrak/platform/errors.h"

namespace tevrak {

HostSerialPorts::HostSerialPorts(std::map<int, std::string> devices) : devices_(std::move(devices)) {}

HostSerialPorts HostSerialPorts::fromEnvironment() {
    std::map<int, std::string> d{{1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}};
    if (const char* v = std::getenv("TEVRAK_COM1"); v && *v) d[1] = v;
    if (const char* v = std::getenv("TEVRAK_COM2"); v && *v) d[2] = v;
    return HostSerialPorts(std::move(d));
}

std::unique_ptr<SerialPort> HostSerialPorts::open(std::string_view) {
    // Replaced by the termios port.
    throw Failure("Device unavailable");
}

}  // namespace tevrak
