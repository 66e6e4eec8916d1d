// The Windows side of the drives: names Windows takes for devices, its
// mandatory locks, whole-file replacement and removal while a file is open,
// and names that would lead out of a drive.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/dos_files_test_util.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"
#include "tevrak/platform/windows/win32_text.h"

namespace tevrak {

// Windows resolves names one way: component by component, no reparse point entered.
std::vector<DriveResolution> driveResolutions() { return {{"host", nullptr, ""}}; }

namespace {

namespace fs = std::filesystem;

// A file made by its long name, as another program may have made it: the
// C library's streams would open the device a name like PRN.SUS stands for.
void writeLong(const fs::path& path) {
    HANDLE h = CreateFileW(win32::longPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    CloseHandle(h);
}

class WindowsDrive : public ::testing::Test {
protected:
    TempFolder folder;
    DosFileSystem files{{{'C', folder.path()}}};

    std::string failureOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const Failure& e) {
            return std::string(e.what()) + (e.detail().empty() ? "" : " | " + e.detail());
        }
        return "no failure";
    }
};

// A file called as a device could be made only in the long form, and no
// other Windows program could open it; the PC itself took these names for
// its devices. They are bad file names, and such files are not listed.
TEST_F(WindowsDrive, NamesOfDevicesAreBadFileNames) {
    for (const char* name : {"PRN.SUS", "AUX.SU1", "CON.SU3", "NUL.TXT", "COM1.SUS", "LPT9.SUS", "PRN", "com9"}) {
        SCOPED_TRACE(name);
        const std::string refused = std::string("Bad file name | ") + name + " names a device, not a file";
        EXPECT_EQ(failureOf([&] { RandomFile f; f.open(files, name, 10); }), refused);
        EXPECT_EQ(failureOf([&] { files.replaceFile(name, "whole\r\n"); }), refused);
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    const char* made[] = {"PRN.SUS", "aux", "COM10.SUS"};
    for (const char* name : made) writeLong(folder.path() / name);
    std::vector<std::string> listed;
    for (const DosEntry& e : files.list("C:\\")) listed.push_back(e.name + "." + e.extension);
    EXPECT_EQ(listed, std::vector<std::string>{"COM10.SUS"});
    // Removed by their long names before the folder goes, which would open the devices.
    for (const char* name : made) EXPECT_TRUE(DeleteFileW(win32::longPath(folder.path() / name).c_str())) << name;
}

// Windows' locks are mandatory: a lock on the records would refuse the
// program's own writes through another handle, and another program's reads.
TEST_F(WindowsDrive, TheLockKeepsOutALockerButNoReaderOrWriter) {
    RandomFile first, second;
    first.open(files, "DATA.SU1", 8);
    first.writeRecord(1, "title");
    FileLock lock;
    lock.acquire(first);
    second.open(files, "DATA.SU1", 8);
    FileLock other;
    EXPECT_EQ(failureOf([&] { other.acquire(second); }), "File already open | DATA.SU1 is in use by another program");
    second.writeRecord(2, "record");
    EXPECT_EQ(first.readRecord(2), "record  ");
    // The lock outlives the data file's own handle.
    first.close();
    EXPECT_EQ(failureOf([&] { other.acquire(second); }), "File already open | DATA.SU1 is in use by another program");
    lock.release();
    EXPECT_EQ(failureOf([&] { other.acquire(second); }), "no failure");
    EXPECT_TRUE(other.held());
}

TEST_F(WindowsDrive, AReplacedFileIsWholeAndLeavesNoTemporaryName) {
    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(folder.path())) n.push_back(e.path().filename().string());
        return n;
    };
    folder.write("TIVAN.SAV", "old\r\n");
    writeTextFile(files, "TIVAN.SAV", {"M", "4"});
    EXPECT_EQ(folder.read("TIVAN.SAV"), "M\r\n4\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"TIVAN.SAV"});
    // Windows replaces no file that is open (another program reads it):
    // the old file stays whole, and so does the new one where it is let.
    TextReader open;
    open.open(files, "TIVAN.SAV");
    const std::string answer = failureOf([&] { writeTextFile(files, "TIVAN.SAV", {"B"}); });
    const std::string now = folder.read("TIVAN.SAV");
    EXPECT_TRUE((answer == "no failure" && now == "B\r\n") || (answer == "Permission denied" && now == "M\r\n4\r\n"))
        << answer << " " << now;
    open.close();
    EXPECT_EQ(names(), std::vector<std::string>{"TIVAN.SAV"});
}

// As on the other hosts the name is free at once, though the file is open.
TEST_F(WindowsDrive, ARemovedFileThatIsOpenFreesItsName) {
    RandomFile old;
    old.open(files, "ROCK.SU1", 4);
    old.writeRecord(1, "old");
    FileLock lock;
    lock.acquire(old);
    old.close();
    files.remove("ROCK.SU1");
    EXPECT_FALSE(files.find("ROCK.SU1"));
    RandomFile fresh;
    fresh.open(files, "ROCK.SU1", 4);
    fresh.writeRecord(1, "new");
    fresh.close();
    EXPECT_EQ(folder.read("ROCK.SU1"), "new ");
    EXPECT_EQ(files.list("C:\\").size(), 1u);
}

TEST_F(WindowsDrive, FailuresCarryTheOldRuntimesNames) {
    fs::create_directories(folder.path() / "SUB");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("MISSING.SUS"); }), "File not found");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("NOWHERE\\A.SUS"); }),
              "Path not found | the folder C:\\NOWHERE does not exist");
    EXPECT_EQ(failureOf([&] { RandomFile f; f.open(files, "SUB", 10); }), "Path/File access error");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("..\\A.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("BAD*.SUS"); }),
              "Bad file name | BAD*.SUS: the character \"*\" in the name");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("sub\\deeper\\A.SUS"); }),
              "Path not found | the folder C:\\SUB\\DEEPER does not exist");
}

