// MagIC tables where POSIX hosts put them: paths spelled with '/', the
// system's reasons in its own words, a limit of the file size.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;

using SusdataMagicFiles = testing::FilesInAFolder;

// The specimens table goes where -s says, else beside the measurements.
TEST_F(SusdataMagicFiles, WhereTheSpecimensTableGoes) {
    // One specimen with a single NRM step is enough, as the cases look at file names and messages,
    // not at what the tables contain.
    const std::string su1 = write("X.SU1", testing::su1Title + testing::su1Record("R", "B", 10, "NRM", 1));
    std::filesystem::create_directory(dir.path() / "sub");
    struct Case {
        std::vector<std::string> args;
        int status;
        // Compared with a sorted list, so the names must be given in sorted order. Empty for the
        // refused cases: a refusal must leave no table behind.
        std::vector<std::string> made;  // in the folder, besides X.SU1
        std::string err;
    } cases[] = {
        {{"-o", path("sub/m.txt")},
         0,
         {"sub/locations.txt", "sub/m.txt", "sub/samples.txt", "sub/sites.txt", "sub/specimens.txt"},
         ""},
        {{"-o", path("m.txt"), "-s", path("sub/s.txt")},
         0,
         {"m.txt", "sub/locations.txt", "sub/s.txt", "sub/samples.txt", "sub/sites.txt"},
         ""},
        {{"-o", path("sub/sites.txt"), "-s", path("sub/s.txt")}, 2, {},
         "susdata: " + path("sub/sites.txt") + ": the MagIC tables need a file each\n"},
        {{"-o", "-"}, 0, {}, ""},
        {{"-o", path("specimens.txt")}, 2, {},
         "susdata: " + path("specimens.txt") + ": the measurements would take the specimens table's place; name it with -s\n"},
        {{"-o", path("m.txt"), "-s", path("m.txt")}, 2, {},
         "susdata: " + path("m.txt") + ": the measurements and specimens tables need two files\n"},
        {{"-o", path("m.txt"), "-s", su1}, 2, {},
         "susdata: " + su1 + ": is one of the data files read; susdata does not write to them\n"},
    };
    // The cases share one folder and run in order. The made files are removed at the end of each
    // round, so the next starts with X.SU1 and the empty sub folder.
    for (const Case& c : cases) {
        std::vector<std::string> args{"magic", su1};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = runSusdata(args);
        EXPECT_EQ(r.status, c.status) << c.args[1];
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> made;
        // Recursive, to catch a table that lands in the wrong folder as well as one that is
        // missing.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file() && e.path().filename() != "X.SU1")
                made.push_back(std::filesystem::relative(e.path(), dir.path()).string());
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.made) << c.args[1];
        for (const std::string& m : made) std::filesystem::remove(dir.path() / m);
    }
}

// The missing folder is not created: the run fails with status 2, and the message names the path
// as it was given.
TEST_F(SusdataMagicFiles, OutputThatCannotBeWritten) {
    const std::string sus = write("A.SUS", testing::susHeader());
    const std::string out = path("no/such/folder/m.txt");
    const auto r = runSusdata({"magic", sus, "-o", out});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "susdata: " + out + ": No such file or directory\n");
}

// A table that cannot be finished (here: the file-size limit) leaves the
// old one as it was and no temporary file behind.
TEST_F(SusdataMagicFiles, AnOldTableStaysUntilTheNewOneIsComplete) {
    std::string bytes = testing::susHeader();
    // Enough records to push the table past the 16384 bytes allowed below, so that writing fails
    // partway and not at the opening.
    for (int i = 0; i < 2000; ++i) bytes += testing::susRecord("S" + std::to_string(i), " 1", " 1", " 1", " 1", " 1");
    const std::string sus = write("BIG.SUS", bytes);
    const std::string out = write("m.txt", "the old table\n");
    // The limit cannot simply be lifted again for the test process, so it is set in a child. The
    // input and the old table are written before the fork, free of it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with EFBIG, which
        // the program can then report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto r = runSusdata({"magic", sus, "-o", out});
        // The child's verdict travels in its exit status, as a failed expectation there would not
        // reach the parent. _exit also skips the exit handlers and buffered output inherited from
        // the parent.
        _exit(r.status == 2 && r.err.find(out + ": File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("m.txt"), "the old table\n");
    // Every entry counts, so a leftover temporary file or a specimens table written beside m.txt
    // would raise the number above 2.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);  // BIG.SUS and m.txt
}

}  // namespace
}  // namespace susdata
