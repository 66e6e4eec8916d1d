// A USB adapter pulled out under the program: the bridge's side of the
// pseudo-terminal goes away in the middle of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "sim/sim_rig_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {
namespace {

TEST(UnpluggedPort, Qmb5ReadingEndsOnTheNoMessageScreenWithFilesClosed) {
    auto bridge = std::make_unique<BridgeSimulator>(
        parseOptions({"--model", "QMB-5R", "--zero-delay", "0.2", "--measure-delay", "0.1"}));
    bridge->start();
    TestDevices td;
    MonotonicClock clock;
    ScriptedKeyboard keys(&clock);
    HostSerialPorts ports({{1, bridge->devicePath()}});
    Devices dev{td.screen, keys, clock, td.printer, td.files, ports};
    link::LinkSession s(dev, link::ProgramKind::brolix);
    std::filesystem::copy_file(testing::sampleSettings, td.driveC.path() / "dorel.SAV");
    s.instrument = link::Instrument::qmb5r;
    s.portName = "COM1:";
    link::startBridgeLink(s);
    s.dataChannel.open(td.files, "DATA.SUS", 66);

    bridge.reset();  // the adapter is gone
    keys.press(keys::enter);
    const double t0 = clock.now();
    try {
        link::readBulkBridge(s);
        ADD_FAILURE() << "the reading went on without a bridge";
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, link::abortStatus);
    }
    const double waited = clock.now() - t0;
    EXPECT_GE(waited, 20.0) << "the reply to B is waited for 20 s";
    EXPECT_LT(waited, 60.0);
    EXPECT_EQ(td.screen.text(1, 1, 19), "No message received");
    EXPECT_EQ(td.screenText(2, 2), "F A T A L  E R R O R\n");
    EXPECT_EQ(td.screen.text(1, 55, 20), "< CR > abort program");
    EXPECT_EQ(s.serialChannel, nullptr);
    EXPECT_FALSE(s.dataChannel.isOpen());
}

}  // namespace
}  // namespace tevrak::sim
