// The data files and standard output as POSIX hosts have them: FIFOs,
// other users, /dev/full, and names of any bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "susdata/susdata_test_util.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;
using testing::su1Record;
using testing::su1Title;
using testing::susHeader;
using testing::susRecord;

using SusdataFiles = testing::FilesInAFolder;

// A FIFO as a data file waited for a writer that never came: it is
// refused at once, before anything is written.
TEST_F(SusdataFiles, AFifoIsNoDataFile) {
    const std::string fifo = path("F.SUS");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string good = write("A.SUS", susHeader());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"csv", good, fifo}, {"plot", fifo}, {"magic", fifo, "-o", path("m.txt")}}) {
        const int status = testing::fifoRefused(args, fifo);
        EXPECT_EQ(status, 0) << args.front() << (status < 0 ? ": it hung" : "");
    }
    EXPECT_FALSE(std::filesystem::exists(path("m.txt")));
}

// The data files are opened for reading only: a file its user may not
// write is read all the same.
TEST_F(SusdataFiles, DataFilesAreOnlyRead) {
    const std::string file = write("RO.SUS", susHeader() + susRecord("A", " 1", " 1", " 1", " 1", " 1"));
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::string why;
    const auto status = tevrak::testing::runAsNobody(
        [&] {
            const auto r = runSusdata({"csv", file});
            return r.status == 0 && r.out.find(",A,1,1,1,1,1,10\r\n") != std::string::npos ? 0 : 1;
        },
        &why);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0);
}

// The built program on a full disk: one message naming standard output
// and the reason, and the status of a file that cannot be written.
TEST_F(SusdataFiles, StandardOutputOnAFullDevice) {
    const char* bin = std::getenv("TEVRAK_BIN");
    if (!bin) GTEST_SKIP() << "TEVRAK_BIN is not set: run through ctest to find the built susdata";
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "there is no /dev/full here to write to";
    std::string bytes = susHeader();
    for (int i = 0; i < 3000; ++i) bytes += susRecord("S" + std::to_string(i), " 1", " 2", " 3", " 4", " 5");
    const std::string file = write("A.SUS", bytes);
    const std::string errors = (dir.path() / "err.txt").string();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int full = ::open("/dev/full", O_WRONLY);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(full, 1);
        ::dup2(err, 2);
        const std::string program = std::string(bin) + "/susdata";
        ::execl(program.c_str(), program.c_str(), "csv", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(dir.read("err.txt"), "susdata: standard output: No space left on device\n");
}

// A file name goes into its cells as UTF-8 (bytes of the old PCs as code
// page 437) without control bytes, which a terminal would obey.
TEST_F(SusdataFiles, FileNamesAreUtf8WithoutControlBytes) {
    struct Case {
        std::string name, cell;
    } cases[] = {
        {"R\x81" "CK.SU1", "R\u00fc" "CK.SU1"},
        {"R\u00fc" "CK.SU1", "R\u00fc" "CK.SU1"},
        {"\x1b]2;x\x07.SU1", "\u241b]2;x\u2407.SU1"},
        {"\xc3.SU1", "\u251c.SU1"},
    };
    for (const Case& c : cases) {
        const std::string file = write(c.name, su1Title + su1Record("A", "B", 10, "NRM", 1));
        const auto r = runSusdata({"csv", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "file,specimen,quantity,volume_or_mass,state,treatment_kind,treatment_mT,treatment_degC,susceptibility,unit\r\n" + path(c.cell) +
                             ",A,bulk,10,NRM,NRM,,,1,E-6 SI\r\n")
            << c.cell;
    }
}

}  // namespace
}  // namespace susdata
