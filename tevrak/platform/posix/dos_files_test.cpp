#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/posix/beneath.h"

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

#include "tevrak/platform/dos_files_test_util.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/posix/seccomp_test_util.h"
#include "tevrak/testing/test_devices.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace fs = std::filesystem;

namespace tevrak {

// The contract's fixtures, for what only this host has.
class PosixDosNamesTest : public DosNamesTest {};

// Test names and failures show the resolver by its name.
void PrintTo(Resolver resolver, std::ostream* out) { *out << (resolver == Resolver::openat2 ? "openat2" : "walk"); }

// The kernel's openat2 where this kernel lets it be used, and the walk.
std::vector<DriveResolution> driveResolutions() {
    const std::string refused =
        availableResolver() == Resolver::openat2 ? "" : "openat2 is refused here (a kernel without it, or a seccomp filter)";
    return {{"openat2", host::resolutionOf(Resolver::openat2), refused}, {"walk", host::resolutionOf(Resolver::walk), ""}};
}

namespace {

INSTANTIATE_TEST_SUITE_P(Resolutions, PosixDosNamesTest, ::testing::ValuesIn(driveResolutions()), resolutionName);

// Host files named as the PC's devices are no DOS files: the listing leaves them out.
TEST_P(PosixDosNamesTest, HostFilesNamedAsDevicesAreNotListed) {
    for (const char* host : {"con.sus", "AUX", "lpt1.txt", "CONS.SUS", "com10.sus"}) c.write(host, "");
    std::vector<std::string> listed;
    for (const auto& e : files.list("C:\\")) listed.push_back(e.name + "." + e.extension);
    EXPECT_EQ(listed, (std::vector<std::string>{"COM10.SUS", "CONS.SUS"}));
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

// The rights of the file replaced stay, also when the name is a link to
// it; a new file gets what the umask allows.
TEST_P(PosixDosNamesTest, AReplacedFileKeepsItsRights) {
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

INSTANTIATE_TEST_SUITE_P(Resolutions, LinksTest, ::testing::ValuesIn(driveResolutions()), resolutionName);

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
    const DosFileSystem walk{{{'C', c.path()}}, host::resolutionOf(Resolver::walk)};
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
            DosFileSystem refused{{{'C', c.path()}}, host::resolutionOf(Resolver::openat2)};
            if (failureOf([&] { refused.resolveExisting("SUB\\REAL.SUS"); }) != "Path not found") return 4;
            DosFileSystem files{{{'C', c.path()}}, host::resolutionOf(probeResolver())};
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
        DosFileSystem files{{{'C', c.path()}}, host::resolutionOf(Resolver::openat2)};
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

// ---- one measurement per data file ----

// ---- one measurement per data file ----

TEST_F(DosFilesTest, ADataFileLockDiesWithItsHolder) {
    const std::string bytes = "Specimen  \r\n";
    c.write("rock1.sus", bytes);
    RandomFile theirs;
    theirs.open(files, "C:\\ROCK1.SUS", 66);
    FileLock refused;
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
