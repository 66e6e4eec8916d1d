// DOS names against a drive full of symbolic links: whatever the name,
// every path resolved, listed or opened lies inside the drive's folder, and
// nothing outside it is created.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/errors.h"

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
        fs::create_symlink("data", drive / "sub");
        fs::create_symlink("../data", drive / "deep" / "back");
        fs::create_symlink(outside, drive / "evil.sus");
        fs::create_symlink(outside / "new", drive / "dangle.sus");
        fs::create_symlink("../..", drive / "deep" / "esc");
        fs::create_symlink("/", drive / "root");
        fs::create_symlink("..", drive / "up");
        fs::create_symlink("loop.sus", drive / "loop.sus");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Tree& t = Tree::tree();
    static const tevrak::DosFileSystem files{{{'C', t.drive}}};
    const std::string name(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 6) {
            case 0: check(inside(files.resolveExisting(name), t.drive)); break;
            case 1: check(inside(files.resolveForCreate(name), t.drive)); break;
            case 2:
                if (auto p = files.find(name)) check(inside(*p, t.drive));
                break;
            case 3:
                for (const auto& e : files.list(name)) check(inside(e.host, t.drive));
                break;
            case 4: {
                tevrak::HostFd fd = files.openFile(name, O_RDONLY);
                check(inside(pathOfFd(fd.get()), t.drive));
                break;
            }
            case 5: {
                const bool existed = files.find(name).has_value();
                tevrak::HostFd fd = files.openFile(name, O_RDWR | O_CREAT);
                fs::path made = pathOfFd(fd.get());
                check(inside(made, t.drive));
                if (!existed) fs::remove(made);  // keeps the tree as it was
                break;
            }
        }
    } catch (const tevrak::Failure&) {
    }
    check(fs::is_empty(t.outside));
    return 0;
}
