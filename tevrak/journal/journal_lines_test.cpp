#include "tevrak/journal/journal_lines.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tevrak::journal {
namespace {

TEST(JournalLines, FloatsReadBackToTheSameBits) {
    for (float f : {0.007f, 1523.69f, -0.000123456789f, 3.4028235e38f, 1.0e-45f, 0.0f, 1.0f / 3.0f}) {
        nlohmann::json j = floatValue(f);
        const float back = floatOf(nlohmann::json::parse(j.dump()));
        EXPECT_EQ(std::memcmp(&back, &f, sizeof f), 0) << j.dump();
        EXPECT_LE(j.dump().size(), 15u) << j.dump();  // 9 digits, not 17
    }
}

TEST(JournalLines, ATornOrDamagedLineIsSkippedWithAWarning) {
    struct Case {
        const char* text;
        std::size_t lines;
        std::vector<std::string> warnings;
    } cases[] = {
        {"{\"a\":1}\n{\"a\":2}\n", 2, {}},
        {"{\"a\":1}\n{\"a\":2}", 2, {}},  // whole object, only its line feed lost
        {"{\"a\":1}\n{\"a\":", 1, {"J: line 2 is not whole (skipped)"}},
        {"{\"a\":1}\nnot json\n{\"a\":3}\n", 2, {"J: line 2 is not a journal line (skipped)"}},
        {"[1,2]\n\n", 0, {"J: line 1 is not a journal line (skipped)"}},
        {"", 0, {}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::string> warnings;
        auto lines = readJournal(in, "J", [&](const std::string& w) { warnings.push_back(w); });
        EXPECT_EQ(lines.size(), c.lines) << c.text;
        EXPECT_EQ(warnings, c.warnings) << c.text;
    }
}

// A line nested deeper than a journal line can be overflowed the stack of
// whoever printed it, and a huge one took ten times its size in memory:
// both are skipped with a warning, and the reader goes on after them.
TEST(JournalLines, DeepAndLongLinesAreSkippedWithAWarning) {
    auto nested = [](std::size_t depth) {
        return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    const std::string longText(maxLineBytes, 'x');
    struct Case {
        const char* what;
        std::string line;
        std::string warning;  // after "J: line 2"; empty: the line is read
    } cases[] = {
        {"as deep as may be", nested(maxNesting), ""},
        {"a level deeper", nested(maxNesting + 1), " nests deeper than 64 levels (skipped)"},
        {"200 KB of brackets", nested(100000), " nests deeper than 64 levels (skipped)"},
        {"brackets in texts", "{\"a\":\"[[[[\\\"[[[[\",\"b\":\"" + std::string(1000, '{') + "\"}", ""},
        {"as long as may be", "{\"a\":\"" + longText.substr(8) + "\"}", ""},
        {"a byte longer", "{\"a\":\"" + longText.substr(7) + "\"}", " is longer than 1048576 bytes (skipped)"},
        {"a line of 5 MB", "{\"a\":\"" + longText + longText + longText + longText + longText + "\"}",
         " is longer than 1048576 bytes (skipped)"},
    };
    for (const Case& c : cases) {
        std::istringstream in("{\"a\":1}\n" + c.line + "\n{\"a\":3}\n");
        std::vector<std::string> seen;
        readJournalLines(
            in, "J", [&](const std::string& w) { seen.push_back(w); },
            [&](long number, nlohmann::json&) { seen.push_back(std::to_string(number)); });
        const std::vector<std::string> expected =
            c.warning.empty() ? std::vector<std::string>{"1", "2", "3"}
                              : std::vector<std::string>{"1", "J: line 2" + c.warning, "3"};
        EXPECT_EQ(seen, expected) << c.what;
    }
}

// Blank and skipped lines still count, so a reader names the line a text
// editor shows.
TEST(JournalLines, NumbersAreThoseOfTheFile) {
    std::istringstream in("{\"a\":1}\n\nnot json\n{\"a\":4}\n{\"a\":");
    std::vector<std::string> seen;
    readJournalLines(
        in, "J", [&](const std::string& w) { seen.push_back(w); },
        [&](long number, nlohmann::json& line) { seen.push_back(std::to_string(number) + " " + line.dump()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"1 {\"a\":1}", "J: line 3 is not a journal line (skipped)", "4 {\"a\":4}",
                                              "J: line 5 is not whole (skipped)"}));
}

}  // namespace
}  // namespace tevrak::journal
