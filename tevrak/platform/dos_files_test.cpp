// The drive's contract, the same on every host: names, listings, records,
// locks, whole-file replacement and text files.
#include "tevrak/platform/dos_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrak/platform/dos_files_test_util.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace fs = std::filesystem;

namespace tevrak {
namespace {

// Host files are written with c.write, or made through the classes themselves, and then reached by
// DOS name; the checks compare host paths, bytes on disk and the short text of the Failure thrown.
// Cases on DosNamesTest run once for each entry of driveResolutions(), those on DosFilesTest run
// once. The shared file system `files` knows drive C: but not D:, while `withD` knows D: as well.
// A parametrised case that builds its own DosFileSystem has to pass GetParam().resolution, or each
// round would repeat the host's own choice.
INSTANTIATE_TEST_SUITE_P(Resolutions, DosNamesTest, ::testing::ValuesIn(driveResolutions()), resolutionName);

// The answer carries the spelling found on the host, not the one asked for, which matters where
// the host tells letter cases apart.
TEST_P(DosNamesTest, NamesIgnoreLetterCase) {
    c.write("old.sus", "x");
    c.write("Data/Rock1.Sus", "y");
    for (const char* name : {"C:\\OLD.SUS", "OLD.SUS", "old.sus", "c:Old.Sus", "C:/old.SUS", ".\\OLD.SUS"})
        EXPECT_EQ(files.resolveExisting(name), c.path() / "old.sus") << name;
    // A ".." that stays inside the drive is folded away: DATA\..\DATA is DATA again.
    for (const char* name : {"C:\\DATA\\ROCK1.SUS", "data\\rock1.sus", "DATA/ROCK1.SUS", "C:\\DATA\\..\\DATA\\ROCK1.SUS"})
        EXPECT_EQ(files.resolveExisting(name), c.path() / "Data" / "Rock1.Sus") << name;
    // A trailing backslash is fine when an existing folder is named; resolveForCreate refuses it,
    // since no file name is left.
    EXPECT_EQ(files.resolveExisting("C:\\DATA\\"), c.path() / "Data");
    EXPECT_TRUE(files.isDirectory("C:\\DATA"));
    EXPECT_FALSE(files.isDirectory("C:\\OLD.SUS"));
    // A missing name is simply no directory here, not a failure.
    EXPECT_FALSE(files.isDirectory("C:\\NONE"));
    // An existing file keeps its spelling; a new one is created as spelled.
    EXPECT_EQ(files.resolveForCreate("OLD.SUS"), c.path() / "old.sus");
    // The folder part takes the host's spelling (data becomes Data) and only the new last part
    // keeps the caller's. Resolving creates nothing, so the find below still comes back empty.
    EXPECT_EQ(files.resolveForCreate("data\\New.Sus"), c.path() / "Data" / "New.Sus");
    EXPECT_EQ(files.find("NEW.SUS"), std::nullopt);
    EXPECT_EQ(files.find("old.SUS"), c.path() / "old.sus");
}

TEST_P(DosNamesTest, MissingFilesAndFolders) {
    c.write("DATA/A.SUS", "");
    // The last part missing is "File not found"; a folder on the way to it missing is "Path not
    // found". A plain file used as a folder, as in DATA\A.SUS\B, counts as the second.
    EXPECT_EQ(failureOf([&] { files.resolveExisting("NONE.SUS"); }), "File not found");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("NODIR\\A.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveExisting("DATA\\A.SUS\\B"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveForCreate("NODIR\\A.SUS"); }), "Path not found");
    // The name exists but is a folder, so it can be neither opened nor created as a file.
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
    // An unmapped drive is a missing path, not a bad name, whether the call looks up, creates or
    // lists.
    EXPECT_EQ(failureOf([&] { files.resolveExisting("D:\\B.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.resolveForCreate("X:\\NEW.SUS"); }), "Path not found");
    EXPECT_EQ(failureOf([&] { files.list("X:\\"); }), "Path not found");
    // E: is mapped, but its folder is not on the host. Such a drive counts as absent, so being in
    // the map is not enough for hasDrive.
    DosFileSystem gone{{{'C', c.path()}, {'E', c.path() / "missing"}}, GetParam().resolution};
    EXPECT_FALSE(gone.hasDrive('E'));
    EXPECT_EQ(failureOf([&] { gone.resolveForCreate("E:\\A.SUS"); }), "Path not found");
}

// What the old runtime's short name cannot tell, the detail says: the
// blank or character of a name, the folder or drive that is not there.
TEST_P(DosNamesTest, RefusalsSayWhy) {
    c.write("DATA/A.SUS", "");
    DosFileSystem gone{{{'C', c.path()}, {'E', c.path() / "missing"}}, GetParam().resolution};
    // `refusal` is the short text, a line break and the detail, so one comparison covers both. Bad
    // names are quoted as typed, while missing folders appear in upper case with their drive:
    // data\sub is reported as C:\DATA\SUB.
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

TEST_P(DosNamesTest, LongNamesAreCutTo8Dot3) {
    // Name and extension are cut separately: LONGFILENAME to its first 8 letters, SUSX to its
    // first 3, letter case kept. Two long names that share those letters therefore reach the same
    // file.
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

// Blanks are refused at the start of a name or inside it, though padding just before the dot is
// accepted. "C:" and "DATA\" fail because they leave no file name, and "1:" because a drive must
// be a letter.
TEST_P(DosNamesTest, RefusedNamesAreBadFileNames) {
    for (const char* name : {"MY FILE.SUS", " LEAD.SUS", "A*.SUS", "A?.SUS", "A+B.SUS", "A.B.C", "A\"B.SUS",
                             "A<B", "A>B", "A|B", "A;B", "A,B", "A=B", "A[B].SUS", ".SUS", "", "C:", "DATA\\",
                             "1:\\A.SUS"}) {
        EXPECT_EQ(failureOf([&] { files.resolveForCreate(name); }), "Bad file name") << '"' << name << '"';
    }
    // Wildcards are never expanded in a lookup. Even find, which returns nothing for a missing
    // file, throws for a malformed name.
    EXPECT_EQ(failureOf([&] { files.resolveExisting("A*.SUS"); }), "Bad file name");
    EXPECT_EQ(failureOf([&] { files.find("A?.SUS"); }), "Bad file name");
    // Characters the old file system allowed.
    for (const char* name : {"A-B_C.$$$", "(1)!#%&.~@^", "NAME."})
        EXPECT_NO_THROW(files.resolveForCreate(name)) << name;
}

// The PC's device names, with or without an extension, name no file: DOS
// opened the device, and Windows would make a file no other program opens.
TEST_P(DosNamesTest, DeviceNamesAreBadFileNames) {
    // The folder has to exist, so that C:\DATA\AUX.SUS is refused for its device name and not for
    // a missing path.
    fs::create_directory(c.path() / "data");
    // The padded "CON   .SUS" shows that blanks are dropped before the comparison. COM1\X.SUS
    // shows that folder parts are checked too, and before any lookup, since no folder COM1 exists
    // to be found or missed.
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
    std::vector<std::string> listed;
    // The dot is added even when the extension is empty, hence "CON1." and "DATA." in the expected
    // list. The order is plain character order: COM0 comes before COM10, and CON1 before CONS.
    for (const auto& e : files.list("C:\\")) listed.push_back(e.name + "." + e.extension);
    EXPECT_EQ(listed, (std::vector<std::string>{"AUX1.SU1", "COM0.SUS", "COM10.SUS", "CON1.", "CONS.SUS", "DATA.",
                                                "LPT.SUS", "NULL.", "PRNT.TXT"}));
}

TEST_P(DosNamesTest, NamesNeverLeaveTheDrive) {
    // The host usually has a real /etc/passwd; this one lies on the drive, so a leading slash must
    // mean the drive's root. It also gives the climbing names below something to find if ".." at
    // the root were merely ignored instead of refused.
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
        // For a name ending in a backslash, such as C:\..\, the missing file name is reported
        // rather than the climb above the root. Reading the last character needs a name that is
        // not empty.
        EXPECT_EQ(failureOf([&] { files.resolveForCreate(name); }), name[std::string_view(name).size() - 1] == '\\'
                                                                        ? "Bad file name"
                                                                        : "Path not found")
            << name;
    }
}

TEST_P(DosNamesTest, ListingShows8Dot3EntriesSorted) {
    // Left out of the listing are longfilename.txt (name over 8), name.long (extension over 3),
    // x.y.z (two dots), "has space.s" (a blank) and .hidden (nothing before the dot). They are
    // skipped, not shown under a shortened name.
    for (const char* name : {"b.sus", "A.SUS", "a", "longfilename.txt", "x.y.z", "has space.s", ".hidden",
                             "name.long", "Zed.Txt"})
        c.write(name, "");
    fs::create_directory(c.path() / "Sub");
    fs::create_directory(c.path() / "very long folder");
    // A file one level down must not turn up in the root's listing.
    c.write("Sub/inner.sus", "");

    struct Want {
        const char* name;
        const char* extension;
        bool directory;
    };
    const Want want[] = {{"A", "", false}, {"A", "SUS", false}, {"B", "SUS", false},
                         {"SUB", "", true}, {"ZED", "TXT", false}};
    auto entries = files.list("C:\\");
    // This has to stop the test on a mismatch, because the loop indexes `want` by the number of
    // entries.
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, want[i].name) << i;
        EXPECT_EQ(entries[i].extension, want[i].extension) << i;
        EXPECT_EQ(entries[i].directory, want[i].directory) << i;
        EXPECT_TRUE(fs::exists(entries[i].host)) << i;
    }
    // An empty name lists the current directory, the root of C:, although it is a bad name for a
    // file to create.
    EXPECT_EQ(files.list("").size(), std::size(want));
    auto inner = files.list("C:\\SUB");
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].name, "INNER");
    // A missing folder is "File not found" when listed, unlike a missing drive, which is "Path not
    // found".
    EXPECT_EQ(failureOf([&] { files.list("C:\\NOWHERE"); }), "File not found");
}

TEST(DosNameOf, Accepts8Dot3HostNamesOnly) {
    struct Case {
        const char* host;
        const char* key;  // nullptr: no DOS name
    };
    // Host names are judged more strictly than typed ones. "abcdefghi" has no DOS name, while a
    // typed name of that length would be cut, and "name." is refused although "NAME." may be
    // typed. Cutting host names would let two files share one key.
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
    // Removing a file that is already gone is a failure, not a silent success.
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
    // Record k starts at byte (k - 1) * 8, so record 4 covers bytes 24 to 31 and the file grows
    // from 8 to 32 bytes.
    f.writeRecord(4, "0123456789");  // beyond the end: cut to the record, file lengthened
    EXPECT_EQ(f.lengthBytes(), 32);
    EXPECT_EQ(f.readRecord(4), "01234567");
    EXPECT_EQ(f.readRecord(2), std::string(8, ' '));  // skipped records are blanks
    EXPECT_EQ(f.readRecord(3), std::string(8, ' '));
    f.writeRecord(2, "TWO");
    EXPECT_EQ(f.lengthBytes(), 32);
    // Reads the host file itself, to prove that the gap left at record 3 holds real blanks. A file
    // merely extended past its end would hold zero bytes there.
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
    // Reading the moved-from object is intended: the move must leave it closed, so that the handle
    // has a single owner.
    EXPECT_FALSE(again.isOpen());
    EXPECT_EQ(moved.readRecord(1), "HEAD    ");
}

TEST_P(DosNamesTest, RandomFileReadsAPartialLastRecord) {
    // Ten bytes in records of 6: record 1 is full, record 2 has 4 bytes and gets 2 blanks, and
    // record 3 would start at byte 12, past the end.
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
    // Reading "c" also consumed its CR LF; otherwise this would return an empty line.
    EXPECT_EQ(in.readLine(), "line two");
    EXPECT_EQ(in.readItem(), "7");
    EXPECT_EQ(in.readItem(), "8");
    EXPECT_FALSE(in.atEnd());
    EXPECT_EQ(in.readItem(), "last");
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(failureOf([&] { in.readItem(); }), "Input past end of file");
    EXPECT_EQ(failureOf([&] { in.readLine(); }), "Input past end of file");
    in.close();
    // Once closed, the reader reports the missing file rather than the end of input.
    EXPECT_EQ(failureOf([&] { in.readLine(); }), "Bad file number");

    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    // A line end at the very end adds no empty last line, but empty lines in between are kept. A
    // lone CR ends a line as well, and commas mean nothing to readLine.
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
    // The old text is longer than the new, so overwriting in place would leave a tail behind.
    c.write("opt.sav", "a much longer old content\r\n");
    writeTextFile(files, "OPT.SAV", {"Y", "10", ""});
    EXPECT_EQ(c.read("opt.sav"), "Y\r\n10\r\n\r\n");
    // Where the host ignores letter case, OPT.SAV exists as the same file as opt.sav, which is
    // allowed; a second, separate file is not.
    EXPECT_FALSE(fs::exists(c.path() / "OPT.SAV") && !fs::equivalent(c.path() / "OPT.SAV", c.path() / "opt.sav"));
    // No lines at all still make a file, an empty one.
    writeTextFile(files, "New.Sav", {});
    EXPECT_EQ(c.read("New.Sav"), "");
    EXPECT_TRUE(fs::exists(c.path() / "New.Sav"));

    TextReader r;
    r.open(files, "opt.sav");
    EXPECT_EQ(r.readItem(), "Y");
    EXPECT_EQ(r.readItem(), "10");
}

TEST_F(DosFilesTest, OverlongItemsAndLinesAreCut) {
    const std::string huge(10 * 1024 * 1024, '\0');
    struct Case {
        // A std::string, because a plain character pointer would end at the first zero byte of
        // `huge`.
        std::string bytes;
        std::vector<std::string> items;
    };
    const std::string cut(maxTextLength, '\0');
    const Case cases[] = {
        {huge, {cut}},
        {huge + ",next\r\n", {cut, "next"}},
        {"Specimen  \r\n" + std::string(5000, 'x') + "\r\nS2\r\n", {"Specimen  ", std::string(maxTextLength, 'x'), "S2"}},
    };
    // After the cut, the rest is skipped up to the next comma or line end. Of 5000 x's the item
    // keeps 1024, and the next read gives S2, not the remaining 3976.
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

TEST_F(DosFilesTest, ADataFileLockIsExclusiveAndOutlivesTheDataFile) {
    const std::string bytes = "Specimen  \r\n";
    c.write("rock1.sus", bytes);
    // Both files are open in one process, so the lock has to belong to the handle. A lock owned by
    // the process, like a POSIX fcntl record lock, would be granted twice here and lost when
    // `mine` is closed.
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
    // A refused acquire leaves the object holding nothing, so it can be tried again once the other
    // lock is released.
    EXPECT_FALSE(refused.held());
    held.release();
    EXPECT_NO_THROW(refused.acquire(theirs));
    refused.release();
}

}  // namespace
}  // namespace tevrak
