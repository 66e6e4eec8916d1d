// Where -o sends a result: files are replaced whole, devices, FIFOs and
// standard output are written into, and nobody who shares the folder can
// redirect the file while it is written.
#include "susdata/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "susdata/susdata_test_util.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace susdata {
namespace {

namespace fs = std::filesystem;
using testing::runSusdata;

// Everything written into the FIFO while `run` runs, read as it comes so
// that the writer never waits on a full pipe. A FIFO that is replaced by a
// file gives nothing, rather than a test that hangs.
std::string readFifoWhile(const std::string& fifo, const std::function<void()>& run) {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return "(cannot open " + fifo + ")";
    std::atomic<bool> done{false};
    std::thread writer([&] {
        run();
        done = true;
    });
    std::string got;
    char buf[1 << 16];
    for (;;) {
        const bool finished = done;
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 20);
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
        if (finished) break;  // the writer closed before: all is read
    }
    writer.join();
    ::close(fd);
    return got;
}

struct Umask {
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

class SusdataOutput : public testing::FilesInAFolder {
protected:
    std::string table;  // what `magic` writes of `input`
    std::string input;

    void SetUp() override {
        input = write("A.SU1", testing::su1Title + testing::su1Record("R1", "B", 10, "NRM", 53.3f) +
                                   testing::su1Record("R1", "B", 10, "AF20", 0.5f));
        const auto r = runSusdata({"magic", input, "-o", path("reference.txt")});
        ASSERT_EQ(r.status, 0) << r.err;
        table = dir.read("reference.txt");
        ASSERT_NE(table, "");
    }

