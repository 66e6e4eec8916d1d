// The printer's contract on every host: lines and pages as they reach a
// file.
#include "tevrak/platform/printer.h"

#include <string>

#include <gtest/gtest.h>

#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

TEST(HostPrinter, AppendsCrLfLinesToAFile) {
    TempFolder dir;
    dir.write("PRINTOUT.TXT", "earlier\r\n");
    {
        HostPrinter p((dir.path() / "PRINTOUT.TXT").string());
        p.printLine("first");
        p.printLine("");
        EXPECT_EQ(dir.read("PRINTOUT.TXT"), "earlier\r\nfirst\r\n\r\n");  // each line reaches the file at once
    }
    HostPrinter again((dir.path() / "PRINTOUT.TXT").string());
    again.printLine(std::string(1, formFeed));
    EXPECT_EQ(dir.read("PRINTOUT.TXT"), "earlier\r\nfirst\r\n\r\n\f\r\n");
}

}  // namespace
}  // namespace tevrak
