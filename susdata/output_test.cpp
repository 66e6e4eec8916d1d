// What -o does on every host: a file is replaced whole, and only by
// commit(); the old one stays until then, and nothing of the work is left
// beside it, committed or not; "-" is standard output.
#include "susdata/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "susdata/susdata_test_util.h"

namespace susdata {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The private folders this process has in the temporary folder.
std::vector<std::string> ownTemporaries() {
    const std::string mark = ".susdata-" + std::to_string(tevrak::host::processId()) + "-";
    std::vector<std::string> names;
    for (const std::string& name : namesIn(fs::temp_directory_path()))
        if (name.rfind(mark, 0) == 0) names.push_back(name);
    return names;
}

using OutputContract = testing::FilesInAFolder;

TEST_F(OutputContract, AFileIsReplacedWholeOnlyByCommit) {
    write("T.TXT", "the old table\r\n");
    {
        OutputFile out(path("T.TXT"));
        out.sink().write("the new ");
        out.sink().write(std::string(200000, 'x'));  // more than a buffer
        EXPECT_EQ(dir.read("T.TXT"), "the old table\r\n");
        out.commit();
        EXPECT_EQ(dir.read("T.TXT"), "the new " + std::string(200000, 'x'));
    }
    {
        OutputFile out(path("NEW.TXT"));
        out.sink().write("a,b\r\n");
        out.commit();
    }
    EXPECT_EQ(dir.read("NEW.TXT"), "a,b\r\n");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"NEW.TXT", "T.TXT"}));
}

// Not committed (the writer failed, the program unwound): the old file as
// it was, a new one never made, and nothing of the work left.
TEST_F(OutputContract, WhatIsNotCommittedLeavesNothing) {
    write("T.TXT", "the old table\r\n");
    {
        OutputFile out(path("T.TXT"));
        out.sink().write(std::string(200000, 'x'));
        OutputFile other(path("NEW.TXT"));
        other.sink().write("half");
    }
    EXPECT_EQ(dir.read("T.TXT"), "the old table\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"T.TXT"});
}

// The commit itself fails (a folder took the name meanwhile): Failure
// naming the output, the folder as it was, no temporary left.
TEST_F(OutputContract, AFailedCommitLeavesNothing) {
    {
        OutputFile out(path("T.TXT"));
        out.sink().write("new");
        fs::create_directory(dir.path() / "T.TXT");
        write("T.TXT/KEEP", "k");
        try {
            out.commit();
            ADD_FAILURE() << "committed over a folder";
        } catch (const tevrak::Failure& f) {
            EXPECT_EQ(std::string(f.what()).rfind(path("T.TXT") + ": ", 0), 0u) << f.what();
        }
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"T.TXT"});
    EXPECT_EQ(dir.read("T.TXT/KEEP"), "k");
}

// A folder is no output, nor is a name in a folder that is not there.
TEST_F(OutputContract, NoOutputWhereItCannotBe) {
    fs::create_directory(dir.path() / "D");
    EXPECT_THROW(OutputFile(path("D")), tevrak::Failure);
    EXPECT_THROW(OutputFile(path("NO/T.TXT")), tevrak::Failure);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"D"});
    EXPECT_TRUE(fs::is_empty(dir.path() / "D"));
}

// "-" writes into the sink given for standard output, and makes no file
// "-"; a book made by name goes there whole at the commit, and its
// temporary folder goes.
TEST_F(OutputContract, DashIsStandardOutput) {
    StringSink standard;
    {
        OutputFile out("-", &standard);
        out.sink().write("a table\r\n");
        out.commit();
    }
    EXPECT_EQ(standard.text(), "a table\r\n");
    {
        OutputFile out("-", &standard);
        const fs::path made = out.temporaryPath();
        EXPECT_EQ(ownTemporaries().size(), 1u);
        std::ofstream(made, std::ios::binary) << "PK a book";
        out.commit();
    }
    EXPECT_EQ(standard.text(), "a table\r\nPK a book");
    EXPECT_EQ(ownTemporaries(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(path("-")));
}

// A book written by name beside the file replaces it the same way.
TEST_F(OutputContract, AFileWrittenByNameIsReplacedWhole) {
    write("B.XLSX", "the old book");
    {
        OutputFile out(path("B.XLSX"));
        const fs::path made = out.temporaryPath();
        std::ofstream(made, std::ios::binary) << "the new book";
        EXPECT_EQ(dir.read("B.XLSX"), "the old book");
        out.commit();
    }
    EXPECT_EQ(dir.read("B.XLSX"), "the new book");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"B.XLSX"});
}

// The built program's tables, through -o, on every host.
TEST_F(OutputContract, TheProgramReplacesItsTables) {
    const std::string input = write("A.SU1", testing::su1Title + testing::su1Record("R1", "B", 10, "NRM", 53.3f));
    write("m.txt", "the old table");
    const auto r = testing::runSusdata({"magic", input, "-o", path("m.txt")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("m.txt"), "the old table");
    EXPECT_EQ(r.out, "");
    const auto piped = testing::runSusdata({"magic", input, "-o", "-"});
    EXPECT_EQ(piped.out, dir.read("m.txt"));
    for (const std::string& name : namesIn(dir.path())) EXPECT_NE(name.front(), '.') << name;
}

}  // namespace
}  // namespace susdata
