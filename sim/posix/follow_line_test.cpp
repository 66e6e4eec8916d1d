// A bridge that follows the line (--model auto) against the programs' own
// opens of the port: each open with a model's line parameters is answered
// by that model's family, in any order, at that family's speed.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sim/posix/sim_rig_test_util.h"
#include "sim/posix/simulator.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/clock.h"
#include "tevrak/platform/serial_host.h"

namespace tevrak::sim {
namespace {

using link::Instrument;

using testing::wallSeconds;

struct FollowingRig {
    explicit FollowingRig(std::vector<std::string> extra = {}) : sim(options(std::move(extra))) { sim.start(); }
    static SimOptions options(std::vector<std::string> extra) {
        std::vector<std::string> args{"--model", "auto", "--kappa", "1234", "--zero-delay", "0",
                                      "--measure-delay", "0", "--wait-answers", "0", "--interval", "0.2"};
        args.insert(args.end(), extra.begin(), extra.end());
        return parseOptions(args);
    }
    // The port as the programs open it for `model`.
    std::unique_ptr<SerialPort> open(Instrument model) {
        return ports.open("COM1:" + link::serialParameters(model));
    }
    BridgeSimulator sim;
    MonotonicClock clock;
    HostSerialPorts ports{{{1, sim.devicePath()}}, clock};
};

// What the bridge sends within 5 s: the first `count` bytes.
std::string answer(SerialPort& port, std::size_t count) {
    port.waitForBytes(count, 5.0);
    return port.read(count);
}

// What each model's bridge says first: to "R", to "G", unasked.
std::string exchange(SerialPort& port, Instrument model) {
    switch (bridgeModel(model).family) {
        case BridgeFamily::qmb5:
            port.write("R\r");
            return answer(port, 22);
        case BridgeFamily::qmb4:
            port.write("G\r");
            return answer(port, 14);
        case BridgeFamily::qmf5: break;
    }
    return answer(port, 12);
}

std::string expected(Instrument model) {
    switch (bridgeModel(model).family) {
        case BridgeFamily::qmb5: return "** AUTO RANGE       \r\n";
        case BridgeFamily::qmb4: return "M\r\nE\r\n1234,5\r\n";
        case BridgeFamily::qmf5: break;
    }
    return "1.2340E-03\r\n";
}

TEST(FollowingBridge, AnswersEachModelThePortIsOpenedFor) {
    FollowingRig rig({"--no-pace"});
    using I = Instrument;
    // Every change of family, and the same family twice running.
    for (I model : {I::qmb5r, I::qmb4, I::qmf5, I::qmb4w, I::qmb5, I::qmb5, I::qmf5, I::qmb5r, I::qmb4, I::qmb4w,
                    I::qmf5, I::qmb4}) {
        auto port = rig.open(model);
        EXPECT_EQ(exchange(*port, model), expected(model)) << "opened for a " << bridgeModel(model).name;
    }
}

// A bridge busy with an answer when the program goes over to another
// family says no more of it: the next model's answer comes first.
TEST(FollowingBridge, AnAnswerOfTheFamilyBeforeIsNotSentOnTheNewLine) {
    FollowingRig rig({"--no-pace", "--delay", "R=0.3", "--measure-delay", "0.3"});
    {
        auto port = rig.open(Instrument::qmb5);
        port->write("R\r");
    }
    auto port = rig.open(Instrument::qmb4);
    EXPECT_EQ(exchange(*port, Instrument::qmb4), expected(Instrument::qmb4));
    // Nothing of the QMB-5 comes after it.
    port->waitForBytes(1, 0.6);
    EXPECT_EQ(port->read(100), "");
}

// A speed that no bridge of the family uses is not answered; the next
// open at a model's speed is.
TEST(FollowingBridge, ALineAtAnotherSpeedIsNotAnswered) {
    FollowingRig rig({"--no-pace"});
    {
        auto port = rig.ports.open("COM1:9600,N,8,1");
        port->write("R\rG\r");
        EXPECT_FALSE(port->waitForBytes(1, 0.5)) << port->read(100);
    }
    auto port = rig.open(Instrument::qmb5r);
    EXPECT_EQ(exchange(*port, Instrument::qmb5r), expected(Instrument::qmb5r));
}

// Paced, the line has the speed the program set: "G" and CR, then the 14
// characters of the answer take 16 character times at 300 baud, however
// fast the line was before.
TEST(FollowingBridge, TheLineTakesTheSpeedTheProgramSets) {
    FollowingRig rig;
    {
        auto port = rig.open(Instrument::qmb5r);
        EXPECT_EQ(exchange(*port, Instrument::qmb5r), expected(Instrument::qmb5r));
    }
    auto port = rig.open(Instrument::qmb4);
    const double t0 = wallSeconds();
    EXPECT_EQ(exchange(*port, Instrument::qmb4), expected(Instrument::qmb4));
    EXPECT_GE(wallSeconds() - t0, 16 * 10.0 / 300);
}

// The choice of models within the families.
TEST(FollowingBridge, TheModelsNamedStandForTheirFamilies) {
    for (const auto& [value, names] : std::vector<std::pair<std::string, std::string>>{
             {"auto", "QMB-5R, QMB-4 or QMF-5"},
             {"auto:QMB-5,QMB-4W", "QMB-5, QMB-4W or QMF-5"},
             {"auto:QMB-4W", "QMB-5R, QMB-4W or QMF-5"},
             {"auto:QMF-5,QMB-5", "QMB-5, QMB-4 or QMF-5"}}) {
        SimOptions o = parseOptions({"--model", value});
        EXPECT_EQ(makeModel(o)->name(), names) << value;
    }
}

}  // namespace
}  // namespace tevrak::sim
