#pragma once
// A serial port on Windows: "\\.\COMn", a UART or a USB adapter alike.
//
// The line is set from the device text through the port's DCB: speed,
// parity, data and stop bits, no software flow control, DTR raised and RTS
// too unless RS is given. As on the other hosts the CS and DS options are
// taken but CTS and DSR are not waited for (fOutxCtsFlow and fOutxDsrFlow
// off): the bridges' cables often carry only the data lines.
//
// A COM port is the program's alone by nature: an open of a port another
// program has fails with ERROR_ACCESS_DENIED ("Access is denied"). The
// port keeps at most 4096 received bytes (SetupComm and the program's own
// buffer); what comes while they are unread waits in the driver's queue.
//
// A wait for bytes is one ReadFile that returns as soon as a byte is there
// or its time is up (ReadIntervalTimeout and ReadTotalTimeoutMultiplier
// MAXDWORD, ReadTotalTimeoutConstant the time left), so no wait spins. A
// port whose device went away (a USB adapter pulled out) fails its reads:
// it is gone, waits with a limit run to it as on a silent line, writes are
// dropped.
#include <memory>
#include <string>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/serial.h"
#include "tevrak/platform/serial_settings.h"

namespace tevrak {

// The name CreateFileW takes for a port name: "COM7" becomes "\\.\COM7".
std::string windowsPortPath(const std::string& name);

// The port "SIM": a bridgesim.exe beside the program, which answers as the
// model of the line's speed, for a dry run without an instrument.
std::unique_ptr<SerialPort> openSimulatedBridge(const SerialSettings& settings);

class WindowsSerialPort : public SerialPort {
public:
    static constexpr std::size_t receiveBufferBytes = 4096;

    // Failure "Device unavailable" with Windows' reason when the port cannot
    // be opened, "Bad file name" for a speed or framing it cannot take.
    WindowsSerialPort(const std::string& device, const SerialSettings& settings, Clock& clock);
    ~WindowsSerialPort() override;
    WindowsSerialPort(const WindowsSerialPort&) = delete;
    WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

    std::size_t bytesWaiting() override;
    bool waitForBytes(std::size_t count, double timeoutSeconds) override;
    std::string read(std::size_t count) override;
    void write(std::string_view bytes) override;
    bool gone() override { return gone_; }
    std::string hostDevice() const override { return device_; }

private:
    static constexpr double goneCheckSeconds = 1.0;
    // Reads what is there, waiting at most `milliseconds` for a first byte
    // (0: not at all); true when something came.
    bool receive(unsigned long milliseconds);
    void compact();

    Clock& clock_;
    void* handle_ = nullptr;
    std::string device_;
    bool gone_ = false;
    unsigned long readWait_ = ~0ul;  // the read time limit set on the port
    std::string buffer_;
    std::size_t head_ = 0;
};

}  // namespace tevrak
