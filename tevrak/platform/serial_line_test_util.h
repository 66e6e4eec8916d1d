#pragma once
// Test-only: the far end of a real serial line, as an instrument on the
// cable would hold it, for the contract of the port's waits that every
// host must keep. Each host's tests define it: posix/ holds a
// pseudo-terminal in the test itself; windows/ asks scripts/far_end.py,
// which holds one behind a COM port under wine.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tevrak/platform/serial.h"
#include "tevrak/testing/fake_clock.h"

namespace tevrak::testing {

class FarEnd {
public:
    // A far end on a line of its own; nullptr, with the reason in
    // `whyNot`, where this host has none to give.
    static std::unique_ptr<FarEnd> make(std::string& whyNot);
    virtual ~FarEnd() = default;

    // The device a port opens to reach this end.
    virtual std::string device() const = 0;
    virtual void send(std::string_view bytes) = 0;
    // At most `count` bytes from the line, waiting up to 5 s for them.
    virtual std::string receive(std::size_t count) = 0;
    // Sends as fast as the line takes it until hung up; byte k of the
    // stream is floodByte(k).
    virtual void flood() = 0;
    // The far end goes away: the cable pulled, the adapter gone.
    virtual void hangUp() = 0;

    static char floodByte(std::size_t k) { return static_cast<char>(k % 251); }
};

// The CPU time the calling thread has used, in seconds.
double threadCpuSeconds();

// CPU time the host's own read may burn when the far end goes away while
// it waits: none on a real host; wine's read of a COM port whose
// pseudo-terminal hung up spins to the end of its time (one slice of the
// wait, HostSerialPort::goneCheckSeconds at most) before the port can tell.
double hostSpinOnHangUpSeconds();

// A wait without a limit on `port`, opened on `clock`, while `meanwhile`
// runs a silent second into it: it ends with the bytes (`bytesCome`) or
// as gone, within a second or two of it, without spinning (but for
// `hostSpin` CPU seconds).
void expectAWaitWithoutALimitToEnd(SerialPort& port, FakeClock& clock, const std::function<void()>& meanwhile,
                                   bool bytesCome, double hostSpin = 0);

}  // namespace tevrak::testing
