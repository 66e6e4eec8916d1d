// The journal writer where only a POSIX host can show it: a disk full in
// the middle of a line, a folder this user may not write, links, FIFOs and
// devices in the day file's place, and two processes at once.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include "tevrak/journal/journal_lines.h"
#include "tevrak/journal/journal_writer_test_util.h"
#include "tevrak/testing/test_devices.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace tevrak::journal {
namespace {

namespace fs = std::filesystem;
using writer_test::JournalWriterTest;
using writer_test::christmas;
using writer_test::RowOneStep;
using writer_test::expectRowOne;
using writer_test::fileLines;
using writer_test::expectWholeLinesInOrder;

TEST_F(JournalWriterTest, ADayFileIsReadableByAllWritableByItsOwner) {
    EXPECT_EQ(writer.append({{"n", 1}}, writer.now()), "");
    EXPECT_EQ(fs::status(folder / "2026-12-25.jsonl").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// A disk that fills in the middle of a line leaves part of it; once there
// is room again the next line ends that part first, so that a reader loses
// only the torn line.
TEST_F(JournalWriterTest, ALineCutShortCostsOnlyItself) {
    const std::string big(200, 'x');
    writer.append({{"n", 1}}, writer.now());
    const auto path = folder / "2026-12-25.jsonl";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As on a full disk: the limit takes half of the next line.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        rlimit small = limit;
        small.rlim_cur = static_cast<rlim_t>(fs::file_size(path) + 100);
        setrlimit(RLIMIT_FSIZE, &small);
        const bool cut = writer.append({{"n", 2}, {"pad", big}}, writer.now()) != "";
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool then = writer.append({{"n", 3}}, writer.now()) == "";
        _exit(cut && then ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second line was not cut short, or the third not written";
    std::vector<std::string> warnings;
    const auto lines = readJournalFile(path, [&](const std::string& w) { warnings.push_back(w); });
    ASSERT_EQ(lines.size(), 2u) << tmp.read("made/here/2026-12-25.jsonl");
    EXPECT_EQ(lines[0]["n"], 1);
    EXPECT_EQ(lines[1]["n"], 3);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(JournalWriterTest, ReadOnlyFolderAsNobody) {
    fs::create_directories(folder);
    for (const fs::path& p : {tmp.path(), tmp.path() / "made"}) fs::permissions(p, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::string why;
    std::optional<int> status = testing::runAsNobody(
        [&] {
            const std::string failed = writer.append({{"n", 1}}, writer.now());
            if (failed.find("Permission denied") == std::string::npos) return 1;
            if (writer.noticeToShow() != "Journal not written: " + failed) return 2;
            return writer.noticeToShow() ? 3 : 0;
        },
        &why);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(fs::exists(folder / "2026-12-25.jsonl"));
}

// Links and other things planted where the day file or the default folder
// should be: a line never lands outside, and nothing waits on a FIFO.
TEST(JournalPlaces, NothingPlantedLeadsALineOut) {
    struct Case {
        const char* name;
        bool inDriveC;  // the default place; else a folder the operator named
        std::function<void(const fs::path& folder, const fs::path& outside)> plant;
        const char* why;  // "" when the line is written, inside
    };
    const std::string day = "2026-12-25.jsonl";
    const Case cases[] = {
        {"day file a link out", true,
         [&](const fs::path& f, const fs::path& out) {
             fs::create_directories(f);
             fs::create_symlink(out / "victim", f / day);
         },
         "a link that leads out of the journal's folder"},
        {"folder a link out", true, [](const fs::path& f, const fs::path& out) { fs::create_directory_symlink(out, f); },
         "a link that leads out of the journal's folder"},
        {"nothing there yet", true, [](const fs::path&, const fs::path&) {}, ""},
        {"day file a link out of the operator's folder", false,
         [&](const fs::path& f, const fs::path& out) {
             fs::create_directories(f);
             fs::create_symlink(out / "victim", f / day);
         },
         "a link that leads out of the journal's folder"},
        {"day file a link within the folder", false,
         [&](const fs::path& f, const fs::path&) {
             fs::create_directories(f);
             std::ofstream(f / "kept.jsonl").put('\n');
             fs::create_symlink("kept.jsonl", f / day);
         },
         ""},
        {"day file a FIFO", true,
         [&](const fs::path& f, const fs::path&) {
             fs::create_directories(f);
             ASSERT_EQ(::mkfifo((f / day).c_str(), 0644), 0);
         },
         "not a regular file"},
    };
    for (const Case& c : cases) {
        TempFolder driveC, outside;
        outside.write("victim", "# a shell start-up file\n");
        const fs::path folder = c.inDriveC ? driveC.path() / defaultFolderName : driveC.path() / "operators";
        c.plant(folder, outside.path());
        DosFileSystem files({{'C', driveC.path()}});
        JournalWriter w;
        if (c.inDriveC)
            w.configure(*journalPlace(nullptr, files), [] { return christmas(); });
        else
            w.configure(folder, [] { return christmas(); });
        const std::string why = endsWithin(5, [&] { return w.append({{"specimen", "x;id>PWN;#"}}, christmas()); });
        EXPECT_EQ(outside.read("victim"), "# a shell start-up file\n") << c.name;
        if (*c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
        } else {
            EXPECT_EQ(why, "") << c.name;
            EXPECT_EQ(fileLines(folder / day).back(), "{\"specimen\":\"x;id>PWN;#\"}") << c.name;
        }
    }
}

// The folder removed while the program runs, and then other things put
// where it or the day file was: row 1 says each time lines are dropped and
// why, and when they are written again; the removal's "begun anew" only
// when the new day file took the line.
TEST(JournalPlaces, WhatTakesTheRemovedFoldersPlaceIsToldLineByLine) {
    TempFolder driveC, outside;
    DosFileSystem files({{'C', driveC.path()}});
    JournalWriter w;
    w.configure(*journalPlace(nullptr, files), [] { return christmas(); });
    const fs::path folder = driveC.path() / defaultFolderName;
    const fs::path day = folder / "2026-12-25.jsonl";
    const RowOneStep steps[] = {
        {"first line", [] {}, true, nullptr},
        {"folder removed", [&] { fs::remove_all(folder); }, true, "Journal begun anew: the day file was removed - "},
        {"a link out for the folder",
         [&] {
             fs::remove_all(folder);
             fs::create_directory_symlink(outside.path(), folder);
         },
         false, "a link that leads out of the journal's folder - "},
        {"the same link again", [] {}, false, nullptr},
        {"a folder for the day file",
         [&] {
             fs::remove(folder);
             fs::create_directories(day);
         },
         false, ""},
        {"a FIFO for the day file",
         [&] {
             fs::remove(day);
             ASSERT_EQ(::mkfifo(day.c_str(), 0644), 0);
         },
         false, "not a regular file - "},
        {"the day file back", [&] { fs::remove(day); }, true, "Journal written again - "},
        {"next line", [] {}, true, nullptr},
    };
    expectRowOne(w, day, steps);
    EXPECT_EQ(fileLines(day), (std::vector<std::string>{"{\"n\":7}", "{\"n\":8}"}));
    EXPECT_TRUE(fs::is_empty(outside.path()));
}

// Two programs at once: every line whole, each program's lines in its order.
TEST_F(JournalWriterTest, TwoProcessesAppendingGiveOnlyWholeLines) {
    constexpr int perProcess = 1000;
    // About as long as a QMB-5 line, so that a write split in two would show.
    const std::string filler(3000, 'w');
    std::vector<pid_t> children;
    for (int who = 1; who <= 2; ++who) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            JournalWriter w;
            w.configure(folder, [] { return christmas(); });
            for (int i = 0; i < perProcess; ++i)
                if (!w.append({{"who", who}, {"i", i}, {"filler", filler}}, christmas()).empty()) _exit(1);
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    expectWholeLinesInOrder(folder / "2026-12-25.jsonl", perProcess, filler);
}

}  // namespace
}  // namespace tevrak::journal
