#pragma once
// One text item from a serial port, as the QMB-4 family and the QMF-5 send
// their readings.
#include <optional>
#include <string>

#include "tevrak/platform/clock.h"
#include "tevrak/platform/serial.h"

namespace tevrak {

// Leading blanks are skipped; the item ends at a comma or a carriage return,
// neither of which belongs to it. The line feed that follows a carriage
// return is skipped as the first character of the next item: line feeds at
// the start of an item count as blanks, so the item is complete at its
// carriage return and no wait for the line feed is needed. An item keeps
// its first 4096 characters; the rest is dropped. Waits until `deadline`
// for the whole item (without a limit: until the device is gone), also
// while bytes keep coming; nullopt when the time ran out or the device is
// gone, and what was read so far is lost.
std::optional<std::string> readSerialItem(SerialPort& port, const Deadline& deadline);

}  // namespace tevrak
