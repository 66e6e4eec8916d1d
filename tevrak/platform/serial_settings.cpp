/*
 * Turns the text of a serial open into a SerialSettings, or throws a Failure. The part before the
 * first colon picks the port; the rest is cut at commas into trimmed, upper-case fields, so later
 * comparisons need only one spelling. The first four fields go by position and the others by name,
 * each overwriting a default already in the struct. The default for stop bits depends on the
 * speed, so it is settled after all fields are read.
 */
#include "tevrak/platform/serial_settings.h"

#include <charconv>
#include <string>
#include <vector>

#include "tevrak/platform/cp437.h"
#include "tevrak/platform/errors.h"

namespace tevrak {

namespace {

[[noreturn]] void badName() { throw Failure("Bad file name"); }

std::string upperTrimmed(std::string_view s) {
    // Only the space character is trimmed, so a tab stays and makes the field fail later. For an
    // all-blank field a runs up to b and the result is empty.
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ') ++a;
    while (b > a && s[b - 1] == ' ') --b;
    std::string out(s.substr(a, b - a));
    for (char& c : out) c = upperCase(c);
    return out;
}

int wholeNumber(std::string_view digits, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The number must fill the whole text: "12x", an empty text, inner blanks and a value too big
    // for int all fail here. So "RB" without a size is refused, unlike "CS" without a time.
    if (ec != std::errc() || end != digits.data() + digits.size() || v < lo || v > hi) badName();
    return v;
}

// "CS", "CS0", "CS1000": the value after the option name, 0 when none.
std::optional<int> optionValue(const std::string& field, std::string_view name) {
    // nullopt means a different option, so the caller tries the next name. Once the name matches,
    // a bad value throws instead: "CSX" never reaches the CD test.
    if (field.rfind(name, 0) != 0) return std::nullopt;
    std::string_view rest = std::string_view(field).substr(name.size());
    if (rest.empty()) return 0;
    return wholeNumber(rest, 0, 65535);
}

}  // namespace

SerialSettings parseDeviceText(std::string_view text) {
    SerialSettings s;
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) badName();
    std::string name = upperTrimmed(text.substr(0, colon));
    if (name == "COM1")
        s.port = 1;
    else if (name == "COM2")
        s.port = 2;
    else
        badName();

    std::vector<std::string> fields;
    std::string_view rest = text.substr(colon + 1);
    // A text without commas still gives one field, and a trailing comma gives an empty last one,
    // which the loop below skips.
    for (;;) {
        std::size_t comma = rest.find(',');
        fields.push_back(upperTrimmed(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }

    bool stopGiven = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string& f = fields[i];
        if (f.empty()) continue;
        if (i == 0) {
            static const int rates[] = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400};
            // The range is only a first bound; the table decides. 1234 passes here and is refused
            // below.
            s.baud = wholeNumber(f, 1, 1000000);
            bool known = false;
            for (int r : rates) known = known || r == s.baud;
            if (!known) badName();
        } else if (i == 1) {
            if (f == "N") s.parity = Parity::none;
            else if (f == "E") s.parity = Parity::even;
            else if (f == "O") s.parity = Parity::odd;
            else if (f == "S") s.parity = Parity::space;
            else if (f == "M") s.parity = Parity::mark;
            else badName();
        } else if (i == 2) {
            s.dataBits = wholeNumber(f, 5, 8);
        } else if (i == 3) {
            s.stopBits = wholeNumber(f, 1, 2);
            stopGiven = true;
        } else if (f == "RS") {
            s.suppressRts = true;
        } else if (f == "LF") {
            s.lineFeedAfterCr = true;
        } else if (f == "PE") {
            s.parityCheck = true;
        } else if (f == "ASC" || f == "BIN") {
            // Text and binary mode read the same here: bytes are bytes.
        } else if (f.rfind("RB", 0) == 0) {
            s.receiveBuffer = wholeNumber(std::string_view(f).substr(2), 1, 32767);
        } else if (f.rfind("TB", 0) == 0) {
            s.transmitBuffer = wholeNumber(std::string_view(f).substr(2), 1, 32767);
        } else if (auto v = optionValue(f, "CS")) {
            // The condition tests whether the option is there, not its value, so a plain "CS" with
            // value 0 still lands here.
            s.clearToSendMs = v;
        } else if (auto v = optionValue(f, "DS")) {
            s.dataSetReadyMs = v;
        } else if (auto v = optionValue(f, "CD")) {
            s.carrierDetectMs = v;
        } else {
            badName();
        }
    }
    // An explicit stop bit count wins: "COM1:110" gets 2, "COM1:110,N,8,1" keeps 1.
    if (!stopGiven && (s.baud == 75 || s.baud == 110)) s.stopBits = 2;
    return s;
}

}  // namespace tevrak
