#pragma once
// COM1: and COM2: on the host: the devices named by TEVRAK_COM1 and
// TEVRAK_COM2 (default /dev/ttyS0 and /dev/ttyS1), a USB adapter or a
// pseudo-terminal alike. Their time limits are on the program's clock.
#include <map>
#include <string>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/serial.h"
#include "tevrak/platform/serial_settings.h"

namespace tevrak {

// Each host's serial side gives these two: the device that port n stands
// for when nothing maps it, and the port on a device (`silentWatchSeconds`
// as HostSerialPort takes it).
std::string defaultSerialDevice(int port);
std::unique_ptr<SerialPort> openSerialDevice(const std::string& device, const SerialSettings& settings, Clock& clock,
                                             double silentWatchSeconds = -1);

class HostSerialPorts : public SerialPorts {
public:
    // Port number (1, 2) to host device path.
    HostSerialPorts(std::map<int, std::string> devices, Clock& clock);
    static HostSerialPorts fromEnvironment(Clock& clock);
    std::unique_ptr<SerialPort> open(std::string_view deviceText) override;

    // Real seconds a port opened from now on watches a silent line in one
    // timed wait before it takes the line as silent to the wait's end;
    // negative (the default): the whole wait. Set by tests whose clock is
    // fake, so that a long limit passes without waiting it out.
    double silentWatchSeconds = -1;

private:
    std::map<int, std::string> devices_;
    Clock& clock_;
};

}  // namespace tevrak
