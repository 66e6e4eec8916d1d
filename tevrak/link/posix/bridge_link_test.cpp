// The settings file of a bridge link on POSIX: write protection, which
// root passes by.
#include <gtest/gtest.h>

#include <filesystem>

#include "tevrak/link/bridge_link_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"
#include "tevrak/platform/posix/unprivileged_test_util.h"

namespace tevrak::link {
namespace {

using Rig = testing::BridgeLinkRig;

// A laboratory may write-protect its calibration: the link only reads it.
// As root the protection would not show, so the start runs as nobody.
TEST(StartBridgeLink, AWriteProtectedSettingsFileIsRead) {
    Rig rig;
    const auto settings = rig.td.driveC.path() / "dorel.SAV";
    std::filesystem::permissions(settings, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    const std::string before = rig.td.driveC.read("dorel.SAV");
    std::string why;
    auto status = tevrak::testing::runAsNobody(
        [&] {
            try {
                startBridgeLink(rig.s);
            } catch (const ProgramEnd&) {
                return 2;  // the missing-file screen
            } catch (...) {
                return 3;
            }
            return rig.s.calibrationFactor == 0.007f && rig.s.resultFactor == 1.0f ? 0 : 4;
        },
        &why);
    if (!status) GTEST_SKIP() << why;
    EXPECT_EQ(*status, 0) << "2: missing-file screen, 3: a failure, 4: settings not loaded";
    EXPECT_EQ(rig.td.driveC.read("dorel.SAV"), before);
}

}  // namespace
}  // namespace tevrak::link
