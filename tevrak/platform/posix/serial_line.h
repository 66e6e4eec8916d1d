#pragma once
// The POSIX side of a serial port: a host terminal device, a UART, a USB
// adapter or a pseudo-terminal.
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
// whatever is set; that is accepted. On a pseudo-terminal the kernel's
// queue holds the writer back instead of dropping bytes.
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
// removed, is gone.
#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>

#include "tevrak/platform/serial_settings.h"

namespace tevrak {

// Another process that has the terminal device `rdev` open, as "name (pid
// N)", among those this one may look into; the process that holds the
// master of a pseudo-terminal is its far end and does not count.
std::optional<std::string> otherProgramOn(dev_t rdev);

// Raw mode with the speed, parity, sizes and flags of `settings`. Failure
// "Bad file name" for a speed the host has no setting for.
void configureTermios(termios& t, const SerialSettings& settings);

}  // namespace tevrak
