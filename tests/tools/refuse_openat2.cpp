// Runs a program under a seccomp filter that answers openat2 with EPERM or
// ENOSYS, as some container runtimes and sandboxes do:
//   refuse_openat2 EPERM|ENOSYS PROGRAM [ARGUMENT...]
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tevrak/platform/posix/seccomp_test_util.h"

int main(int argc, char** argv) {
    int err = 0;
    if (argc >= 3 && std::strcmp(argv[1], "EPERM") == 0) err = EPERM;
    if (argc >= 3 && std::strcmp(argv[1], "ENOSYS") == 0) err = ENOSYS;
    if (err == 0) {
        std::fprintf(stderr, "usage: %s EPERM|ENOSYS PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    if (!tevrak::testing::refuseOpenat2(err)) {
        std::fprintf(stderr, "%s: no seccomp filter: %s\n", argv[0], std::strerror(errno));
        return 126;
    }
    ::execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
    return 127;
}
