#pragma once
// For tests: data files made with the programs' own record writers, and
// susdata run in-process.
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brolix/sus_file.h"
#include "susdata/app.h"
#include "tevrak/testing/test_devices.h"
#include "tivan/data_file.h"

namespace susdata::testing {

// Tests whose input files live in a folder of their own.
class FilesInAFolder : public ::testing::Test {
protected:
    tevrak::TempFolder dir;
    std::string path(const std::string& name) const { return (dir.path() / name).string(); }
    // Writes the file and gives its path.
    std::string write(const std::string& name, const std::string& bytes) {
        dir.write(name, bytes);
        return path(name);
    }
};

struct Ran {
    int status;
    std::string out;
    std::string err;
};

// A variable set for the scope of a test, then as it was.
class Environment {
public:
    Environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(name, value);
    }
    ~Environment() { set(name_, old_ ? old_->c_str() : nullptr); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    static void set(const char* name, const char* value) {
#ifdef _WIN32
        _putenv_s(name, value ? value : "");
#else
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
#endif
    }
    const char* name_;
    std::optional<std::string> old_;
};

inline Ran runSusdata(std::vector<std::string> args) {
    args.insert(args.begin(), "susdata");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    StringSink out;
    std::ostringstream err;
    const int status = run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.text(), err.str()};
}

inline std::string susHeader(float nominalVolume = 10) {
    return brolix::SusHeaderRecord::make("Specimen      Mass      Volume    Total s.  Bulk s.   Mass s. ", nominalVolume)
        .toBytes();
}

// A .SUS record from field texts; "0" is the not-given marker.
inline std::string susRecord(const std::string& name, const std::string& mass, const std::string& volume,
                             const std::string& total, const std::string& bulk, const std::string& massSusc) {
    brolix::SusSpecimenRecord r{name, mass, volume, total, bulk, massSusc};
    return r.toBytes();
}

inline const std::string su1Title = "Specimen      T V/M       State   Susc      \r\n";
inline const std::string su3Title = "Specimen      T V/M       State   Mean      Susc1     Susc2     Susc3     \r\n";

inline std::string su1Record(const std::string& name, const std::string& t, float vm, const std::string& state,
                             float susc) {
    return tivan::SpecimenRecord1{name, t, brolix::numberField(vm), state, tivan::susceptibilityText(susc)}.bytes();
}

inline std::string su3Record(const std::string& name, const std::string& t, float vm, const std::string& state,
                             float s1, float s2, float s3) {
    const float mean = (s1 + s2 + s3) / 3;
    return tivan::SpecimenRecord3{name,
                                  t,
                                  brolix::numberField(vm),
                                  state,
                                  tivan::susceptibilityText(mean),
                                  tivan::susceptibilityText(s1),
                                  tivan::susceptibilityText(s2),
                                  tivan::susceptibilityText(s3)}
        .bytes();
}

#ifndef _WIN32
// Child processes, as POSIX hosts make them.

// The status `step` returns (0 to 124) in a child that is ended after
// `seconds`, so that a step that hangs fails its test instead of holding up
// the suite: -1 when the child died or was ended. `step` must not use the
// test framework.
template <class Step>
int statusInChild(Step step, unsigned seconds = 10) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(step());
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// 0 when susdata given `args` refuses `fifo` at once as a FIFO (status 2,
// its one line on standard error), 1 when it answers otherwise, -1 when it
// hangs or dies.
inline int fifoRefused(const std::vector<std::string>& args, const std::string& fifo) {
    return statusInChild([&] {
        const auto r = runSusdata(args);
        return r.status == 2 && r.out.empty() &&
                       r.err == "susdata: " + fifo + ": a FIFO, not a regular file (susdata reads only files)\n"
                   ? 0
                   : 1;
    });
}

// The full path of a program on PATH, or empty.
inline std::string programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::filesystem::path p = std::filesystem::path(dir) / name;
        if (!dir.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
    }
    return {};
}

// What a program writes on standard output (no shell); nullopt when it
// cannot be run or ends with a status other than 0.
inline std::optional<std::string> programOutput(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}
#endif

}  // namespace susdata::testing
