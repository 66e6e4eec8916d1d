#include "tevrak/journal/journal_lines.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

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
