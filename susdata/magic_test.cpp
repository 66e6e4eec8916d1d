#include "susdata/magic.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <filesystem>

#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

using testing::runSusdata;

TEST(SusdataMagic, StateLabelsGiveTheTreatment) {
    struct Case {
        const char* state;
        const char* temperature;
        const char* acField;
        const char* methodCodes;
        const char* description;
    } cases[] = {
        {"NRM     ", "273", "", "LP-X:LT-NO", ""},
        {"nrm", "273", "", "LP-X:LT-NO", ""},
        {"T300    ", "573", "", "LP-X:LT-T-Z", ""},
        {"300C", "573", "", "LP-X:LT-T-Z", ""},
        {"t37.5", "310.5", "", "LP-X:LT-T-Z", ""},
        {"AF20    ", "", "0.02", "LP-X:LT-AF-Z", ""},
        {"20mT", "", "0.02", "LP-X:LT-AF-Z", ""},
        {"AF2.5", "", "0.0025", "LP-X:LT-AF-Z", ""},
        {"af100", "", "0.1", "LP-X:LT-AF-Z", ""},
        {"T300C   ", "", "", "LP-X", "T300C"},
        {"AF", "", "", "LP-X", "AF"},
        {"C", "", "", "LP-X", "C"},
        {"T-300", "", "", "LP-X", "T-300"},
        {"AF1.2.3", "", "", "LP-X", "AF1.2.3"},
        {"HEATED  ", "", "", "LP-X", "HEATED"},
        {"        ", "", "", "LP-X", ""},
    };
    for (const Case& c : cases) {
        const Treatment t = treatmentOf(c.state);
        EXPECT_EQ(t.temperature, c.temperature) << c.state;
        EXPECT_EQ(t.acField, c.acField) << c.state;
        EXPECT_EQ(t.methodCodes, c.methodCodes) << c.state;
        EXPECT_EQ(t.description, c.description) << c.state;
    }
}

// A tab or line end inside a value would shift the columns or split the
// row; the MagIC tools want UTF-8. The reader lets none of these through,
// and the row holds to it by itself.
TEST(SusdataMagic, ValuesKeepTheTableWhole) {
    Row row;
    row.specimen = "A\tB\r\nC\x1b";
    row.state = "X\tY\n";
    const std::string line = magicRow(Kind::su1, row, 1);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 12) << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_EQ(line.substr(0, line.find('\t')), "A\u2409B\u240d\u240aC\u241b-1");
    EXPECT_TRUE(line.ends_with("\tX\u2409Y\u240a\n")) << line;
}

using SusdataMagicFiles = testing::FilesInAFolder;

const std::string magicColumns =
    "tab\tmeasurements\n"
    "measurement\texperiment\tspecimen\tsequence\tstandard\tquality\tmethod_codes\tcitations\ttreat_temp\t"
    "treat_ac_field\tsusc_chi_volume\tsusc_chi_mass\tdescription\n";

TEST_F(SusdataMagicFiles, TableOfTivanAndBrolixFiles) {
    const std::string su3 = write("DEMO.SU3", testing::su3Title +
                                                  testing::su3Record("ROCK1", "B", 10, "NRM", 53.3f, 53.3f, 53.3f) +
                                                  testing::su3Record("ROCK1", "B", 10, "AF20", 0.5f, 0.5f, 0.5f));
    const std::string su1 = write("M.SU1", testing::su1Title + testing::su1Record("R2", "M", 2.5f, "300C", 125.0253f) +
                                               testing::su1Record("R2", "M", 2.5f, "BAKED", 12));
    const std::string sus = write("A.SUS", testing::susHeader() +
                                               testing::susRecord("S1", " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747") +
                                               testing::susRecord("S2", "0", "0", " 500", "0", "0"));
    const std::string out = path("measurements.txt");
    const auto r = runSusdata({"magic", su3, su1, sus, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("measurements.txt"),
              magicColumns +
                  "ROCK1-1\tROCK1-LP-X\tROCK1\t1\tu\tg\tLP-X:LT-NO\tThis study\t273\t\t0.0000533\t\t\n"
                  "ROCK1-2\tROCK1-LP-X\tROCK1\t2\tu\tg\tLP-X:LT-AF-Z\tThis study\t\t0.02\t5e-7\t\t\n"
                  "R2-3\tR2-LP-X\tR2\t3\tu\tg\tLP-X:LT-T-Z\tThis study\t573\t\t\t1.25e-7\t\n"
                  "R2-4\tR2-LP-X\tR2\t4\tu\tg\tLP-X\tThis study\t\t\t\t1.2e-8\tBAKED\n"
                  "S1-5\tS1-LP-X\tS1\t5\tu\tg\tLP-X\tThis study\t\t\t0.0001250253\t4.87747e-8\t\n"
                  "S2-6\tS2-LP-X\tS2\t6\tu\tg\tLP-X\tThis study\t\t\t\t\t\n");
}

TEST_F(SusdataMagicFiles, TheDataFilesAreNeverTheOutput) {
    const std::string sus = write("A.SUS", testing::susHeader() + testing::susRecord("S", " 1", " 1", " 1", " 1", " 1"));
    const std::string before = dir.read("A.SUS");
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string sameByAnotherName = (dir.path() / "sub" / ".." / "A.SUS").string();
    const auto r = runSusdata({"magic", sus, "-o", sameByAnotherName});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "susdata: " + sameByAnotherName + ": is one of the data files read; susdata does not write to them\n");
    EXPECT_EQ(dir.read("A.SUS"), before);
}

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