    // A node that discards what is written, as /dev/null does, but one the
    // test may lose: made here when the test may make device nodes.
    std::optional<std::string> nullDevice(std::string& why) {
        const std::string node = path("null");
        if (::mknod(node.c_str(), S_IFCHR | 0620, makedev(1, 3)) == 0) {
            ::chmod(node.c_str(), 0620);
            const int fd = ::open(node.c_str(), O_WRONLY);
            if (fd >= 0) {
                ::close(fd);
                return node;
            }
            ::unlink(node.c_str());
        }
        // Not root: /dev/null cannot be lost by a test that fails.
        if (::geteuid() != 0 && ::access("/dev/null", W_OK) == 0) return std::string("/dev/null");
        why = "no device node can be made here, and as root /dev/null itself is not risked";
        return std::nullopt;
    }
};

// Regular files are replaced keeping their permission bits; a new file
// has no more than the umask allows.
TEST_F(SusdataOutput, FilesKeepTheirModeAndNewOnesFollowTheUmask) {
    const Umask umask(027);
    struct Case {
        const char* name;
        std::optional<mode_t> before;  // none: no file yet
        mode_t after;
    } cases[] = {
        {"new.txt", std::nullopt, 0640},
        {"open.txt", 0606, 0606},
        {"private.txt", 0600, 0600},
        {"setuid.txt", 04755, 0755},
    };
    for (const Case& c : cases) {
        const std::string out = path(c.name);
        if (c.before) {
            write(c.name, "old");
            ASSERT_EQ(::chmod(out.c_str(), *c.before), 0);
        }
        const auto r = runSusdata({"magic", input, "-o", out});
        EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(::lstat(out.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.name;
        EXPECT_EQ(dir.read(c.name), table) << c.name;
    }
    // Nothing of the work is left beside them.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// A character device is written into and stays the node it was; as root
// the old replacement made it a world-writable file.
TEST_F(SusdataOutput, ADeviceStaysADevice) {
    std::string why;
    const std::optional<std::string> node = nullDevice(why);
    if (!node) GTEST_SKIP() << why;
    struct stat before {};
    ASSERT_EQ(::stat(node->c_str(), &before), 0);
    for (const char* command : {"magic", "xlsx"}) {
        const auto r = runSusdata({command, input, "-o", *node});
        EXPECT_EQ(r.status, 0) << command << ": " << r.err;
        struct stat after {};
        ASSERT_EQ(::lstat(node->c_str(), &after), 0);
        EXPECT_TRUE(S_ISCHR(after.st_mode)) << command;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << command;
        EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777) << command;
    }
}

// A FIFO gets the table, or the whole workbook, and stays a FIFO.
TEST_F(SusdataOutput, AFifoIsWrittenInto) {
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int status = -1;
    std::string err;
    const std::string got = readFifoWhile(fifo, [&] {
        const auto r = runSusdata({"magic", input, "-o", fifo});
        status = r.status;
        err = r.err;
    });
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(got, table);
    const std::string book = readFifoWhile(fifo, [&] {
        const auto r = runSusdata({"xlsx", input, "-o", fifo});
        status = r.status;
        err = r.err;
    });
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(book.substr(0, 4), "PK\x03\x04");
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// -o - is standard output, so that a book can go down a pipe.
TEST_F(SusdataOutput, DashIsStandardOutput) {
    auto r = runSusdata({"magic", input, "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, table);
    EXPECT_FALSE(fs::exists(path("-")));

    r = runSusdata({"xlsx", input, "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string book = write("piped.xlsx", r.out);
    const std::string unzip = testing::programOnPath("unzip");
    if (unzip.empty()) GTEST_SKIP() << "no unzip command here to open the workbook with";
    const std::string workbook = testing::programOutput({unzip, "-p", book, "xl/workbook.xml"}).value_or("");
    EXPECT_NE(workbook.find("<sheet name=\"A.SU1\""), std::string::npos) << workbook;
}

// libxlsxwriter opens its file by name. Another user who may write the
// output folder takes every name in it over while the book is written (a
// file becomes a link to a file of ours, a folder one of theirs holding
// such links): the book still goes where it should, the linked file stays.
TEST_F(SusdataOutput, TheFileWrittenByNameCannotBeRedirected) {
    const fs::path shared = dir.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);  // no sticky bit: anyone may rename in it
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string victim = write("victim.txt", "precious");
    const fs::path book = shared / "book.xlsx";

    OutputFile out(book);
    const fs::path temp = out.temporaryPath();
    std::string why;
    const auto swapped = tevrak::testing::runAsNobody(
        [&] {
            int n = 0;
            std::error_code ec;
            std::vector<fs::path> entries;
            for (const auto& e : fs::directory_iterator(shared, ec)) entries.push_back(e.path());
            for (const fs::path& e : entries) {
                if (fs::is_directory(fs::symlink_status(e))) {
                    fs::rename(e, e.string() + ".moved", ec);
                    if (ec || !fs::create_directory(e, ec)) continue;
                    fs::create_symlink(victim, e / book.filename(), ec);
                } else {
                    fs::remove(e, ec);
                    if (ec) continue;
                    fs::create_symlink(victim, e, ec);
                }
                if (!ec) ++n;
            }
            return n;
        },
        &why);
    if (!swapped) GTEST_SKIP() << why;
    EXPECT_GE(*swapped, 1) << "the other user found nothing to take over";

    std::FILE* f = std::fopen(temp.c_str(), "wb");  // as libxlsxwriter does
    ASSERT_NE(f, nullptr) << temp;
    std::fputs("the book", f);
    ASSERT_EQ(std::fclose(f), 0);
    out.commit();

    EXPECT_EQ(dir.read("victim.txt"), "precious");
    EXPECT_EQ(dir.read("shared/book.xlsx"), "the book");
    EXPECT_FALSE(fs::is_symlink(book));
}

// The private folder really is private: nobody else may list or enter it.
TEST_F(SusdataOutput, TheTemporaryFolderIsTheOwnersAlone) {
    const Umask umask(0);
    OutputFile out(path("book.xlsx"));
    const fs::path temp = out.temporaryPath();
    struct stat st {};
    ASSERT_EQ(::stat(temp.parent_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

// ---- the built program, as it runs ----

// The built susdata started in a child of its own with `args`, TMPDIR in
// `dir`, standard output to `out` (or /dev/null), standard error to
// `errors`; `ignored` is a signal it inherits as ignored (as under nohup).
pid_t startBuilt(const std::vector<std::string>& args, const fs::path& dir, const std::string& errors, int out = -1,
                 int ignored = 0) {
    const std::string program = std::string(std::getenv("TEVRAK_BIN")) + "/susdata";
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TMPDIR", dir.c_str(), 1);
        // Whatever the test runner ignores.
        for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(out >= 0 ? out : null, 1);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& a : all) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The child's wait status once it ends; it is killed after 30 s, so that a
// hang fails the test instead of holding up the suite (-1).
int waitEnded(pid_t pid) {
    for (int i = 0; i < 30000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

// The hidden entries of a folder: susdata's private folders; with `pid`
// those of that process (".m.txt.PID-0", ".susdata-PID-0").
std::vector<std::string> hiddenIn(const fs::path& dir, pid_t pid = 0) {
    std::vector<std::string> names;
    const std::string mark = std::to_string(pid) + "-";
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const std::size_t at = name.find(mark);
        if (name.front() == '.' && (pid == 0 || (at != std::string::npos && (name[at - 1] == '.' || name[at - 1] == '-'))))
            names.push_back(name);
    }
    return names;
}

class SusdataKilled : public testing::FilesInAFolder {
protected:
    void SetUp() override {
        if (!std::getenv("TEVRAK_BIN")) GTEST_SKIP() << "TEVRAK_BIN is not set: run through ctest to find the built susdata";
        // Long enough to be caught while it writes.
        std::string bytes = testing::susHeader();
        for (int i = 0; i < 100000; ++i)
            bytes += testing::susRecord("S" + std::to_string(i), " 25.3", " 9.87", " 123.4", " 125.0253", " 48.7747");
        big = write("BIG.SUS", bytes);
    }
    std::string big;
};

// Killed by a signal while an output is written, susdata removed nothing:
// its private folder, with the partial output in it, stayed. Now it goes,
// the old file stays as it was, and the signal ends the program as before.
// A signal the program inherits as ignored stays ignored.
TEST_F(SusdataKilled, ASignalLeavesNoTemporaryFolder) {
    struct Case {
        std::vector<std::string> args;
        int sig;
        bool ignored = false;
    } cases[] = {
        {{"magic", big, "-o", path("m.txt")}, SIGTERM},
        {{"magic", big, "-o", path("m.txt")}, SIGHUP},
        {{"magic", big, "-o", path("m.txt")}, SIGINT},
        {{"xlsx", big, "-o", path("m.txt")}, SIGTERM},
        {{"xlsx", big, "-o", "-"}, SIGHUP},
        {{"magic", big, "-o", path("m.txt")}, SIGHUP, true},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " -o " + c.args[3] + ", signal " + std::to_string(c.sig);
        dir.write("m.txt", "the old table");
        dir.write("specimens.txt", "the old specimens");
        const pid_t pid = startBuilt(c.args, dir.path(), path("err.txt"), -1, c.ignored ? c.sig : 0);
        ASSERT_GT(pid, 0);
        // Stopped once its private folder is there, so that the signal comes
        // while it writes, however loaded the machine.
        for (int i = 0; i < 20000 && hiddenIn(dir.path(), pid).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid) << what;
        ASSERT_TRUE(WIFSTOPPED(status)) << what << ": it ended before it could be stopped";
        EXPECT_FALSE(hiddenIn(dir.path(), pid).empty()) << what;
        ::kill(pid, c.sig);
        ::kill(pid, SIGCONT);
        status = waitEnded(pid);
        EXPECT_EQ(hiddenIn(dir.path()), std::vector<std::string>{}) << what;
        if (c.ignored) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << dir.read("err.txt");
            EXPECT_NE(dir.read("m.txt"), "the old table") << what;
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << what << ": status " << status;
        EXPECT_EQ(dir.read("m.txt"), "the old table") << what;
        EXPECT_EQ(dir.read("specimens.txt"), "the old specimens") << what;
    }
}

// A reader that goes away before the book is copied to it: the broken pipe
// ends susdata, and the book made in the temporary folder goes with it.
TEST_F(SusdataKilled, ABrokenPipeLeavesNoTemporaryFolder) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const pid_t pid = startBuilt({"xlsx", big, "-o", "-"}, dir.path(), path("err.txt"), fds[1]);
    ::close(fds[1]);
    const int status = waitEnded(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    EXPECT_EQ(hiddenIn(dir.path()), std::vector<std::string>{});
}

// -o naming a FIFO that nobody reads: the open waited for a reader for
// ever. It is refused at once, as a FIFO given as a data file is.
TEST_F(SusdataKilled, AFifoThatNobodyReadsIsRefused) {
    const std::string fifo = path("out.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string small = write("A.SU1", testing::su1Title + testing::su1Record("R1", "B", 10, "NRM", 53.3f));
    for (const char* command : {"magic", "xlsx"}) {
        const int status = waitEnded(startBuilt({command, small, "-o", fifo}, dir.path(), path("err.txt")));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << command << (status == -1 ? ": it hung" : "");
        EXPECT_EQ(dir.read("err.txt"), "susdata: " + fifo + ": a FIFO that nobody reads (its reader must open it first)\n")
            << command;
        EXPECT_EQ(hiddenIn(dir.path()), std::vector<std::string>{}) << command;
    }
}

}  // namespace
}  // namespace susdata
