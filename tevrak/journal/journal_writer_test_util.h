#pragma once
// What the journal writer's tests on every host share: a day of lines and
// a writer in a fresh folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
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

// A change made between two lines, and what row 1 is then told.
struct RowOneStep {
    const char* what;
    std::function<void()> put;
    bool written;
    // Written: the notice before the day file's path. Dropped: the notice is
    // "Journal not written: " and why, and why begins with this. nullptr:
    // nothing new to say.
    const char* notice;
};

// Makes each change and writes a line {"n": its number from 1} after it.
inline void expectRowOne(JournalWriter& w, const fs::path& day, std::span<const RowOneStep> steps) {
    int n = 0;
    for (const RowOneStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.put();
        const std::string why = w.append({{"n", ++n}}, w.now());
        EXPECT_EQ(why.empty(), step.written) << why;
        const std::optional<std::string> notice = w.noticeToShow();
        if (!step.notice) {
            EXPECT_EQ(notice, std::nullopt);
        } else if (step.written) {
            EXPECT_EQ(notice, step.notice + day.string());
        } else {
            EXPECT_EQ(notice, "Journal not written: " + why);
            EXPECT_EQ(why.rfind(step.notice, 0), 0u) << why;
        }
    }
}

}  // namespace tevrak::journal::writer_test
