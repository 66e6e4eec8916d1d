#include "tevrak/platform/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tevrak/platform/errors.h"
#include "tevrak/platform/seccomp_test_util.h"
#include "tevrak/platform/test_devices.h"
#include "tevrak/platform/unprivileged_test_util.h"

namespace fs = std::filesystem;

namespace tevrak {

// Test names and failures show the resolver by its name.
void PrintTo(Resolver resolver, std::ostream* out) { *out << (resolver == Resolver::openat2 ? "openat2" : "walk"); }

namespace {

std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Failure& f) {
        return f.what();
    }
    return "no failure";
}

class DosFilesTest : public ::testing::Test {
protected:
    explicit DosFilesTest(Resolver resolver = Resolver::automatic)
        : files{{{'C', c.path()}}, resolver}, withD{{{'C', c.path()}, {'d', d.path()}}, resolver} {}
    TempFolder c;
    TempFolder d;
    DosFileSystem files;
    DosFileSystem withD;
};

// How names are found, the same cases against each resolver.
class DosNamesTest : public DosFilesTest, public ::testing::WithParamInterface<Resolver> {
protected:
    DosNamesTest() : DosFilesTest(GetParam()) {}
    void SetUp() override {
        if (GetParam() == Resolver::openat2 && availableResolver() != Resolver::openat2)
            GTEST_SKIP() << "openat2 is refused here (a kernel without it, or a seccomp filter)";
    }
};

std::string resolverName(const ::testing::TestParamInfo<Resolver>& info) {
    return info.param == Resolver::openat2 ? "openat2" : "walk";
}

INSTANTIATE_TEST_SUITE_P(Resolvers, DosNamesTest, ::testing::Values(Resolver::openat2, Resolver::walk), resolverName);

TEST_P(DosNamesTest, NamesIgnoreLetterCase) {
    c.write("old.sus", "x");
    c.write("Data/Rock1.Sus", "y");
    for (const char* name : {"C:\\OLD.SUS", "OLD.SUS", "old.sus", "c:Old.Sus", "C:/old.SUS", ".\\OLD.SUS"})
        EXPECT_EQ(files.resolveExisting(name), c.path() / "old.sus") << name;
    for (const char* name : {"C:\\DATA\\ROCK1.SUS", "data\\rock1.sus", "DATA/ROCK1.SUS", "C:\\DATA\\..\\DATA\\ROCK1.SUS"})
        EXPECT_EQ(files.resolveExisting(name), c.path() / "Data" / "Rock1.Sus") << name;
    EXPECT_EQ(files.resolveExisting("C:\\DATA\\"), c.path() / "Data");
    EXPECT_TRUE(files.isDirectory("C:\\DATA"));
    EXPECT_FALSE(files.isDirectory("C:\\OLD.SUS"));
    EXPECT_FALSE(files.isDirectory("C:\\NONE"));
    // An existing file keeps its spelling; a new one is created as spelled.
    EXPECT_EQ(files.resolveForCreate("OLD.SUS"), c.path() / "old.sus");
    EXPECT_EQ(files.resolveForCreate("data\\New.Sus"), c.path() / "Data" / "New.Sus");
    EXPECT_EQ(files.find("NEW.SUS"), std::nullopt);
    EXPECT_EQ(files.find("old.SUS"), c.path() / "old.sus");
}

TEST_P(DosNamesTest, MissingFilesAndFolders) {
    c.write("DATA/A.SUS", "");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("NONE.SUS"); }), "File not found");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("NODIR\\A.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("DATA\\A.SUS\\B"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveForCreate("NODIR\\A.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveForCreate("DATA"); }), "Path/File access error");
}

TEST_P(DosNamesTest, DrivesExistOnlyWhenConfigured) {
    d.write("b.sus", "");
    EXPECT_TRUE(files.hasDrive('C'));
    EXPECT_TRUE(files.hasDrive('c'));
    EXPECT_FALSE(files.hasDrive('D'));
    EXPECT_TRUE(withD.hasDrive('D'));
    EXPECT_EQ(withD.resolveExisting("D:\\B.SUS"), d.path() / "b.sus");
    EXPECT_EQ(withD.resolveExisting("d:b.sus"), d.path() / "b.sus");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("D:\\B.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveForCreate("X:\\NEW.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.list("X:\\"); }), "Path not found");
    DosFileSystem gone{{{'C', c.path()}, {'E', c.path() / "missing"}}, GetParam()};
    EXPECT_FALSE(gone.hasDrive('E'));
    EXPECT_EQ(failureOf([&] { gone.resolveForCreate("E:\\A.SUS"); }), "Path not found");
}

// What the old runtime's short name cannot tell, the detail says: the
// blank or character of a name, the folder or drive that is not there.
TEST_P(DosNamesTest, RefusalsSayWhy) {
    c.write("DATA/A.SUS", "");
    DosFileSystem gone{{{'C', c.path()}, {'E', c.path() / "missing"}}, GetParam()};
    const struct {
        const char* name;
        std::string refusal;
    } cases[] = {
        {"ROCK 1.SUS", "Bad file name\nROCK 1.SUS: a blank in the name"},
        {"C:\\DATA\\BAD*NAME.SUS", "Bad file name\nC:\\DATA\\BAD*NAME.SUS: the character \"*\" in the name"},
        {"A.B.SUS", "Bad file name\nA.B.SUS: more than one dot in the name"},
        {".SUS", "Bad file name\n.SUS: no name before the dot"},
        {"Q:\\ROCK1.SUS", "Path not found\ndrive Q: is not mapped (TEVRAK_DRIVE_Q, or DRIVE_Q= in tevrak.ini)"},
        {"C:\\NOWHERE\\ROCK1.SUS", "Path not found\nthe folder C:\\NOWHERE does not exist"},
        {"data\\sub\\ROCK1.SUS", "Path not found\nthe folder C:\\DATA\\SUB does not exist"},
        {"DATA\\A.SUS\\ROCK1.SUS", "Path not found\nthe folder C:\\DATA\\A.SUS does not exist"},
        {"E:\\ROCK1.SUS",
         "Path not found\ndrive E: is the folder " + (c.path() / "missing").string() + ", which does not exist"},
    };
    for (const auto& k : cases) {
        try {
            RandomFile f;
            f.open(gone, k.name, 66);
            ADD_FAILURE() << k.name << " opened";
        } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()) + "\n" + f.detail(), k.refusal);
        }
    }
}

