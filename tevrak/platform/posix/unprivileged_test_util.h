#pragma once
// For tests: a step run in a forked child as the user nobody, for the
// checks that root passes (the tests run as root here).
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace tevrak::testing {

// The user id and group id a child takes; nullopt with `why` when there is
// none here.
inline std::optional<std::pair<uid_t, gid_t>> nobodyIds(std::string* why) {
    if (geteuid() != 0) return std::pair{geteuid(), getegid()};  // not root already
    const passwd* pw = getpwnam("nobody");
    if (!pw) {
        *why = "there is no user nobody to drop to from root";
        return std::nullopt;
    }
    return std::pair{pw->pw_uid, pw->pw_gid};
}

// The exit status of `step` run in a child as nobody (-1 when it died);
// nullopt with `why` when that cannot be done here. `step` runs in a fork: it must not use
// the test framework, only return a status of 0 to 124.
template <class Step>
std::optional<int> runAsNobody(Step step, std::string* why) {
    auto ids = nobodyIds(why);
    if (!ids) return std::nullopt;
    pid_t pid = fork();
    if (pid < 0) {
        *why = "fork failed";
        return std::nullopt;
    }
    if (pid == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(ids->second) != 0 || setuid(ids->first) != 0))
            _exit(125);
        _exit(step());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;  // died: the test fails
    if (WEXITSTATUS(status) == 125) {
        *why = "the child could not drop from root to nobody";
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

}  // namespace tevrak::testing
