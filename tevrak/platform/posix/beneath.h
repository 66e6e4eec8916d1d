#pragma once
// Host paths resolved beneath a folder on POSIX hosts: a symbolic link is
// followed only while it stays beneath the folder. The drive's names, the
// journal's folder and the printer's file all go through here.
#include <sys/types.h>

#include <string>

namespace tevrak {

// Both follow a symbolic link only while it stays beneath the folder, and
// refuse the same links: absolute ones that lead elsewhere, ones that climb
// above the folder (EXDEV) and loops or chains of more than 40 (ELOOP).
enum class Resolver {
    automatic,  // openat2 where it works, else walk (probed once a process)
    // The kernel's openat2 with RESOLVE_BENEATH. A call it cannot finish
    // (EAGAIN, from renames elsewhere, a few times in a row; EXDEV, which
    // includes every absolute link) is left to the walk.
    openat2,
    // Component by component with openat and O_NOFOLLOW, each link read and
    // its target walked in turn: for kernels without openat2 and seccomp
    // filters that refuse it (ENOSYS or EPERM).
    walk,
};
// The resolver `automatic` stands for in this process.
Resolver availableResolver();
// Probes again with a harmless openat2 call (the first answer is kept by
// availableResolver; a test that installs a filter asks anew).
Resolver probeResolver();

namespace host {
struct Resolution {
    Resolver resolver;
};
// What a DosFileSystem is given to resolve its names with `resolver`.
const Resolution* resolutionOf(Resolver resolver);
}  // namespace host

// openat(2) of `relative` beneath the host folder `rootFd` (an O_PATH or
// O_DIRECTORY descriptor), resolved as a drive's names are: a link is
// followed only while it stays beneath the folder. -1 and errno on
// failure; EXDEV or ELOOP for a path that leads out.
int openBeneathFolder(int rootFd, const std::string& relative, int flags, mode_t mode = 0);
int openBeneath(Resolver resolver, int rootFd, const std::string& relative, int flags, mode_t mode = 0);
// True for the errors of openBeneathFolder that mean "leads out".
bool leadsOutOfFolder(int error);

// The target of the link `name` in folder `dir` (`name` "" for a link open
// as `dir` itself): 0, or the errno.
int readLinkTarget(int dir, const char* name, std::string& target);
// An absolute link target that names a place inside the folder `root`, as
// the part of it beneath the folder; false when it leads elsewhere.
bool beneathRootOf(int root, std::string_view target, std::string& inside);
// Links followed in one resolution before it fails as a loop: the kernel's
// own limit, so that both resolvers give the same answers.
inline constexpr int maxLinks = 40;

}  // namespace tevrak
