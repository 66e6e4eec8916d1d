#include "tevrak/console/text_field.h"

#include <gtest/gtest.h>

namespace tevrak {
namespace {

TEST(LinesOfWords, BreakBetweenWords) {
    struct Case {
        const char* text;
        std::size_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", 10, {""}},
        {"short text", 10, {"short text"}},
        {"one two three", 10, {"one two", "three"}},
        // A blank right after the width: the line is full, the blank goes.
        {"0123456789 abc", 10, {"0123456789", "abc"}},
        {"ab  cd    efghijk", 6, {"ab  cd", "efghij", "k"}},
        {"abcdefghijklmnop qr", 6, {"abcdef", "ghijkl", "mnop", "qr"}},
        {"ending in blanks      ", 10, {"ending in", "blanks"}},
        // Host paths longer than a line fill it and fold after a separator.
        {"dorel.SAV (/tmp/lab/rock-magnetism/bridge/dorel.SAV): record 7",
         30,
         {"dorel.SAV (/tmp/lab/", "rock-magnetism/bridge/", "dorel.SAV): record 7"}},
        {"C:\\DATA\\VERYLONGNAME\\ROCK1.SUS is in use", 16,
         {"C:\\DATA\\", "VERYLONGNAME\\", "ROCK1.SUS is in", "use"}},
        {"a /verylongwordwithoutany", 10, {"a", "/verylongw", "ordwithout", "any"}},
    };
    for (const auto& c : cases) EXPECT_EQ(linesOfWords(c.text, c.width), c.lines) << c.text;
}

}  // namespace
}  // namespace tevrak
