#pragma once
// The host's serial device below the port's waits: one open device, and
// the few calls that differ by host. posix/port_host.cpp and
// windows/port_host.cpp define them.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "tevrak/platform/serial_settings.h"

namespace tevrak {

// What the port keeps of received bytes, the old PC's RB4096, whatever RB
// says; the host's own queue holds the rest.
inline constexpr std::size_t portBufferBytes = 4096;

class PortHost {
public:
    // Opens `device` with the line of `settings`, the program's alone.
    // Failure "Device unavailable" (with a detail naming the port, its
    // device and the host's reason) or "Bad file name" for a line the host
    // cannot set.
    PortHost(const std::string& device, const SerialSettings& settings);
    ~PortHost();
    PortHost(const PortHost&) = delete;
    PortHost& operator=(const PortHost&) = delete;

    // Waits at most `seconds` (0: not at all) for a first byte, then takes
    // what has come, at most `room` bytes, into `into`; the bytes taken.
    // A wait that ends without bytes has watched the line that long, or has
    // found the device gone. Never spins.
    std::size_t receive(char* into, std::size_t room, double seconds);
    // Writes all of `bytes` unless the device goes or the line stops taking
    // them for a few seconds (a line that slow is not working).
    void write(std::string_view bytes);
    // Looks whether the device has gone meanwhile where the host cannot
    // tell it from a quiet line (its node removed, another program on it);
    // receive does so after a quiet wait.
    void look();
    // The device has gone away; set by receive, look and write.
    bool gone() const;
    // The device as the operator would name it.
    const std::string& device() const;

private:
    struct State;  // the host's handle and what it watches
    std::unique_ptr<State> state_;
};

}  // namespace tevrak
