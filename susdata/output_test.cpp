// Where -o sends a result: files are replaced whole, devices, FIFOs and
// standard output are written into, and nobody who shares the folder can
// redirect the file while it is written.
#include "susdata/output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "susdata/susdata_test_util.h"
#include "tevrak/platform/unprivileged_test_util.h"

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

}  // namespace
}  // namespace susdata
