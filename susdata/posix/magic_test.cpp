// MagIC tables under a limit of the file size, as POSIX hosts set one.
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

// A table that cannot be finished (here: the file-size limit) leaves the
// old one as it was and no temporary file behind.
TEST_F(SusdataMagicFiles, AnOldTableStaysUntilTheNewOneIsComplete) {
    std::string bytes = testing::susHeader();
    for (int i = 0; i < 2000; ++i) bytes += testing::susRecord("S" + std::to_string(i), " 1", " 1", " 1", " 1", " 1");
    const std::string sus = write("BIG.SUS", bytes);
    const std::string out = write("m.txt", "the old table\n");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16384, 16384};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto r = runSusdata({"magic", sus, "-o", out});
        _exit(r.status == 2 && r.err.find(out + ": File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dir.read("m.txt"), "the old table\n");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2);  // BIG.SUS and m.txt
}

}  // namespace
}  // namespace susdata
