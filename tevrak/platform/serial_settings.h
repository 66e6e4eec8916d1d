#pragma once
// The device text of a serial open, "COM1:  4800, N, 8, 1, RB4096,CS,DS,",
// taken apart: speed, parity, data bits, stop bits, then options in any
// order. Empty fields keep their defaults, blanks around a field and letter
// case do not matter.
#include <optional>
#include <string_view>

namespace tevrak {

enum class Parity { none, even, odd, space, mark };

struct SerialSettings {
    int port = 0;  // 1 or 2
    int baud = 300;
    Parity parity = Parity::even;
    int dataBits = 7;
    int stopBits = 1;  // 2 by default at 75 and 110 baud
    int receiveBuffer = 256;
    int transmitBuffer = 128;
    // Time limits in milliseconds given with CS, DS and CD (an option given
    // without a value is 0); nullopt when the option is absent.
    std::optional<int> clearToSendMs;
    std::optional<int> dataSetReadyMs;
    std::optional<int> carrierDetectMs;
    bool suppressRts = false;   // RS
    bool lineFeedAfterCr = false;  // LF
    bool parityCheck = false;   // PE
    bool operator==(const SerialSettings&) const = default;
};

// Failure "Bad file name" for a text that is not COM1: or COM2: with valid
// parameters.
SerialSettings parseDeviceText(std::string_view deviceText);

}  // namespace tevrak
