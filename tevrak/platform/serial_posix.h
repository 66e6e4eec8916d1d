#pragma once
// A serial port on a host terminal device: a UART, a USB adapter or a
// pseudo-terminal.
//
// The device is opened with O_NOCTTY, so it never becomes the controlling
// terminal, and set to raw mode: no echo, no line editing, no software flow
// control, the receiver on, the modem-control lines ignored (CLOCAL).
//
// Handshake: CS and DS options (with or without a time value) and their
// absence are accepted, but CTS, DSR and CD are never waited for and no
// hardware flow control is set: the bridges' cables often carry only the
// data lines, and an adapter that leaves CTS or DSR floating would otherwise
// block every open. DTR, and RTS unless RS is given, are raised as the old
// PC did; where the device has no modem lines (a pseudo-terminal) that
// step is skipped. A pseudo-terminal keeps 8 data bits without parity
// whatever is set; that is accepted.
//
// The port keeps at most 4096 received bytes, the old PC's RB4096, whatever
// RB says. While they are unread, what comes waits in the kernel's queue,
// which drops the newest bytes when it overruns as a UART does (on a
// pseudo-terminal it holds the writer back instead): a bridge that floods
// the line costs reading time but no memory.
//
// The port is the program's alone while it is open: an exclusive flock on
// the open descriptor and TIOCEXCL on the terminal. The lock ends with the
// descriptor, so a crashed program leaves none; TIOCEXCL, which root
// passes, is cleared at close (a pseudo-terminal would keep it while its
// other end is open). A device that another process we can look into has
// open (a terminal or `cat` on the line, which lock nothing) is refused,
// and one that such a process opens later (root passes TIOCEXCL) counts
// as gone: what it reads never reaches the program.
//
// A device that hangs up or fails with an I/O error (a USB adapter pulled
// out, the other end of a pseudo-terminal closed), or whose node is
// removed, is gone: waits with a limit run to it as on a silent line,
// without spinning; a wait without a limit ends within a second or so;
// writes are dropped.
//
// Time limits are measured on the program's clock. A wait watches the line
// in real time, and the time the line stayed silent passes on that clock
// too; a fake clock that watches for less (Clock::realWatchSeconds) is
// moved on to the limit once the line has been silent that long.
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/serial.h"
#include "tevrak/platform/serial_settings.h"

namespace tevrak {

// Another process that has the terminal device `rdev` open, as "name (pid
// N)", among those this one may look into; the process that holds the
// master of a pseudo-terminal is its far end and does not count.
std::optional<std::string> otherProgramOn(dev_t rdev);

// Raw mode with the speed, parity, sizes and flags of `settings`. Failure
// "Bad file name" for a speed the host has no setting for.
void configureTermios(termios& t, const SerialSettings& settings);

class PosixSerialPort : public SerialPort {
public:
    static constexpr std::size_t receiveBufferBytes = 4096;

    // Failure "Device unavailable" when the device cannot be opened or is
    // not a terminal (with a detail that names the port and its device when
    // another program has it), "Bad file name" when the settings cannot be
    // set.
    PosixSerialPort(const std::string& devicePath, const SerialSettings& settings, Clock& clock);
    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    std::size_t bytesWaiting() override;
    bool waitForBytes(std::size_t count, double timeoutSeconds) override;
    std::string read(std::size_t count) override;
    void write(std::string_view bytes) override;
    bool gone() override;
    std::string hostDevice() const override { return path_; }

    int fd() const { return fd_; }

private:
    // How often a quiet wait looks whether the device's node is still there.
    static constexpr double goneCheckSeconds = 1.0;

    void fill();
    // One poll of at most `seconds` of real time; notes a device that has
    // gone away. False when nothing happened on the line.
    bool pollLine(double seconds);
    // The path opened no longer names the device: udev removes the node
    // (and its links) of an adapter that is pulled out.
    bool nodeGone() const;
    // Another program has the device open (looked at once a second).
    bool takenElsewhere();

    Clock& clock_;
    int fd_ = -1;
    std::string path_;  // absolute, as opened
    dev_t rdev_ = 0;
    double nextHolderLook_ = 0;  // real seconds
    bool gone_ = false;
    std::string buffer_;
    std::size_t head_ = 0;  // bytes of buffer_ already read
};

}  // namespace tevrak
