#pragma once
// The Windows side of a serial port: "\\.\COMn", a UART or a USB adapter
// alike.
//
// The line is set from the device text through the port's DCB: speed,
// parity, data and stop bits, no software flow control, DTR raised and RTS
// too unless RS is given. As on the other hosts the CS and DS options are
// taken but CTS and DSR are not waited for (fOutxCtsFlow and fOutxDsrFlow
// off): the bridges' cables often carry only the data lines.
//
// A COM port is the program's alone by nature: an open of a port another
// program has fails with ERROR_ACCESS_DENIED ("Access is denied"). What
// comes while the port's buffer is full waits in the driver's queue
// (SetupComm).
//
// A wait for bytes is one ReadFile that returns as soon as a byte is there
// or its time is up (ReadIntervalTimeout and ReadTotalTimeoutMultiplier
// MAXDWORD, ReadTotalTimeoutConstant the time left), so no wait spins. A
// port whose device went away (a USB adapter pulled out) fails its reads:
// it is gone.
#include <memory>
#include <string>

#include "tevrak/platform/serial.h"
#include "tevrak/platform/serial_settings.h"

namespace tevrak {

// The name CreateFileW takes for a port name: "COM7" becomes "\\.\COM7".
std::string windowsPortPath(const std::string& name);

// The port "SIM": a bridgesim.exe beside the program, which answers as the
// model of the line's speed, for a dry run without an instrument.
std::unique_ptr<SerialPort> openSimulatedBridge(const SerialSettings& settings);

}  // namespace tevrak
