#pragma once
// The serial ports COM1: and COM2: of the old PC.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tevrak {

class SerialPort {
public:
    virtual ~SerialPort() = default;
    // Bytes received and not yet read.
    virtual std::size_t bytesWaiting() = 0;
    // Blocks until at least `count` bytes are waiting or `timeoutSeconds`
    // have passed (negative: no limit); true when they are there. To a wait
    // with a limit a device that is gone is a silent line; a wait without
    // one returns false as soon as the device is gone, and only then.
    virtual bool waitForBytes(std::size_t count, double timeoutSeconds) = 0;
    // Reads at most `count` of the bytes that are waiting; never blocks.
    virtual std::string read(std::size_t count) = 0;
    // Writes to a device that is gone are dropped.
    virtual void write(std::string_view bytes) = 0;
    // True once the device has gone away (hung up, an I/O error, its node
    // removed): nothing more will come, though bytes that came before it
    // went can still be read. A port that cannot tell never says so.
    virtual bool gone() { return false; }
    // The host device the port reads ("/dev/ttyUSB0"); "" when it has none.
    virtual std::string hostDevice() const { return {}; }
};

class SerialPorts {
public:
    virtual ~SerialPorts() = default;
    // Opens a device text such as "COM1:  4800, N, 8, 1, RB4096,CS,DS,".
    // A port that cannot be opened is a Failure.
    virtual std::unique_ptr<SerialPort> open(std::string_view deviceText) = 0;
};

}  // namespace tevrak
