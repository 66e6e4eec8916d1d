#include "tevrak/platform/printer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/test_devices.h"

namespace tevrak {
namespace {

TEST(HostPrinter, AppendsCrLfLinesToAFile) {
    TempFolder dir;
    dir.write("PRN.TXT", "earlier\r\n");
    {
        HostPrinter p((dir.path() / "PRN.TXT").string());
        p.printLine("first");
        p.printLine("");
        EXPECT_EQ(dir.read("PRN.TXT"), "earlier\r\nfirst\r\n\r\n");  // each line reaches the file at once
    }
    HostPrinter again((dir.path() / "PRN.TXT").string());
    again.printLine(std::string(1, formFeed));
    EXPECT_EQ(dir.read("PRN.TXT"), "earlier\r\nfirst\r\n\r\n\f\r\n");
}

TEST(HostPrinter, PipesLinesToACommandPageByPage) {
    TempFolder dir;
    std::string file = (dir.path() / "out.txt").string();
    HostPrinter p("|cat >> '" + file + "'");
    p.printLine("page one");
    p.printLine(std::string(1, formFeed));  // ends the job: the command has finished
    EXPECT_EQ(dir.read("out.txt"), "page one\r\n\f\r\n");
    p.printLine("page two");
    p.printLine(std::string(1, formFeed));
    EXPECT_EQ(dir.read("out.txt"), "page one\r\n\f\r\npage two\r\n\f\r\n");
}

TEST(HostPrinter, UnavailableTargetIsAFailure) {
    TempFolder dir;
    HostPrinter p((dir.path() / "no" / "such" / "PRN.TXT").string());
    try {
        p.printLine("x");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "Device unavailable");
    }
}

TEST(PrintLine, TabMovesToAColumnOrOnToTheNextLine) {
    struct Case {
        const char* before;
        int column;
        const char* after;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"AB", 5, "C", {"AB  C"}},
        {"ABCD", 5, "X", {"ABCDX"}},
        {"ABCDEF", 3, "X", {"ABCDEF", "  X"}},
        {"", 1, "X", {"X"}},
        {"", 0, "X", {"X"}},
        {"AB", 2, "X", {"AB", " X"}},
    };
    for (const auto& c : cases) {
        MemoryPrinter printer;
        PrintLine line(printer);
        line << c.before;
        line.tab(c.column) << c.after;
        line.end();
        EXPECT_EQ(printer.lines, c.lines) << c.before << " tab " << c.column;
    }
    MemoryPrinter printer;
    PrintLine line(printer);
    line << "NAME";
    line.tab(11) << "1.5";
    line.tab(21) << "2";
    line.end();
    line << "next";
    line.end();
    EXPECT_EQ(printer.bytes(), "NAME      1.5       2\r\nnext\r\n");
}

}  // namespace
}  // namespace tevrak