// attrib +r: a file that may only be read is named where it would be
// written, and read where it is only read.
TEST_F(WindowsDrive, AReadOnlyFileIsNamedAndStillRead) {
    folder.write("RO.SUS", "kept");
    const std::wstring host = (folder.path() / "RO.SUS").wstring();
    ASSERT_TRUE(SetFileAttributesW(host.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        RandomFile f;
        f.open(files, "C:\\RO.SUS", 4, RandomFile::Access::readOnly);
        EXPECT_EQ(f.readRecord(1), "kept");
    }
    const std::string refused = failureOf([&] { RandomFile f; f.open(files, "C:\\RO.SUS", 4); });
    SetFileAttributesW(host.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (refused == "no failure")
        GTEST_SKIP() << "RO.SUS opened for writing: wine keeps attrib +r as the file's mode, which root "
                        "passes (Windows itself refuses the open)";
    EXPECT_EQ(refused, "Permission denied | C:\\RO.SUS is write-protected (read-only)");
}

// A folder prepared by the test run (TEVRAK_TEST_LINKS, in Windows' form)
// with links that lead out of it: wine makes them visible as reparse
// points (folders) or only by the final path of what they open (files).
// Windows itself lets a program make such links only with a privilege.
TEST(WindowsDriveLinks, NoLinkLeadsOutOfTheDrive) {
    const char* prepared = std::getenv("TEVRAK_TEST_LINKS");
    if (!prepared || !*prepared)
        GTEST_SKIP() << "no folder of links prepared (TEVRAK_TEST_LINKS); scripts/windows.sh --test makes one";
    const fs::path drive = fs::path(prepared) / "drive";
    DosFileSystem files{{{'C', drive}}};
    std::vector<std::string> listed;
    for (const DosEntry& e : files.list("C:\\")) listed.push_back(e.name + "." + e.extension);
    EXPECT_EQ(listed, (std::vector<std::string>{"REAL.SUS"}));  // neither FOLDER. nor LINKED.SUS
    for (const char* name : {"LINKED.SUS", "FOLDER\\S.SUS"}) {
        SCOPED_TRACE(name);
        try {
            RandomFile f;
            f.open(files, name, 10, RandomFile::Access::readOnly);
            ADD_FAILURE() << "opened " << f.readRecord(1);
        } catch (const Failure& e) {
            EXPECT_TRUE(std::string(e.what()) == "Bad file name" || std::string(e.what()) == "File not found")
                << e.what() << " " << e.detail();
        }
    }
    EXPECT_FALSE(files.isDirectory("FOLDER"));
}

}  // namespace
}  // namespace tevrak