// A write-protected file or folder is named with the reason (root would
// write either, so the opens run as nobody); reading the file is no fault.
TEST_F(DosFilesTest, AWriteProtectedFileIsNamed) {
    fs::permissions(c.path(), fs::perms::all);
    c.write("RO.SUS", "x");
    fs::permissions(c.path() / "RO.SUS", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(c.path() / "Shut");
    fs::permissions(c.path() / "Shut", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::pair<const char*, std::string> cases[] = {
        {"C:\\RO.SUS", "Permission denied\nC:\\RO.SUS is write-protected (read-only)"},
        {"shut\\new.sus", "Permission denied\nSHUT\\NEW.SUS cannot be made: its folder is write-protected"},
    };
    for (const auto& [name, want] : cases) {
        std::string why;
        auto status = testing::runAsNobody(
            [&] {
                try {
                    RandomFile f;
                    f.open(files, name, 66);
                } catch (const Failure& f) {
                    return std::string(f.what()) + "\n" + f.detail() == want ? 0 : 1;
                }
                return 2;
            },
            &why);
        if (!status) GTEST_SKIP() << why;
        EXPECT_EQ(*status, 0) << name << ": 1 another failure than " << want << ", 2 no failure";
    }
    std::string why;
    auto status = testing::runAsNobody(
        [&] {
            RandomFile f;
            f.open(files, "RO.SUS", 66, RandomFile::Access::readOnly);
            return f.readRecord(1).substr(0, 1) == "x" ? 0 : 1;
        },
        &why);
    fs::permissions(c.path() / "Shut", fs::perms::all);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0);
}

TEST_P(DosNamesTest, LongNamesAreCutTo8Dot3) {
    EXPECT_EQ(files.resolveForCreate("LONGFILENAME.SUSX"), c.path() / "LONGFILE.SUS");
    EXPECT_EQ(files.resolveForCreate("longfilename"), c.path() / "longfile");
    RandomFile f;
    f.open(files, "LONGFILENAME.SUSX", 10);
    f.writeRecord(1, "data");
    f.close();
    EXPECT_TRUE(fs::exists(c.path() / "LONGFILE.SUS"));
    EXPECT_EQ(files.resolveExisting("longfile.sus"), c.path() / "LONGFILE.SUS");
    EXPECT_EQ(files.resolveExisting("LONGFILENAME.SUSX"), c.path() / "LONGFILE.SUS");
    // Trailing blanks were padding of the old directory entries.
    EXPECT_EQ(files.resolveExisting("LONGFILE   .SUS"), c.path() / "LONGFILE.SUS");
}

TEST_P(DosNamesTest, RefusedNamesAreBadFileNames) {
    for (const char* name : {"MY FILE.SUS", " LEAD.SUS", "A*.SUS", "A?.SUS", "A+B.SUS", "A.B.C", "A\"B.SUS",
                             "A<B", "A>B", "A|B", "A;B", "A,B", "A=B", "A[B].SUS", ".SUS", "", "C:", "DATA\\",
                             "1:\\A.SUS"}) {
        EXPECT_EQ(failureOf([&] { files.resolveForCreate(name); }), "Bad file name") << '"' << name << '"';
    }
    EXPECT_EQ(failureOf([&] { files.resolveExisting("A*.SUS"); }), "Bad file name");
    EXPECT_EQ(failureOf([&] { files.find("A?.SUS"); }), "Bad file name");
    // Characters the old file system allowed.
    for (const char* name : {"A-B_C.$$$", "(1)!#%&.~@^", "NAME."})
        EXPECT_NO_THROW(files.resolveForCreate(name)) << name;
}

// The PC's device names, with or without an extension, name no file: DOS
// opened the device, and Windows would make a file no other program opens.
TEST_P(DosNamesTest, DeviceNamesAreBadFileNames) {
    fs::create_directory(c.path() / "data");
    for (const char* name : {"CON", "con.sus", "NUL.TXT", "AUX", "Prn.Su1", "COM1", "com9.sus", "LPT1.SU3", "lpt9",
                             "CON   .SUS", "C:\\DATA\\AUX.SUS", "COM1\\X.SUS", "NUL."}) {
        SCOPED_TRACE(name);
        try {
            RandomFile f;
            f.open(files, name, 66);
            ADD_FAILURE() << "opened";
        } catch (const Failure& f) {
            EXPECT_STREQ(f.what(), "Bad file name");
            EXPECT_EQ(f.detail(), std::string(name) + " names a device, not a file");
        }
        EXPECT_EQ(failureOf([&] { writeTextFile(files, name, {"x"}); }), "Bad file name");
        EXPECT_EQ(failureOf([&] { files.resolveExisting(name); }), "Bad file name");
    }
    EXPECT_TRUE(fs::is_empty(c.path() / "data"));
    // Longer or other names are files like any other.
    for (const char* name : {"COM10.SUS", "COM0.SUS", "LPT.SUS", "CONS.SUS", "NULL", "AUX1.SU1", "PRNT.TXT", "CON1"})
        EXPECT_NO_THROW(writeTextFile(files, name, {"x"})) << name;
    // Host files so named are no DOS files: the listing leaves them out.
    for (const char* host : {"con.sus", "AUX", "lpt1.txt"}) c.write(host, "");
    std::vector<std::string> listed;
    for (const auto& e : files.list("C:\\")) listed.push_back(e.name + "." + e.extension);
    EXPECT_EQ(listed, (std::vector<std::string>{"AUX1.SU1", "COM0.SUS", "COM10.SUS", "CON1.", "CONS.SUS", "DATA.",
                                                "LPT.SUS", "NULL.", "PRNT.TXT"}));
}

TEST_P(DosNamesTest, NamesNeverLeaveTheDrive) {
    c.write("etc/passwd", "inside");
    struct Case {
        const char* name;
        fs::path host;
    };
    EXPECT_EQ(files.resolveExisting("/etc/passwd"), c.path() / "etc" / "passwd");
    EXPECT_EQ(files.resolveExisting("ETC\\..\\ETC\\PASSWD"), c.path() / "etc" / "passwd");
    // Above the root there is nothing, as the old system said.
    for (const char* name : {"C:\\..\\..\\etc\\passwd", "..\\..\\..\\ETC\\PASSWD", "C:\\ETC\\..\\..\\ETC\\PASSWD",
                             "..\\ESC.SUS", "C:\\..\\"}) {
        EXPECT_EQ(failureOf([&] { files.resolveExisting(name); }), "Path not found") << name;
        EXPECT_EQ(failureOf([&] { files.resolveForCreate(name); }), name[std::string_view(name).size() - 1] == '\\'
                                                                        ? "Bad file name"
                                                                        : "Path not found")
            << name;
    }
}

TEST_P(DosNamesTest, ListingShows8Dot3EntriesSorted) {
    for (const char* name : {"b.sus", "A.SUS", "a", "longfilename.txt", "x.y.z", "has space.s", ".hidden",
                             "name.long", "Zed.Txt"})
        c.write(name, "");
    fs::create_directory(c.path() / "Sub");
    fs::create_directory(c.path() / "very long folder");
    c.write("Sub/inner.sus", "");

    struct Want {
        const char* name;
        const char* extension;
        bool directory;
    };
    const Want want[] = {{"A", "", false}, {"A", "SUS", false}, {"B", "SUS", false},
                         {"SUB", "", true}, {"ZED", "TXT", false}};
    auto entries = files.list("C:\\");
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, want[i].name) << i;
        EXPECT_EQ(entries[i].extension, want[i].extension) << i;
        EXPECT_EQ(entries[i].directory, want[i].directory) << i;
        EXPECT_TRUE(fs::exists(entries[i].host)) << i;
    }
    EXPECT_EQ(files.list("").size(), std::size(want));
    auto inner = files.list("C:\\SUB");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].name, "INNER");
    EXPECT_EQ(failureOf([&] { files.list("C:\\NOWHERE"); }), "File not found");
}

