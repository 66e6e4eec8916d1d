// The whole-file replacement on the host's own folders and files.
#include "tevrak/platform/whole_file.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrak/testing/test_devices.h"

namespace fs = std::filesystem;

namespace tevrak {
namespace {

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WholeFile, ReplacesWholeOrLeavesTheOldAndNoFreshFile) {
    TempFolder t;
    t.write("A.SAV", "old\r\n");
    auto folder = host::Folder::open(t.path());
    ASSERT_TRUE(folder);
    EXPECT_EQ(replaceWholeFile(*folder, "A.SAV", "new\r\n", std::nullopt), host::Fault::none);
    EXPECT_EQ(replaceWholeFile(*folder, "B.SAV", "", std::nullopt), host::Fault::none);
    EXPECT_EQ(t.read("A.SAV"), "new\r\n");
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"A.SAV", "B.SAV"}));
    // A folder in the way: the rename is refused, the folder stays as it
    // was and the fresh file goes.
    t.write("DIR.SAV/KEEP", "k");
    EXPECT_NE(replaceWholeFile(*folder, "DIR.SAV", "x", std::nullopt), host::Fault::none);
    EXPECT_EQ(namesIn(t.path()), (std::vector<std::string>{"A.SAV", "B.SAV", "DIR.SAV"}));
    EXPECT_EQ(t.read("DIR.SAV/KEEP"), "k");
}

// A fresh file made in a folder of its own becomes a file of another one.
TEST(WholeFile, CommitsAFreshFileIntoAnotherFolder) {
    TempFolder t;
    t.write("OUT.CSV", "old");
    fs::create_directory(t.path() / "work");
    auto top = host::Folder::open(t.path());
    auto work = host::Folder::open(t.path() / "work");
    ASSERT_TRUE(top && work);
    host::File file;
    std::string fresh;
    ASSERT_EQ(createFreshFile(*work, "out.", file, fresh), host::Fault::none);
    EXPECT_EQ(fresh.rfind("out.", 0), 0u) << fresh;
    host::File other;
    std::string second;
    ASSERT_EQ(createFreshFile(*work, "out.", other, second), host::Fault::none);
    EXPECT_NE(second, fresh) << "two fresh files never share a name";
    other.close();
    EXPECT_EQ(work->remove(second), host::Fault::none);
    ASSERT_EQ(file.write("a,b\r\n"), host::Fault::none);
    EXPECT_EQ(commitWholeFile(std::move(file), *work, fresh, *top, "OUT.CSV", std::nullopt), host::Fault::none);
    EXPECT_EQ(t.read("OUT.CSV"), "a,b\r\n");
    EXPECT_TRUE(fs::is_empty(t.path() / "work"));
}

// The work folder made for one program alone: the name once, a fresh file
// committed out of it, then the folder gone, and nothing else left.
TEST(WholeFile, CommitsOutOfAPrivateFolder) {
    TempFolder t;
    t.write("OUT.CSV", "old");
    auto top = host::Folder::open(t.path());
    ASSERT_TRUE(top);
    host::Fault fault = host::Fault::io;
    auto work = top->createPrivateFolder(".work", fault);
    ASSERT_TRUE(work);
    EXPECT_EQ(fault, host::Fault::none);
    EXPECT_FALSE(top->createPrivateFolder(".work", fault));
    EXPECT_EQ(fault, host::Fault::exists);
    host::File file;
    ASSERT_EQ(work->createExclusive("OUT.CSV", file), host::Fault::none);
    ASSERT_EQ(file.write("a,b\r\n"), host::Fault::none);
    EXPECT_EQ(commitWholeFile(std::move(file), *work, "OUT.CSV", *top, "OUT.CSV", std::nullopt), host::Fault::none);
    EXPECT_EQ(t.read("OUT.CSV"), "a,b\r\n");
    EXPECT_EQ(top->removeFolder(".work"), host::Fault::none);
    EXPECT_EQ(namesIn(t.path()), std::vector<std::string>{"OUT.CSV"});
}

}  // namespace
}  // namespace tevrak
