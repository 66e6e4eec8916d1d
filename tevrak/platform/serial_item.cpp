#include "tevrak/platform/serial_item.h"

namespace tevrak {

namespace {

// No bridge sends an item near this long; keeping more of one would let a
// line that floods without a separator fill the memory.
constexpr std::size_t longestItem = 4096;

// One byte, or nullopt once the deadline (if any) has passed or, without
// one, once the device is gone.
std::optional<char> nextByte(SerialPort& port, const Deadline& deadline) {
    for (;;) {
        // Also while bytes keep coming: a line that never falls silent.
        if (deadline.passed()) return std::nullopt;
        if (port.bytesWaiting() > 0) {
            std::string b = port.read(1);
            if (!b.empty()) return b[0];
        }
        const double remaining = deadline.remaining();
        if (deadline.limited() && remaining < 0) return std::nullopt;
        if (!port.waitForBytes(1, remaining) && (!deadline.limited() || deadline.reached())) return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> readSerialItem(SerialPort& port, const Deadline& deadline) {
    std::string item;
    bool started = false;
    for (;;) {
        std::optional<char> c = nextByte(port, deadline);
        if (!c) return std::nullopt;
        if (!started) {
            if (*c == ' ' || *c == '\n') continue;
            started = true;
        }
        if (*c == ',' || *c == '\r') return item;
        if (item.size() < longestItem) item += *c;
    }
}

}  // namespace tevrak