// A folder the user may not read is named, not taken for a missing one.
// Root reads any folder, so the listing runs as nobody.
TEST_F(DosFilesTest, AFolderThatMayNotBeReadIsNamed) {
    fs::permissions(c.path(), fs::perms::all);
    struct Case {
        const char* name;
        fs::perms mode;
    };
    const Case cases[] = {
        {"noRights", fs::perms::none},
        {"searchOnly", fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec},
        {"writeAndSearch", fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_write |
                               fs::perms::others_exec},
    };
    for (const auto& c : cases) {
        const fs::path locked = this->c.path() / "Locked";
        fs::create_directory(locked);
        this->c.write("Locked/A.SUS", "");
        fs::permissions(locked, c.mode);
        const std::string want = "Permission denied\nC:\\LOCKED\\ (" + locked.string() + "): Access denied";
        std::string why;
        auto status = testing::runAsNobody(
            [&] {
                try {
                    files.list("C:\\LOCKED\\");
                } catch (const Failure& f) {
                    return std::string(f.what()) + "\n" + f.detail() == want ? 0 : 1;
                }
                return 2;
            },
            &why);
        fs::permissions(locked, fs::perms::all);
        fs::remove_all(locked);
        if (!status) GTEST_SKIP() << why;
        EXPECT_EQ(*status, 0) << c.name << ": 1 another failure than " << want << ", 2 no failure";
    }
    // A folder that is not there is still only missing.
    try {
        files.list("C:\\NOWHERE\\");
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "File not found");
        EXPECT_EQ(f.detail(), "");
    }
}

TEST(DosNameOf, Accepts8Dot3HostNamesOnly) {
    struct Case {
        const char* host;
        const char* key;  // nullptr: no DOS name
    };
    const Case cases[] = {{"old.sus", "OLD.SUS"}, {"ABCDEFGH.IJK", "ABCDEFGH.IJK"}, {"a", "A"},
                          {"abcdefghi", nullptr}, {"a.abcd", nullptr},          {"a.b.c", nullptr},
                          {"name.", nullptr},     {"has space", nullptr},       {".x", nullptr},
                          {"a+b", nullptr},       {"", nullptr}};
    for (const auto& k : cases) {
        std::string key;
        EXPECT_EQ(DosFileSystem::dosNameOf(k.host, &key), k.key != nullptr) << k.host;
        if (k.key) {
            EXPECT_EQ(key, k.key);
        }
    }
}

TEST_P(DosNamesTest, RemoveDeletesAnExistingFile) {
    c.write("lisdir.lis", "x");
    files.remove("LISDIR.LIS");
    EXPECT_FALSE(fs::exists(c.path() / "lisdir.lis"));
    EXPECT_EQ(failureOf([&] { files.remove("LISDIR.LIS"); }), "File not found");
}

