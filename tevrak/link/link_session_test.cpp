#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::link {
namespace {

// The stop notice of a QMB-4 answer with no place in the exchange, as the
// shell shows it: longer than a row, it goes on to the next between words.
TEST(EndOfRun, StopNoticeBreaksBetweenWords) {
    struct Case {
        const char* answer;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"OVERLOAD", {"QMB-4W answered \"OVERLOAD\" after G where W or M was expected; the program stops.", ""}},
        {"OVERLOADED",
         {"QMB-4W answered \"OVERLOADED\" after G where W or M was expected; the program", "stops."}},
    };
    for (const auto& c : cases) {
        TestDevices td;
        LinkSession s(td.devices, ProgramKind::brolix);
        s.instrument = Instrument::qmb4w;
        auto port = std::make_unique<ScriptedSerialPort>(td.clock);
        port->onWrite = [&](ScriptedSerialPort& p, std::string_view) { p.feed(std::string(c.answer) + "\r\n"); };
        s.serialChannel = std::move(port);
        int status = -1;
        try {
            readStaticBridge(s);
        } catch (const ProgramEnd& end) {
            status = endOfRun(s, end);
        }
        EXPECT_EQ(status, 1) << c.answer;
        // The notice follows the instruction on row 1.
        EXPECT_EQ(trimmed(td.screen.rowText(2)), c.rows[0]) << c.answer;
        EXPECT_EQ(trimmed(td.screen.rowText(3)), c.rows[1]) << c.answer;
    }
}

}  // namespace
}  // namespace tevrak::link
