#pragma once
// The drive's contract suite (dos_files_test.cpp) runs on every host, once
// for each way the host resolves names beneath a drive's folder; the host's
// own tests (posix/, windows/) use the same fixtures.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tevrak/platform/dos_files.h"
#include "tevrak/platform/errors.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak {

struct DriveResolution {
    std::string name;
    const host::Resolution* resolution = nullptr;
    std::string refused;  // why the host cannot resolve so here; empty when it can
};
// The host's ways, given in its posix/ or windows/ dos_files_test.cpp.
std::vector<DriveResolution> driveResolutions();

inline void PrintTo(const DriveResolution& r, std::ostream* out) { *out << r.name; }

inline std::string resolutionName(const ::testing::TestParamInfo<DriveResolution>& info) { return info.param.name; }

inline std::string failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const Failure& f) {
        return f.what();
    }
    return "no failure";
}

class DosFilesTest : public ::testing::Test {
protected:
    explicit DosFilesTest(const host::Resolution* resolution = nullptr)
        : files{{{'C', c.path()}}, resolution}, withD{{{'C', c.path()}, {'d', d.path()}}, resolution} {}
    TempFolder c;
    TempFolder d;
    DosFileSystem files;
    DosFileSystem withD;
};

// How names are found, the same cases against each way of resolving them.
class DosNamesTest : public DosFilesTest, public ::testing::WithParamInterface<DriveResolution> {
protected:
    DosNamesTest() : DosFilesTest(GetParam().resolution) {}
    void SetUp() override {
        if (!GetParam().refused.empty()) GTEST_SKIP() << GetParam().refused;
    }
};

}  // namespace tevrak
