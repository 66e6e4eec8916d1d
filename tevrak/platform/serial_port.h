#pragma once
// A serial port on a host device (a UART, a USB adapter, a pseudo-terminal
// or a COM port alike): the waits, written once above the host's calls
// (port_host.h).
//
// The port keeps at most portBufferBytes received bytes. While they are
// unread, what comes waits in the host's queue, which drops the newest
// bytes when it overruns as a UART does: a bridge that floods the line
// costs reading time but no memory, and a wait that could keep nothing
// more sleeps instead of reading.
//
// A device that goes away is gone: waits with a limit run to it as on a
// silent line, without spinning; a wait without a limit ends within a
// second or so; writes are dropped.
//
// Time limits are measured on the program's clock. A wait watches the line
// in real time, and the time the line stayed silent passes on that clock
// too. A port may be told to watch a silent line for at most so many real
// seconds and take it as silent to the end of the wait (a test on a fake
// clock, which need not wait out a long limit); by default it watches the
// whole wait.
#include <memory>
#include <string>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/port_host.h"
#include "tevrak/platform/serial.h"
#include "tevrak/platform/serial_settings.h"

namespace tevrak {

class HostSerialPort : public SerialPort {
public:
    static constexpr std::size_t receiveBufferBytes = portBufferBytes;
    // How often a wait without a limit looks whether the device is gone.
    static constexpr double goneCheckSeconds = 1.0;

    // `silentWatchSeconds`: real seconds a silent line is watched at most
    // in one wait; negative: the whole wait.
    HostSerialPort(const std::string& device, const SerialSettings& settings, Clock& clock,
                   double silentWatchSeconds = -1);

    std::size_t bytesWaiting() override;
    bool waitForBytes(std::size_t count, double timeoutSeconds) override;
    std::string read(std::size_t count) override;
    void write(std::string_view bytes) override;
    bool gone() override;
    std::string hostDevice() const override { return host_.device(); }

private:
    // Takes what has come, waiting at most `seconds` for a first byte.
    void fill(double seconds = 0);
    std::size_t held() const { return buffer_.size() - head_; }

    PortHost host_;
    Clock& clock_;
    double silentWatch_;
    std::string buffer_;
    std::size_t head_ = 0;  // bytes of buffer_ already read
};

}  // namespace tevrak
