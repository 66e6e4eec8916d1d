// A USB adapter pulled out under the program: the bridge's side of the
// pseudo-terminal goes away in the middle of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_rig_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {
namespace {

// A link session whose COM1: is a simulated bridge, reached through a
// symbolic link as a lab's /dev/serial/by-id name would be, with a data
// file open.
struct UnplugRig {
    UnplugRig(std::vector<std::string> simArgs, link::ProgramKind kind, link::Instrument model)
        : bridge(std::make_unique<BridgeSimulator>(parseOptions(withLink(std::move(simArgs))))),
          ports({{1, linkPath().string()}}, clock),
          dev{td.screen, keys, clock, td.printer, td.files, ports},
          s(dev, kind) {
        bridge->start();
        std::filesystem::copy_file(testing::sampleSettings, td.driveC.path() / "dorel.SAV");
        s.instrument = model;
        s.portName = "COM1:";
    }

    std::filesystem::path linkPath() const { return links.path() / "com1"; }
    std::vector<std::string> withLink(std::vector<std::string> args) const {
        args.insert(args.end(), {"--link", linkPath().string()});
        return args;
    }

    // Runs a step that must end on the no-message screen; the seconds it took.
    double expectNoMessageEnd(const std::function<void()>& step) {
        // The key cuts the pauses short and answers "< CR > abort program".
        keys.press(keys::enter);
        const double t0 = clock.now();
        const int status = endsWithin(60, [&] {
            try {
                step();
            } catch (const ProgramEnd& end) {
                return end.status;
            }
            return -1;
        });
        const double took = clock.now() - t0;
        EXPECT_EQ(status, link::abortStatus) << "the step went on without a bridge";
        EXPECT_EQ(td.screen.text(1, 1, 19), "No message received");
        EXPECT_EQ(td.screenText(2, 2), "F A T A L  E R R O R\n");
        EXPECT_EQ(td.screen.text(1, 55, 20), "< CR > abort program");
        EXPECT_EQ(s.serialChannel, nullptr);
        EXPECT_FALSE(s.dataChannel.isOpen());
        return took;
    }

    TempFolder links;
    std::unique_ptr<BridgeSimulator> bridge;
    TestDevices td;
    MonotonicClock clock;
    ScriptedKeyboard keys{&clock};
    HostSerialPorts ports;
    Devices dev;
    link::LinkSession s;
};

TEST(UnpluggedPort, Qmb5ReadingEndsOnTheNoMessageScreenWithFilesClosed) {
    UnplugRig rig({"--model", "QMB-5R", "--zero-delay", "0.2", "--measure-delay", "0.1"}, link::ProgramKind::brolix,
                  link::Instrument::qmb5r);
    link::startBridgeLink(rig.s);
    rig.s.dataChannel.open(rig.td.files, "DATA.SUS", 66);

    rig.bridge.reset();  // the adapter is gone
    const double waited = rig.expectNoMessageEnd([&] { link::readBulkBridge(rig.s); });

    EXPECT_GE(waited, 20.0) << "the reply to B is waited for 20 s";
    EXPECT_LT(waited, 60.0);
}

// The steps that wait on the operator have no time limit; a device that
// goes away while the operator is still handling the specimen ends them.
struct OperatorWaitCase {
    const char* name;
    std::vector<std::string> simArgs;
    link::ProgramKind kind;
    link::Instrument model;
    bool removeName;  // the device's name goes (udev); else the line hangs up
    int bellsBefore;  // the step's own: the QMB-4's double beep came after "M"
};

void PrintTo(const OperatorWaitCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> qmb4NeverMeasures = {"--wait-answers", "0", "--silent", "E"};
const std::vector<std::string> qmf5NeverMeasures = {"--model", "QMF-5", "--interval", "3600"};

std::vector<std::string> model(const char* name, const std::vector<std::string>& rest) {
    std::vector<std::string> args{"--model", name};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

const OperatorWaitCase operatorWaitCases[] = {
    {"qmb4_tivan_hangUp", model("QMB-4", qmb4NeverMeasures), link::ProgramKind::tivan, link::Instrument::qmb4, false,
     2},
    {"qmb4w_brolix_hangUp", model("QMB-4W", qmb4NeverMeasures), link::ProgramKind::brolix, link::Instrument::qmb4w,
     false, 2},
    {"qmb4_brolix_nameRemoved", model("QMB-4", qmb4NeverMeasures), link::ProgramKind::brolix, link::Instrument::qmb4,
     true, 2},
    {"qmf5_tivan_hangUp", qmf5NeverMeasures, link::ProgramKind::tivan, link::Instrument::qmf5, false, 1},
    {"qmf5_brolix_nameRemoved", qmf5NeverMeasures, link::ProgramKind::brolix, link::Instrument::qmf5, true, 1},
};

class UnpluggedWhileWaitingOnTheOperator : public ::testing::TestWithParam<OperatorWaitCase> {};

TEST_P(UnpluggedWhileWaitingOnTheOperator, EndsOnTheNoMessageScreenWithFilesClosed) {
    const OperatorWaitCase& c = GetParam();
    UnplugRig rig(c.simArgs, c.kind, c.model);
    link::openSerialChannel(rig.s, c.model);
    rig.s.dataChannel.open(rig.td.files, "DATA.SUS", 66);

    constexpr double unplugAfter = 2.0;
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(unplugAfter));
        if (c.removeName) {
            std::filesystem::remove(rig.linkPath());
        } else {
            rig.bridge->unplug();
        }
    });
    const double waited = rig.expectNoMessageEnd([&] {
        if (c.model == link::Instrument::qmf5) {
            link::readMiniBridge(rig.s);
        } else {
            link::readStaticBridge(rig.s);
        }
    });
    unplug.join();

    EXPECT_EQ(rig.td.screen.bellCount(), c.bellsBefore + 3) << "then the alarm beeps";
    EXPECT_GE(waited, unplugAfter - 0.1);
    EXPECT_LT(waited, unplugAfter + 3.0) << "not noticed within a second or two";
}

INSTANTIATE_TEST_SUITE_P(Models, UnpluggedWhileWaitingOnTheOperator, ::testing::ValuesIn(operatorWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevrak::sim
