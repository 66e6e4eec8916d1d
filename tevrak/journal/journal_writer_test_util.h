#pragma once
// What the journal writer's tests on every host share: a day of lines and
// a writer in a fresh folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/journal/journal_writer.h"
#include "tevrak/platform/test_devices.h"

namespace tevrak::journal::writer_test {

namespace fs = std::filesystem;

inline LocalTime christmas(int hour = 3, int offsetMinutes = 60) { return {2026, 12, 25, hour, 4, 5, 678, offsetMinutes}; }

inline std::vector<std::string> fileLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class JournalWriterTest : public ::testing::Test {
protected:
    TempFolder tmp;
    fs::path folder = tmp.path() / "made" / "here";
    LocalTime clockTime = christmas();
    JournalWriter writer;
    void SetUp() override { writer.configure(folder, [this] { return clockTime; }); }
};

// Lines of writers 1 and 2, `each` apiece: all whole, each one's in its order.
inline void expectWholeLinesInOrder(const fs::path& day, int each, const std::string& filler) {
    std::vector<std::string> warnings;
    const auto lines = readJournalFile(day, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    ASSERT_EQ(lines.size(), 2u * each);
    int next[3] = {0, 0, 0};
    for (const auto& line : lines) {
        const int who = line["who"].get<int>();
        ASSERT_TRUE(who == 1 || who == 2);
        EXPECT_EQ(line["i"].get<int>(), next[who]++);
        EXPECT_EQ(line["filler"], filler);
    }
}

}  // namespace tevrak::journal::writer_test