TEST_F(DosFilesTest, RandomFileRecords) {
    RandomFile f;
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(failureOf([&] { f.readRecord(1); }), "Bad file number");
    f.open(files, "c:\\Test.Sus", 8);
    EXPECT_TRUE(f.isOpen());
    EXPECT_EQ(f.name(), "c:\\Test.Sus");
    EXPECT_EQ(f.recordLength(), 8);
    EXPECT_EQ(f.lengthBytes(), 0);
    EXPECT_TRUE(fs::exists(c.path() / "Test.Sus"));
    EXPECT_EQ(f.readRecord(1), std::string(8, ' '));  // past the end: blanks

    f.writeRecord(1, "HEAD");
    EXPECT_EQ(f.lengthBytes(), 8);
    EXPECT_EQ(f.readRecord(1), "HEAD    ");
    f.writeRecord(4, "0123456789");  // beyond the end: cut to the record, file lengthened
    EXPECT_EQ(f.lengthBytes(), 32);
    EXPECT_EQ(f.readRecord(4), "01234567");
    EXPECT_EQ(f.readRecord(2), std::string(8, ' '));  // skipped records are blanks
    EXPECT_EQ(f.readRecord(3), std::string(8, ' '));
    f.writeRecord(2, "TWO");
    EXPECT_EQ(f.lengthBytes(), 32);
    EXPECT_EQ(c.read("Test.Sus"), "HEAD    TWO             01234567");
    EXPECT_EQ(failureOf([&] { f.readRecord(0); }), "Bad record number");
    EXPECT_EQ(failureOf([&] { f.writeRecord(-1, "x"); }), "Bad record number");
    f.close();
    EXPECT_FALSE(f.isOpen());

    // Reopened under another spelling: the same file, kept as it was.
    RandomFile again;
    again.open(files, "TEST.SUS", 8);
    EXPECT_EQ(again.lengthBytes(), 32);
    EXPECT_EQ(again.readRecord(2), "TWO     ");
    RandomFile moved = std::move(again);
    EXPECT_FALSE(again.isOpen());
    EXPECT_EQ(moved.readRecord(1), "HEAD    ");
}

TEST_P(DosNamesTest, RandomFileReadsAPartialLastRecord) {
    c.write("part.dat", "ABCDEFGHIJ");
    RandomFile f;
    f.open(files, "PART.DAT", 6);
    EXPECT_EQ(f.readRecord(1), "ABCDEF");
    EXPECT_EQ(f.readRecord(2), "GHIJ  ");
    EXPECT_EQ(f.readRecord(3), "      ");
    fs::create_directory(c.path() / "dir.dat");
    EXPECT_EQ(failureOf([&] { f.open(files, "DIR.DAT", 6); }), "Path/File access error");
}

TEST_F(DosFilesTest, TextReaderItemsAndLines) {
    c.write("mixed.txt", "a,b,c\r\nline two\n   7,  8\r\nlast");
    TextReader in;
    in.open(files, "MIXED.TXT");
    EXPECT_TRUE(in.isOpen());
    EXPECT_EQ(in.readItem(), "a");
    EXPECT_EQ(in.readItem(), "b");
    EXPECT_EQ(in.readItem(), "c");
    EXPECT_EQ(in.readLine(), "line two");
    EXPECT_EQ(in.readItem(), "7");
    EXPECT_EQ(in.readItem(), "8");
    EXPECT_FALSE(in.atEnd());
    EXPECT_EQ(in.readItem(), "last");
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(failureOf([&] { in.readItem(); }), "Input past end of file");
    EXPECT_EQ(failureOf([&] { in.readLine(); }), "Input past end of file");
    in.close();
    EXPECT_EQ(failureOf([&] { in.readLine(); }), "Bad file number");

    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"x\r\ny\nz\r\n", {"x", "y", "z"}},
        {"one", {"one"}},
        {"\r\n\nend", {"", "", "end"}},
        {"a,b\rc", {"a,b", "c"}},
    };
    for (const auto& k : cases) {
        c.write("lines.txt", k.bytes);
        TextReader r;
        r.open(files, "lines.txt");
        std::vector<std::string> got;
        while (!r.atEnd()) got.push_back(r.readLine());
        EXPECT_EQ(got, k.lines) << k.bytes;
    }
    EXPECT_EQ(failureOf([&] { in.open(files, "NONE.TXT"); }), "File not found");
}

TEST_P(DosNamesTest, WriteTextFileReplacesTheWholeFile) {
    c.write("opt.sav", "a much longer old content\r\n");
    writeTextFile(files, "OPT.SAV", {"Y", "10", ""});
    EXPECT_EQ(c.read("opt.sav"), "Y\r\n10\r\n\r\n");
    EXPECT_FALSE(fs::exists(c.path() / "OPT.SAV") && !fs::equivalent(c.path() / "OPT.SAV", c.path() / "opt.sav"));
    writeTextFile(files, "New.Sav", {});
    EXPECT_EQ(c.read("New.Sav"), "");
    EXPECT_TRUE(fs::exists(c.path() / "New.Sav"));

    TextReader r;
    r.open(files, "opt.sav");
    EXPECT_EQ(r.readItem(), "Y");
    EXPECT_EQ(r.readItem(), "10");
}

