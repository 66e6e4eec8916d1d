#include "tevrak/journal/journal_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/journal/journal_writer_test_util.h"
#include "tevrak/platform/test_devices.h"

namespace tevrak::journal {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using writer_test::JournalWriterTest;
using writer_test::christmas;
using writer_test::RowOneStep;
using writer_test::expectRowOne;
using writer_test::fileLines;
using writer_test::expectWholeLinesInOrder;

// The second case covers a negative offset that is no whole hour and a millisecond value that
// needs padding: 5 becomes "005", and -330 minutes becomes "-05:30".
TEST(JournalTime, IsoTextAndDayFile) {
    struct Case {
        LocalTime t;
        const char* iso;
        const char* day;
    } cases[] = {
        {christmas(), "2026-12-25T03:04:05.678+01:00", "2026-12-25.jsonl"},
        {{2027, 1, 2, 23, 59, 59, 5, -330}, "2027-01-02T23:59:59.005-05:30", "2027-01-02.jsonl"},
        {{2026, 6, 30, 0, 0, 0, 0, 0}, "2026-06-30T00:00:00.000+00:00", "2026-06-30.jsonl"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isoTime(c.t), c.iso);
        EXPECT_EQ(dayFileName(c.t), c.day);
    }
}

TEST(JournalTime, HostClockGivesAPlausibleLocalTime) {
    const LocalTime t = hostLocalTime();
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(t.millisecond, 0);
    EXPECT_LT(t.millisecond, 1000);
    // Local zones reach as far as UTC+14, which is 840 minutes.
    EXPECT_LE(std::abs(t.offsetMinutes), 14 * 60);
}

TEST(JournalFolder, FromTheSetting) {
    TempFolder c;
    DosFileSystem files({{'C', c.path()}});
    // The default place carries drive C:'s folder as `within`, which makes the writer resolve the
    // journal folder beneath it. A folder named by the setting has none, and the comparison below
    // checks both members.
    const JournalPlace inC{c.path() / "measurement-journal", c.path()};
    EXPECT_EQ(journalPlace(nullptr, files), inC);
    EXPECT_EQ(journalPlace("", files), inC);
    EXPECT_EQ(journalPlace("off", files), std::nullopt);
    EXPECT_EQ(journalPlace("/var/lab/journal", files), (JournalPlace{"/var/lab/journal", std::nullopt}));
    // The default folder stays out of the programs' listings of C:.
    EXPECT_FALSE(DosFileSystem::dosNameOf(defaultFolderName, nullptr));
}

TEST_F(JournalWriterTest, FolderMadeWhenFirstNeededAndOneLineAWrite) {
    EXPECT_FALSE(fs::exists(folder));
    ordered_json line = {{"time", isoTime(writer.now())}, {"b", 1}, {"a", "x"}};
    EXPECT_EQ(writer.append(line, writer.now()), "");
    EXPECT_EQ(writer.append({{"n", 2}}, writer.now()), "");
    EXPECT_EQ(tmp.read("made/here/2026-12-25.jsonl"),
              "{\"time\":\"2026-12-25T03:04:05.678+01:00\",\"b\":1,\"a\":\"x\"}\n{\"n\":2}\n");
    EXPECT_EQ(writer.noticeToShow(), std::nullopt);
}

// The day comes from the time handed to append, not from the writer's clock, which stays on the
// 25th throughout. The third line goes back a day, so the first file has to be reopened and
// extended, not truncated.
TEST_F(JournalWriterTest, EachLineGoesToTheDayFileOfItsTime) {
    writer.append({{"n", 1}}, christmas(23));
    writer.append({{"n", 2}}, {2026, 12, 26, 0, 0, 1, 0, 60});
    writer.append({{"n", 3}}, christmas(23, 60));
    EXPECT_EQ(fileLines(folder / "2026-12-25.jsonl"), (std::vector<std::string>{"{\"n\":1}", "{\"n\":3}"}));
    EXPECT_EQ(fileLines(folder / "2026-12-26.jsonl"), (std::vector<std::string>{"{\"n\":2}"}));
}

TEST_F(JournalWriterTest, CodePage437NamesAreUtf8) {
    // "Äpfel" and "µ" typed on the old PC.
    writer.append({{"specimen", journalText("\x8e" "pfel \xe6")}}, writer.now());
    // Byte 0x8e becomes U+00C4, in UTF-8 c3 84, and 0xe6 becomes U+00B5, in UTF-8 c2 b5.
    EXPECT_EQ(tmp.read("made/here/2026-12-25.jsonl"), "{\"specimen\":\"\xc3\x84pfel \xc2\xb5\"}\n");
}

TEST_F(JournalWriterTest, OffWritesNothing) {
    writer.turnOff();
    EXPECT_FALSE(writer.on());
    // An empty result means "no failure", so a caller cannot tell a written line from a journal
    // that is off without asking on().
    EXPECT_EQ(writer.append({{"n", 1}}, writer.now()), "");
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(JournalWriterTest, AFailureIsToldOnceAndLaterLinesAreStillTried) {
    // A file where the folder should be: nothing can be made there.
    tmp.write("made", "not a folder");
    const std::string why = writer.append({{"n", 1}}, writer.now());
    EXPECT_NE(why, "");
    EXPECT_EQ(writer.noticeToShow(), "Journal not written: " + why);
    EXPECT_EQ(writer.append({{"n", 2}}, writer.now()), why);
    EXPECT_EQ(writer.noticeToShow(), std::nullopt);
    // The disk is put right: the next line is written, and that is told.
    fs::remove(tmp.path() / "made");
    EXPECT_EQ(writer.append({{"n", 3}}, writer.now()), "");
    EXPECT_EQ(fileLines(folder / "2026-12-25.jsonl"), std::vector<std::string>{"{\"n\":3}"});
    EXPECT_EQ(writer.noticeToShow(), "Journal written again - " + (folder / "2026-12-25.jsonl").string());
    EXPECT_EQ(writer.append({{"n", 4}}, writer.now()), "");
    EXPECT_EQ(writer.noticeToShow(), std::nullopt);
}

// A line torn by a full disk in an earlier run is ended by the first line
// of the next one, so that only the torn line is lost.
TEST_F(JournalWriterTest, ALineTornInAnEarlierRunIsEnded) {
    fs::create_directories(folder);
    // The last byte is 'a', not a line feed. On opening, the writer notices this and puts a line
    // feed before the new record, in the same write.
    tmp.write("made/here/2026-12-25.jsonl", "{\"n\":1}\n{\"n\":2,\"pa");
    EXPECT_EQ(writer.append({{"n", 3}}, writer.now()), "");
    std::vector<std::string> warnings;
    const auto lines = readJournalFile(folder / "2026-12-25.jsonl", [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["n"], 3);
    EXPECT_EQ(warnings.size(), 1u);
}

// Row 1 as lines are dropped, written again, or go to a day file begun
// anew: each change of reason is told once.
TEST_F(JournalWriterTest, RowOneIsToldEachChange) {
    const fs::path day = folder / "2026-12-25.jsonl";
    const RowOneStep steps[] = {
        {"a file where the folder goes", [&] { tmp.write("made", "not a folder"); }, false, ""},
        {"the same again", [] {}, false, nullptr},
        {"the file taken away", [&] { fs::remove(tmp.path() / "made"); }, true, "Journal written again - "},
        // Moved away first, as the programs remove their own files: wine
        // keeps the name of a file removed while open, and tells no
        // pending removal.
        {"the day file removed",
         [&] {
             fs::rename(day, folder / "gone");
             fs::remove(folder / "gone");
         },
         true, "Journal begun anew: the day file was removed - "},
        {"the next line", [] {}, true, nullptr},
        {"the day file moved away", [&] { fs::rename(day, folder / "kept"); }, true,
         "Journal begun anew: the day file was removed - "},
        {"another file put in its place",
         [&] {
             fs::rename(day, folder / "kept2");
             tmp.write("made/here/2026-12-25.jsonl", "");
         },
         true, "Journal begun anew: the day file was removed - "},
        {"a folder for the next day's file",
         [&] {
             clockTime.day = 26;
             fs::create_directories(folder / "2026-12-26.jsonl");
         },
         false, ""},
        {"the same again", [] {}, false, nullptr},
        {"back to the first day", [&] { clockTime.day = 25; }, true, "Journal written again - "},
    };
    expectRowOne(writer, day, steps);
    EXPECT_EQ(tmp.read("made/here/2026-12-25.jsonl"), "{\"n\":7}\n{\"n\":10}\n");
    EXPECT_EQ(tmp.read("made/here/kept"), "{\"n\":4}\n{\"n\":5}\n");
    EXPECT_EQ(tmp.read("made/here/kept2"), "{\"n\":6}\n");
}

// Two writers at once, each with its own handle as two programs have: every
// line whole, each writer's lines in its order.
TEST_F(JournalWriterTest, TwoWritersAppendingGiveOnlyWholeLines) {
    constexpr int perWriter = 500;
    // About as long as a QMB-5 line, so that a write split in two would show.
    const std::string filler(3000, 'w');
    bool failed[3] = {false, false, false};
    std::vector<std::thread> writers;
    for (int who = 1; who <= 2; ++who)
        writers.emplace_back([&, who] {
            JournalWriter w;
            w.configure(folder, [] { return christmas(); });
            for (int i = 0; i < perWriter && !failed[who]; ++i)
                failed[who] = !w.append({{"who", who}, {"i", i}, {"filler", filler}}, christmas()).empty();
        });
    for (std::thread& t : writers) t.join();
    EXPECT_FALSE(failed[1] || failed[2]);
    expectWholeLinesInOrder(folder / "2026-12-25.jsonl", perWriter, filler);
}

}  // namespace
}  // namespace tevrak::journal
