// DOS names against a drive full of symbolic links, through both resolvers
// (openat2 and the walk), while threads rename files elsewhere (openat2 may
// then answer EAGAIN): whatever the name, every path resolved, listed or
// opened lies inside the drive's folder, nothing outside it is created, and
// both resolvers give the same answer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/posix/beneath.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace fs = std::filesystem;

namespace {

struct Tree {
    fs::path base, drive, outside;
    Tree() {
        char tmpl[] = "/tmp/tevrak-dosfuzz.XXXXXX";
        base = fs::canonical(::mkdtemp(tmpl));
        drive = base / "drive";
        outside = base / "outside";
        fs::create_directories(drive / "data");
        fs::create_directories(drive / "deep");
        fs::create_directories(outside);
        std::FILE* f = std::fopen((drive / "data" / "real.sus").c_str(), "w");
        std::fclose(f);
        fs::create_symlink("data/real.sus", drive / "in.sus");
        fs::create_symlink("in.sus", drive / "chain.sus");
        fs::create_symlink("./deep/../data//real.sus", drive / "dotted.sus");
        fs::create_symlink("data", drive / "sub");
        fs::create_symlink("data/", drive / "slash");
        fs::create_symlink("data/new.sus", drive / "newin.sus");
        fs::create_symlink("data/real.sus/", drive / "notdir.sus");
        fs::create_symlink("../data", drive / "deep" / "back");
        fs::create_symlink(outside, drive / "evil.sus");
        fs::create_symlink(outside / "new", drive / "dangle.sus");
        fs::create_symlink("../..", drive / "deep" / "esc");
        fs::create_symlink("../deep/../../x", drive / "deep" / "climb.sus");
        fs::create_symlink("/", drive / "root");
        fs::create_symlink("..", drive / "up");
        fs::create_symlink("loop.sus", drive / "loop.sus");
        ::mkfifo((drive / "pipe.sus").c_str(), 0666);
        fs::create_symlink(drive / "data" / "real.sus", drive / "abs.sus");
        fs::create_symlink(drive / "data", drive / "absdir");
        fs::create_symlink(drive / "deep" / ".." / ".." / "outside", drive / "absout.sus");
        std::atexit([] { fs::remove_all(tree().base); });
    }
    static Tree& tree() {
        static Tree t;
        return t;
    }
};

bool inside(const fs::path& p, const fs::path& root) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    if (ec) return true;  // gone meanwhile: nothing to check
    auto r = root.native(), s = c.native();
    return s == r || (s.size() > r.size() && s.compare(0, r.size(), r) == 0 && s[r.size()] == '/');
}

fs::path pathOfFd(int fd) { return fs::read_symlink("/proc/self/fd/" + std::to_string(fd)); }

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// The drive's entries, links not followed.
std::set<fs::path> entries(const fs::path& drive) {
    std::set<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(drive)) out.insert(e.path());
    return out;
}

// What one operation on `name` gives: its answer or its failure, and the
// entries it made (removed again, so that the tree stays as it was).
std::string outcome(const tevrak::DosFileSystem& files, int op, const std::string& name) {
    const Tree& t = Tree::tree();
    const auto before = entries(t.drive);
    std::string answer;
    try {
        switch (op) {
            case 0: answer = files.resolveExisting(name); break;
            case 1: answer = files.resolveForCreate(name); break;
            case 2:
                if (auto p = files.find(name)) answer = *p;
                break;
            case 3:
                for (const auto& e : files.list(name)) {
                    check(inside(e.host, t.drive));
                    answer += e.name + "." + e.extension + (e.directory ? "/ " : " ") + std::to_string(e.size) +
                              " " + e.host.native() + "\n";
                }
                break;
            case 4:
            case 5: {
                const tevrak::host::File fd =
                    files.openFile(name, op == 4 ? tevrak::host::Access::read : tevrak::host::Access::createReadWrite);
                answer = pathOfFd(static_cast<int>(fd.native()));
                break;
            }
            case 6: answer = files.isDirectory(name) ? "folder" : "no folder"; break;
            case 7:
                // A new file only: replacing one would change the tree for the other resolver.
                if (files.find(name)) {
                    answer = "there";
                    break;
                }
                tevrak::writeTextFile(files, name, {"x"});
                break;
        }
        const bool isPath = op <= 2 || op == 4 || op == 5;
        if (isPath && !answer.empty()) check(inside(answer, t.drive));
    } catch (const tevrak::Failure& f) {
        answer = std::string("failure: ") + f.what();
    }
    for (const auto& made : entries(t.drive)) {
        if (before.count(made)) continue;
        check(inside(made, t.drive));
        answer += "\nmade " + made.native();
        fs::remove(made);
    }
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Tree& t = Tree::tree();
    static tevrak::RenameStorm storm(2);
    // Where openat2 is refused the walk is checked against itself: still inside.
    static const tevrak::DosFileSystem viaOpenat2{{{'C', t.drive}}, tevrak::host::resolutionOf(tevrak::availableResolver())};
    static const tevrak::DosFileSystem viaWalk{{{'C', t.drive}}, tevrak::host::resolutionOf(tevrak::Resolver::walk)};
    const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int op = data[0] % 8;
    check(outcome(viaOpenat2, op, name) == outcome(viaWalk, op, name));
    check(fs::is_empty(t.outside));
    return 0;
}