// The rights of the file replaced stay, also when the name is a link to
// it; a new file gets what the umask allows.
TEST_P(DosNamesTest, AReplacedFileKeepsItsRights) {
    const mode_t oldMask = ::umask(022);
    c.write("data/tivan.sav", "old\r\n");
    fs::permissions(c.path() / "data/tivan.sav", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("data/tivan.sav", c.path() / "linked.sav");
    c.write("plain.sav", "old\r\n");
    fs::permissions(c.path() / "plain.sav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeTextFile(files, "LINKED.SAV", {"Y"});
    writeTextFile(files, "PLAIN.SAV", {"Y"});
    writeTextFile(files, "NEW.SAV", {"Y"});
    ::umask(oldMask);
    auto rights = [&](const char* name) { return fs::status(c.path() / name).permissions() & fs::perms::all; };
    EXPECT_EQ(rights("linked.sav"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(rights("plain.sav"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(rights("NEW.SAV"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
    EXPECT_EQ(c.read("linked.sav"), "Y\r\n");
}

// ---- symbolic links ----

// A drive C: with links of every kind, and a folder outside it that no
// operation may read, list or create anything in. Each resolver meets the
// same links and must give the same answers, also on a busy machine: every
// link test runs while four threads rename files elsewhere.
class LinksTest : public DosNamesTest {
protected:
    TempFolder outside;
    std::optional<RenameStorm> storm;

    void SetUp() override {
        DosNamesTest::SetUp();
        if (IsSkipped()) return;
        c.write("data/real.sus", "inside");
        outside.write("x", "outside");
        fs::create_directory(c.path() / "deep");
        fs::create_symlink("data/real.sus", c.path() / "in.sus");
        fs::create_symlink("in.sus", c.path() / "chain.sus");
        fs::create_symlink("./deep/../data//real.sus", c.path() / "dotted.sus");
        fs::create_symlink("../data/real.sus", c.path() / "deep" / "up.sus");
        fs::create_symlink("../data", c.path() / "deep" / "back");
        fs::create_symlink("data", c.path() / "sub");
        fs::create_symlink("data/", c.path() / "slash");
        fs::create_symlink("data/new.sus", c.path() / "newin.sus");
        fs::create_symlink("data/real.sus/", c.path() / "notdir.sus");
        fs::create_symlink(outside.path() / "x", c.path() / "evil.sus");
        fs::create_symlink(outside.path() / "new", c.path() / "dangle.sus");
        fs::create_symlink("../../..", c.path() / "deep" / "esc");
        fs::create_symlink("../deep/../../x", c.path() / "deep" / "climb.sus");
        fs::create_symlink("/", c.path() / "root");
        fs::create_symlink("..", c.path() / "up");
        fs::create_symlink("loop.sus", c.path() / "loop.sus");
        ::mkfifo((c.path() / "pipe.sus").c_str(), 0666);
        // Absolute links: inside by the drive's own path or another
        // spelling of it, and one that climbs out from inside.
        fs::create_symlink(c.path() / "data" / "real.sus", c.path() / "abs.sus");
        fs::create_symlink(c.path() / "data", c.path() / "absdir");
        fs::create_symlink(c.path(), outside.path() / "to-c");
        fs::create_symlink(outside.path() / "to-c" / "data" / "real.sus", c.path() / "alias.sus");
        fs::create_symlink(c.path() / "deep" / ".." / ".." / outside.path().filename() / "x", c.path() / "absout.sus");
        storm.emplace();
    }

    bool outsideUntouched() const {
        return outside.read("x") == "outside" && !fs::exists(fs::symlink_status(outside.path() / "new"));
    }

    // A chain of `n` links, the first named `name`, the last leading to DATA\REAL.SUS.
    void chain(const std::string& name, int n) {
        fs::create_directories(c.path() / "links");
        std::string next = "../data/real.sus";
        for (int k = n - 1; k >= 1; --k) {
            std::string link = name + "-" + std::to_string(k);
            fs::create_symlink(next, c.path() / "links" / link);
            next = link;
        }
        fs::create_symlink("links/" + next, c.path() / name);
    }
};

INSTANTIATE_TEST_SUITE_P(Resolvers, LinksTest, ::testing::Values(Resolver::openat2, Resolver::walk), resolverName);

TEST_P(LinksTest, LinksInsideTheDriveAreFollowed) {
    for (const char* name : {"IN.SUS", "CHAIN.SUS", "DOTTED.SUS", "DEEP\\UP.SUS", "SUB\\REAL.SUS", "SLASH\\REAL.SUS",
                             "DEEP\\BACK\\REAL.SUS", "ABS.SUS", "ALIAS.SUS", "ABSDIR\\REAL.SUS"}) {
        TextReader in;
        in.open(files, name);
        EXPECT_EQ(in.readLine(), "inside") << name;
    }
    for (const char* name : {"C:\\SUB", "C:\\SLASH", "C:\\DEEP\\BACK", "C:\\ABSDIR"}) {
        EXPECT_TRUE(files.isDirectory(name)) << name;
        ASSERT_EQ(files.list(name).size(), 1u) << name;
    }
    RandomFile f;
    f.open(files, "IN.SUS", 6);
    EXPECT_EQ(f.readRecord(1), "inside");
    // A new file through a link that leads to a free name inside, or through a linked folder.
    f.open(files, "NEWIN.SUS", 6);
    f.writeRecord(1, "made");
    f.open(files, "SLASH\\MADE.SUS", 6);
    f.close();
    EXPECT_EQ(c.read("data/new.sus"), "made  ");
    EXPECT_TRUE(fs::is_regular_file(c.path() / "data" / "MADE.SUS"));
}

TEST_P(LinksTest, LinksLeadingOutAreAbsentFromListings) {
    std::vector<std::string> names;
    for (const auto& e : files.list("C:\\")) names.push_back(e.name + "." + e.extension + (e.directory ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"ABS.SUS", "ABSDIR./", "ALIAS.SUS", "CHAIN.SUS", "DATA./", "DEEP./",
                                               "DOTTED.SUS", "IN.SUS", "SLASH./", "SUB./"}));
    const auto in = files.list("C:\\")[7];
    EXPECT_EQ(in.size, 6u) << "a link shows the size of what it leads to";
    std::vector<std::string> deep;
    for (const auto& e : files.list("C:\\DEEP")) deep.push_back(e.name);
    EXPECT_EQ(deep, (std::vector<std::string>{"BACK", "UP"}));
}

TEST_P(LinksTest, NamesThroughLinksLeadingOutAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const char*)> use;
        const char* failure;
    };
    auto openRandom = [&](const char* n) {
        RandomFile f;
        f.open(files, n, 66);
        f.writeRecord(1, "header");
    };
    auto readText = [&](const char* n) {
        TextReader in;
        in.open(files, n);
        in.readLine();
    };
    auto replace = [&](const char* n) { writeTextFile(files, n, {"L", "4"}); };
    auto list = [&](const char* n) { files.list(n); };
    auto remove = [&](const char* n) { files.remove(n); };
    const Case cases[] = {
        {"EVIL.SUS", openRandom, "Bad file name"},
        {"EVIL.SUS", readText, "File not found"},
        {"EVIL.SUS", replace, "Bad file name"},
        {"EVIL.SUS", remove, "File not found"},
        {"DANGLE.SUS", openRandom, "Bad file name"},
        {"DANGLE.SUS", replace, "Bad file name"},
        {"DEEP\\CLIMB.SUS", openRandom, "Bad file name"},
        {"DEEP\\CLIMB.SUS", readText, "File not found"},
        {"ROOT\\ETC\\PASSWD", readText, "Path not found"},
        {"ROOT\\TMP\\NEW.SUS", openRandom, "Path not found"},
        {"DEEP\\ESC\\X.SUS", openRandom, "Path not found"},
        {"UP\\X.SUS", openRandom, "Path not found"},
        {"ROOT\\", list, "File not found"},
        {"UP", list, "File not found"},
        {"LOOP.SUS", openRandom, "Bad file name"},
        {"LOOP.SUS", readText, "File not found"},
        {"NOTDIR.SUS", readText, "File not found"},
        {"NOTDIR.SUS", openRandom, "Path/File access error"},
        {"PIPE.SUS", readText, "Path/File access error"},
        {"PIPE.SUS", openRandom, "Path/File access error"},
        {"ABSOUT.SUS", readText, "File not found"},
        {"ABSOUT.SUS", openRandom, "Bad file name"},
        {"ABSOUT.SUS", replace, "Bad file name"},
        {"LOOP.SUS", replace, "Bad file name"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(failureOf([&] { k.use(k.name); }), k.failure) << k.name;
        EXPECT_TRUE(outsideUntouched()) << k.name;
    }
    EXPECT_EQ(files.find("EVIL.SUS"), std::nullopt);
    EXPECT_FALSE(files.isDirectory("ROOT"));
    EXPECT_TRUE(fs::is_symlink(c.path() / "evil.sus")) << "the link itself is left alone";
}

// A whole file written through a link inside the drive (tivan.sav kept
// elsewhere) replaces the file it leads to, and the link stays; a link to
// a folder is refused as the folder itself is.
TEST_P(LinksTest, AReplacedLinkInsideIsWrittenThrough) {
    struct Case {
        const char* name;
        const char* written;  // the host file that gets the lines, nullptr: refused
    };
    const Case cases[] = {
        {"IN.SUS", "data/real.sus"},     {"CHAIN.SUS", "data/real.sus"}, {"DEEP\\UP.SUS", "data/real.sus"},
        {"ABS.SUS", "data/real.sus"},    {"ALIAS.SUS", "data/real.sus"}, {"SUB\\REAL.SUS", "data/real.sus"},
        {"NEWIN.SUS", "data/new.sus"},   {"SUB", nullptr},               {"SLASH", nullptr},
        {"ABSDIR", nullptr},             {"NOTDIR.SUS", nullptr},
    };
    for (const auto& k : cases) {
        const std::string line = std::string("written as ") + k.name;
        const std::string answer = failureOf([&] { writeTextFile(files, k.name, {line}); });
        if (k.written) {
            EXPECT_EQ(answer, "no failure") << k.name;
            EXPECT_EQ(c.read(k.written), line + "\r\n") << k.name;
        } else {
            EXPECT_EQ(answer, "Path/File access error") << k.name;
        }
    }
    for (const char* link : {"in.sus", "chain.sus", "deep/up.sus", "abs.sus", "alias.sus", "sub", "newin.sus", "slash",
                             "absdir", "notdir.sus"})
        EXPECT_TRUE(fs::is_symlink(c.path() / link)) << link << " is still a link";
    EXPECT_TRUE(fs::is_directory(c.path() / "data"));
    std::vector<std::string> data;
    for (const auto& e : fs::directory_iterator(c.path() / "data")) data.push_back(e.path().filename().string());
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"new.sus", "real.sus"})) << "no temporary file stays";
    EXPECT_TRUE(outsideUntouched());
}

// The kernel's limit: 40 links in one resolution, the 41st is a loop.
TEST_P(LinksTest, ALongChainOfLinksEndsAsALoop) {
    chain("ch40.sus", 40);
    chain("ch41.sus", 41);
    TextReader in;
    in.open(files, "CH40.SUS");
    EXPECT_EQ(in.readLine(), "inside");
    EXPECT_EQ(failureOf([&] { in.open(files, "CH41.SUS"); }), "File not found");
    EXPECT_EQ(failureOf([&] { RandomFile f; f.open(files, "CH41.SUS", 66); }), "Bad file name");
}

// Under renames elsewhere openat2 may answer EAGAIN for a path through
// "..": each answer, taken many times, is the one the walk gives.
TEST_P(LinksTest, RenamesElsewhereChangeNoAnswer) {
    const DosFileSystem walk{{{'C', c.path()}}, Resolver::walk};
    auto answer = [](const DosFileSystem& fs, int op, const char* name) {
        try {
            switch (op) {
                case 0: {
                    TextReader in;
                    in.open(fs, name);
                    return in.readLine();
                }
                case 1: {
                    RandomFile f;
                    f.open(fs, name, 6);
                    return f.readRecord(1);
                }
                case 2: return fs.resolveExisting(name).string();
                case 3: return std::to_string(fs.list(name).size());
                default: return std::string(fs.isDirectory(name) ? "folder" : "no folder");
            }
        } catch (const Failure& f) {
            return std::string(f.what());
        }
    };
    const char* names[] = {"IN.SUS",        "CHAIN.SUS",      "DOTTED.SUS",      "DEEP\\UP.SUS",
                           "SUB\\REAL.SUS", "DEEP\\BACK\\REAL.SUS", "DEEP\\BACK", "EVIL.SUS",
                           "DEEP\\CLIMB.SUS", "DEEP\\ESC\\X.SUS", "UP\\X.SUS",    "ROOT\\ETC\\PASSWD",
                           "LOOP.SUS",      "NOTDIR.SUS",     "C:\\"};
    int differing = 0;
    for (int round = 0; round < 50; ++round) {
        for (const char* name : names) {
            for (int op = 0; op < 5; ++op) {
                const std::string want = answer(walk, op, name), got = answer(files, op, name);
                if (got != want && ++differing <= 5) ADD_FAILURE() << name << " op " << op << ": " << got << ", not " << want;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(outsideUntouched());
}

// A busy machine renames files all the time; a rename anywhere while a ".."
// of a link is resolved makes the kernel's openat2 ask to be called again.
TEST_P(LinksTest, NamesThroughLinksHoldWhileOthersRename) {
    TempFolder elsewhere;
    elsewhere.write("a", "");
    std::atomic<bool> stop{false};
    std::thread renamer([&] {
        const fs::path a = elsewhere.path() / "a", b = elsewhere.path() / "b";
        while (!stop) {
            ::rename(a.c_str(), b.c_str());
            ::rename(b.c_str(), a.c_str());
        }
    });
    int wrong = 0;
    for (int i = 0; i < 2000; ++i) {
        for (const char* name : {"DOTTED.SUS", "DEEP\\UP.SUS", "DEEP\\BACK\\REAL.SUS"}) {
            try {
                TextReader in;
                in.open(files, name);
                if (in.readLine() != "inside") ++wrong;
            } catch (const Failure&) {
                ++wrong;
            }
        }
        if (failureOf([&] { RandomFile f; f.open(files, "DEEP\\CLIMB.SUS", 66); }) != "Bad file name") ++wrong;
    }
    stop = true;
    renamer.join();
    EXPECT_EQ(wrong, 0);
}

// ---- writes that fail part way ----

// Runs `body` in a child process; its exit status (or 128 + signal).
int inChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
        // The child must never go on into the rest of the tests.
        try {
            _exit(body());
        } catch (...) {
            _exit(99);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// ---- where openat2 is refused ----

// Under a seccomp filter that answers openat2 with EPERM (systemd-nspawn,
// older container runtimes) or ENOSYS, the probe takes the walk, and names
// are found, made and refused as without the filter.
TEST(RefusedOpenat2, TheProbeTakesTheWalkAndFilesWorkAsBefore) {
    for (int err : {EPERM, ENOSYS}) {
        TempFolder c;
        c.write("data/real.sus", "inside");
        fs::create_symlink("data", c.path() / "sub");
        fs::create_symlink("/", c.path() / "root");
        int status = inChild([&] {
            if (!tevrak::testing::refuseOpenat2(err)) return 2;
            if (probeResolver() != Resolver::walk) return 3;
            DosFileSystem refused{{{'C', c.path()}}, Resolver::openat2};
            if (failureOf([&] { refused.resolveExisting("SUB\\REAL.SUS"); }) != "Path not found") return 4;
            DosFileSystem files{{{'C', c.path()}}, probeResolver()};
            RandomFile f;
            f.open(files, "sub\\Rock1.sus", 6);
            f.writeRecord(1, "header");
            f.close();
            writeTextFile(files, "C:\\SUB\\NOTE.TXT", {"x"});
            TextReader in;
            in.open(files, "SUB\\REAL.SUS");
            if (in.readLine() != "inside") return 5;
            if (files.list("C:\\SUB").size() != 3) return 6;
            if (failureOf([&] { in.open(files, "ROOT\\ETC\\PASSWD"); }) != "Path not found") return 7;
            return 0;
        });
        EXPECT_EQ(status, 0) << "openat2 answered " << (err == EPERM ? "EPERM" : "ENOSYS")
                             << ": 2 no filter, 3 the probe kept openat2, 4 openat2 not refused, 5-7 a step failed";
        EXPECT_EQ(c.read("data/Rock1.sus"), "header");
        EXPECT_EQ(c.read("data/NOTE.TXT"), "x\r\n");
    }
}

// An openat2 that answers EAGAIN every time (a machine renaming without
// pause) is asked a few times, and the walk then resolves the call, under
// the same rules.
TEST(RefusedOpenat2, AnOpenat2ThatKeepsAnsweringEagainLeavesTheCallToTheWalk) {
    TempFolder c;
    c.write("data/real.sus", "inside");
    fs::create_directory(c.path() / "deep");
    fs::create_symlink("../data/real.sus", c.path() / "deep" / "up.sus");
    fs::create_symlink("../deep/../../x", c.path() / "deep" / "climb.sus");
    int status = inChild([&] {
        if (!tevrak::testing::refuseOpenat2(EAGAIN)) return 2;
        DosFileSystem files{{{'C', c.path()}}, Resolver::openat2};
        TextReader in;
        in.open(files, "DEEP\\UP.SUS");
        if (in.readLine() != "inside") return 3;
        writeTextFile(files, "DEEP\\NEW.TXT", {"x"});
        if (failureOf([&] { RandomFile f; f.open(files, "DEEP\\CLIMB.SUS", 66); }) != "Bad file name") return 4;
        return 0;
    });
    EXPECT_EQ(status, 0) << "2 no filter, 3 not read through the link, 4 a link leading out not refused";
    EXPECT_EQ(c.read("deep/NEW.TXT"), "x\r\n");
}

// A tmpfs of one page mounted over a folder; needs the right to mount.
class SmallTmpfs {
public:
    explicit SmallTmpfs(const fs::path& at) : at_(at) {
        mounted_ = ::mount("tevrak-test", at.c_str(), "tmpfs", 0, "size=4k") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

TEST(FailedWrites, AFailedRecordWriteLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        int recordLength;
        int recordsBefore;
        bool onTmpfs;  // else under a file-size limit just past the last whole record
    };
    const Case cases[] = {
        {"fileSizeLimit", 66, 4, false},
        {"fullTmpfs", 66, 4096 / 66, true},  // the next record crosses the page: 4 bytes fit
    };
    for (const auto& k : cases) {
        TempFolder folder;
        fs::create_directory(folder.path() / "drive");
        std::optional<SmallTmpfs> tmpfs;
        if (k.onTmpfs) {
            tmpfs.emplace(folder.path() / "drive");
            if (!tmpfs->mounted()) {
                std::cout << "[ SKIPPED  ] " << k.name << ": mounting a small tmpfs needs root here\n";
                continue;
            }
        }
        DosFileSystem files{{{'C', folder.path() / "drive"}}};
        std::string before;
        {
            RandomFile f;
            f.open(files, "FULL.SUS", k.recordLength);
            for (int r = 1; r <= k.recordsBefore; ++r) f.writeRecord(r, "R" + std::to_string(r));
        }
        {
            TextReader in;
            in.open(files, "FULL.SUS");
        }
        std::ifstream bin(folder.path() / "drive" / "FULL.SUS", std::ios::binary);
        before.assign(std::istreambuf_iterator<char>(bin), {});
        const std::int64_t size = k.recordLength * k.recordsBefore;
        ASSERT_EQ(before.size(), static_cast<std::size_t>(size));
        int status = inChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            if (!k.onTmpfs) {
                rlimit lim{static_cast<rlim_t>(size + 4), static_cast<rlim_t>(size + 4)};
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            RandomFile f;
            f.open(files, "FULL.SUS", k.recordLength);
            std::string report = failureOf([&] { f.writeRecord(k.recordsBefore + 1, std::string(66, 'N')); });
            if (report != "Disk full") return 2;
            return f.lengthBytes() == size ? 0 : 3;
        });
        EXPECT_EQ(status, 0) << k.name << ": 2 no Disk full, 3 length changed";
        std::ifstream again(folder.path() / "drive" / "FULL.SUS", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before) << k.name;
    }
}

TEST_F(DosFilesTest, ATextFileIsReplacedWholeOrNotAtAll) {
    const std::string old = "L\r\n4\r\n1\r\nB\r\nC\r\nN\r\nM\r\n3\r\n";
    c.write("tivan.sav", old);
    fs::permissions(c.path() / "tivan.sav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The new text does not fit under the limit: the write fails part way.
    int status = inChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{10, 10};
        setrlimit(RLIMIT_FSIZE, &lim);
        return failureOf([&] { writeTextFile(files, "TIVAN.SAV", {"M", "5", "2", "M", "V", "Y", "I", "1"}); }) ==
                       "Disk full"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(c.read("tivan.sav"), old);
    writeTextFile(files, "TIVAN.SAV", {"M", "5"});
    EXPECT_EQ(c.read("tivan.sav"), "M\r\n5\r\n");
    EXPECT_EQ(fs::status(c.path() / "tivan.sav").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the file keeps its rights";
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(c.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"tivan.sav"}) << "no temporary file stays";
}

TEST_F(DosFilesTest, OverlongItemsAndLinesAreCut) {
    const std::string huge(10 * 1024 * 1024, '\0');
    struct Case {
        std::string bytes;
        std::vector<std::string> items;
    };
    const std::string cut(maxTextLength, '\0');
    const Case cases[] = {
        {huge, {cut}},
        {huge + ",next\r\n", {cut, "next"}},
        {"Specimen  \r\n" + std::string(5000, 'x') + "\r\nS2\r\n", {"Specimen  ", std::string(maxTextLength, 'x'), "S2"}},
    };
    for (const auto& k : cases) {
        c.write("long.sus", k.bytes);
        TextReader in;
        in.open(files, "LONG.SUS");
        std::vector<std::string> got;
        while (!in.atEnd()) got.push_back(in.readItem());
        EXPECT_EQ(got, k.items);
    }
    c.write("line.txt", std::string(3000, 'y') + "\nz");
    TextReader in;
    in.open(files, "LINE.TXT");
    EXPECT_EQ(in.readLine(), std::string(maxTextLength, 'y'));
    EXPECT_EQ(in.readLine(), "z");
}

// ---- one measurement per data file ----

TEST_F(DosFilesTest, ADataFileLockIsExclusiveAndDiesWithItsHolder) {
    const std::string bytes = "Specimen  \r\n";
    c.write("rock1.sus", bytes);
    RandomFile mine, theirs;
    mine.open(files, "ROCK1.SUS", 66);
    theirs.open(files, "C:\\ROCK1.SUS", 66);
    FileLock held, refused;
    held.acquire(mine);
    mine.close();  // the lock outlives the data file's descriptor
    try {
        refused.acquire(theirs);
        ADD_FAILURE() << "a second lock was granted";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "File already open");
        EXPECT_EQ(f.detail(), "C:\\ROCK1.SUS is in use by another program");
    }
    EXPECT_FALSE(refused.held());
    held.release();
    EXPECT_NO_THROW(refused.acquire(theirs));
    refused.release();

    // A holder that is killed leaves no stale lock.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    if (pid == 0) {
        try {
            RandomFile f;
            f.open(files, "ROCK1.SUS", 66);
            FileLock lock;
            lock.acquire(f);
            (void)!write(ready[1], "1", 1);
            pause();
        } catch (...) {
        }
        _exit(0);
    }
    close(ready[1]);
    char c1;
    ASSERT_EQ(read(ready[0], &c1, 1), 1) << "the child took no lock";
    EXPECT_EQ(failureOf([&] { refused.acquire(theirs); }), "File already open");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_NO_THROW(refused.acquire(theirs));
    EXPECT_EQ(c.read("rock1.sus"), bytes) << "locks change no byte";
    close(ready[0]);
}

}  // namespace
}  // namespace tevrak
