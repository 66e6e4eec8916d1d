// The Windows side of the journal's day files: what row 1 is told as lines
// are dropped, written again, or go to a day file begun anew.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "tevrak/journal/journal_writer.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::journal {
namespace {

namespace fs = std::filesystem;

TEST(JournalWriterWindows, RowOneIsToldEachChange) {
    TempFolder tmp;
    const fs::path folder = tmp.path() / "made" / "here";
    LocalTime at{2026, 12, 25, 3, 4, 5, 678, 60};
    JournalWriter w;
    w.configure(folder, [&] { return at; });
    const fs::path christmas = folder / "2026-12-25.jsonl";
    struct Step {
        const char* what;
        std::function<void()> put;
        bool written;
        // Written: the notice before the day file's path; dropped: any
        // notice, which is "Journal not written: " and why. nullptr: none.
        const char* notice;
    };
    const Step steps[] = {
        {"a file where the folder goes", [&] { tmp.write("made", "not a folder"); }, false, ""},
        {"the same again", [] {}, false, nullptr},
        {"the file taken away", [&] { fs::remove(tmp.path() / "made"); }, true, "Journal written again - "},
        // Moved away first, as the programs remove their own files: wine
        // keeps the name of a file removed while open, and tells no
        // pending removal.
        {"the day file removed",
         [&] {
             fs::rename(christmas, folder / "gone");
             fs::remove(folder / "gone");
         },
         true, "Journal begun anew: the day file was removed - "},
        {"the next line", [] {}, true, nullptr},
        {"a folder for the next day's file",
         [&] {
             at.day = 26;
             fs::create_directories(folder / "2026-12-26.jsonl");
         },
         false, ""},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.put();
        const std::string why = w.append({{"n", ++n}}, at);
        EXPECT_EQ(why.empty(), step.written) << why;
        const std::optional<std::string> notice = w.noticeToShow();
        if (!step.notice) {
            EXPECT_EQ(notice, std::nullopt);
        } else if (step.written) {
            EXPECT_EQ(notice, step.notice + christmas.string());
        } else {
            EXPECT_EQ(notice, "Journal not written: " + why);
        }
    }
    EXPECT_EQ(tmp.read("made/here/2026-12-25.jsonl"), "{\"n\":4}\n{\"n\":5}\n");
}

}  // namespace
}  // namespace tevrak::journal
