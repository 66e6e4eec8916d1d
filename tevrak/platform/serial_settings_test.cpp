/*
 * Checks parseDeviceText from both sides: a table of texts with the full settings each must give,
 * and a list of texts it must refuse with a Failure. Expected values start from the struct's own
 * defaults, so a changed default shows up here as well.
 */
#include "tevrak/platform/serial_settings.h"

#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"

namespace tevrak {
namespace {

// Sets only the port and the four positional values. Buffers, time limits and flags keep their
// defaults, and since the comparison covers every member, a case also fails when the parser sets
// an option nobody asked for.
SerialSettings make(int port, int baud, Parity parity, int data, int stop) {
    SerialSettings s;
    s.port = port;
    s.baud = baud;
    s.parity = parity;
    s.dataBits = data;
    s.stopBits = stop;
    return s;
}

TEST(ParseDeviceText, TextsOfTheInstrumentModels) {
    struct Case {
        const char* text;
        SerialSettings want;
    };
    SerialSettings qmb5 = make(1, 4800, Parity::none, 8, 1);
    qmb5.receiveBuffer = 4096;
    // 0 is not the same as absent: "CS" without a value must give 0, while carrierDetectMs stays
    // nullopt because the text has no CD.
    qmb5.clearToSendMs = 0;
    qmb5.dataSetReadyMs = 0;
    SerialSettings qmb4 = make(2, 300, Parity::even, 7, 1);
    qmb4.clearToSendMs = 0;
    qmb4.dataSetReadyMs = 0;
    SerialSettings timed = make(1, 9600, Parity::odd, 8, 2);
    timed.clearToSendMs = 1000;
    timed.dataSetReadyMs = 250;
    timed.carrierDetectMs = 0;
    timed.suppressRts = true;
    timed.lineFeedAfterCr = true;
    timed.parityCheck = true;
    timed.transmitBuffer = 512;
    const Case cases[] = {
        {"COM1:  4800, N, 8, 1, RB4096,CS,DS,", qmb5},
        {"COM2:300,E,7,1,cs,ds", qmb4},
        {"COM1:1200,N,8,1", make(1, 1200, Parity::none, 8, 1)},
        {"com2:", make(2, 300, Parity::even, 7, 1)},              // all defaults
        {"COM1:2400,,8", make(1, 2400, Parity::even, 8, 1)},      // empty field keeps its default
        {"COM1:110", make(1, 110, Parity::even, 7, 2)},           // two stop bits at 110 baud
        {"COM1:110,N,8,1", make(1, 110, Parity::none, 8, 1)},     // unless given
        {"COM1:600,S,7,1", make(1, 600, Parity::space, 7, 1)},
        {"COM1:600,m,5,1", make(1, 600, Parity::mark, 5, 1)},
        {"COM1:9600,O,8,2,RS,CS1000,DS250,CD,LF,PE,TB512,ASC", timed},
    };
    for (const auto& c : cases) {
        // The text is added to the message, since all cases share this one line.
        EXPECT_EQ(parseDeviceText(c.text), c.want) << c.text;
    }
}

// Apart from the wrong device names, each text breaks one rule: no colon, a speed outside the
// table, an unknown parity letter, data or stop bits out of range, an unknown option, or a value
// that is not a number.
TEST(ParseDeviceText, RefusesWhatNoPortCanBe) {
    const char* bad[] = {
        "COM3:1200,N,8,1", "LPT1:", "COM1", "COM1:1234,N,8,1", "COM1:1200,X,8,1",
        "COM1:1200,N,9,1", "COM1:1200,N,8,3", "COM1:1200,N,8,1,XY", "COM1:1200,N,8,1,CSx",
        "COM1:abc",
    };
    for (const char* t : bad) {
        EXPECT_THROW(parseDeviceText(t), Failure) << t;
    }
}

}  // namespace
}  // namespace tevrak
