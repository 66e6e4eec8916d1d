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

#include "sim/posix/sim_rig_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {
namespace {

using testing::Time;

using testing::wallSeconds;

// A link session whose COM1: is a simulated bridge, reached through a
// symbolic link as a lab's /dev/serial/by-id name would be, with a data
// file open.
struct UnplugRig {
    UnplugRig(std::vector<std::string> simArgs, link::ProgramKind kind, link::Instrument model, Time time)
        : bridge(std::make_unique<BridgeSimulator>(parseOptions(withLink(std::move(simArgs))))),
          programClock(time),
          ports({{1, linkPath().string()}}, clock),
          dev{td.screen, keys, clock, td.printer, td.files, ports},
          s(dev, kind) {
        bridge->start();
        std::filesystem::copy_file(testing::sampleSettings, td.driveC.path() / "dorel.SAV");
        s.instrument = model;
        s.portName = "COM1:";
        td.screen.attach(&log);
    }
    ~UnplugRig() { td.screen.attach(nullptr); }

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
    testing::ProgramClock programClock;
    Clock& clock = programClock.clock;
    ScriptedKeyboard keys{&clock};
    ScreenLog log;
    HostSerialPorts ports;
    Devices dev;
    link::LinkSession s;
};

// On the program's fake clock: the limit passes at once.
TEST(UnpluggedPort, Qmb5ReadingEndsOnTheNoMessageScreenWithFilesClosed) {
    UnplugRig rig({"--model", "QMB-5R", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"},
                  link::ProgramKind::brolix, link::Instrument::qmb5r, Time::fake);
    link::startBridgeLink(rig.s);
    rig.s.dataChannel.open(rig.td.files, "DATA.SUS", 66);

    rig.bridge.reset();  // the adapter is gone
    const double waited = rig.expectNoMessageEnd([&] { link::readBulkBridge(rig.s); });

    EXPECT_GE(waited, 20.0) << "the reply to B is waited for 20 s";
    EXPECT_LT(waited, 60.0);
}

// The steps that wait on the operator have no time limit; a device that
// goes away while the operator is still handling the specimen ends them.
// On the real clock: the pulled device is noticed within a second or so.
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
    UnplugRig rig(c.simArgs, c.kind, c.model, Time::real);
    link::openSerialChannel(rig.s, c.model);
    rig.s.dataChannel.open(rig.td.files, "DATA.SUS", 66);

    // Pulled out once the step is waiting: its own bells have sounded.
    double unpluggedAt = 0;
    std::thread unplug([&] {
        EXPECT_TRUE(eventually(20, [&] { return rig.log.bells >= c.bellsBefore; })) << "the step never waited";
        unpluggedAt = wallSeconds();
        if (c.removeName) {
            std::filesystem::remove(rig.linkPath());
        } else {
            rig.bridge->unplug();
        }
    });
    rig.expectNoMessageEnd([&] {
        if (c.model == link::Instrument::qmf5) {
            link::readMiniBridge(rig.s);
        } else {
            link::readStaticBridge(rig.s);
        }
    });
    const double ended = wallSeconds();
    unplug.join();

    EXPECT_EQ(rig.td.screen.bellCount(), c.bellsBefore + 3) << "then the alarm beeps";
    EXPECT_GE(ended, unpluggedAt) << "the step ended before the device was gone";
    EXPECT_LT(ended - unpluggedAt, 3.0) << "not noticed within a second or two";
}

INSTANTIATE_TEST_SUITE_P(Models, UnpluggedWhileWaitingOnTheOperator, ::testing::ValuesIn(operatorWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevrak::sim
