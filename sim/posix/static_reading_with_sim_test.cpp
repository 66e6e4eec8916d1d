// The reading steps of the QMB-4 family and the QMF-5 against the
// simulated bridges on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "brolix/test_fixture.h"
#include "sim/qmb4_model.h"
#include "sim/qmf5_model.h"
#include "sim/posix/sim_rig_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {
namespace {

using link::Instrument;
using link::LinkSession;
using link::ProgramKind;
using link::ReadingOutcome;
using Rig = testing::SimRig<LinkSession>;

// A link session on COM1: with the serial channel of its model open.
struct LinkRig : Rig {
    // The log of rows is attached before the channel is opened, so that it also holds what the
    // opening writes to the screen.
    LinkRig(const std::vector<std::string>& simArgs, ProgramKind kind, Instrument model) : Rig(simArgs, kind) {
        s.instrument = model;
        s.portName = "COM1:";
        td.screen.attach(&rows);
        link::openSerialChannel(s, model);
    }
    // rows is a member of this class and goes before the base's screen does; detached, the screen
    // keeps no pointer to a log that is gone.
    ~LinkRig() { td.screen.attach(nullptr); }
    // Only for a rig whose simulator runs a Qmb4Model; with another model the cast throws
    // std::bad_cast.
    Qmb4Model& qmb4() { return dynamic_cast<Qmb4Model&>(sim.model()); }
    tevrak::ScreenLog rows;
};

struct Step {
    ReadingOutcome outcome;
    float reading;  // E-6, when normal
};

// One run of readings and what must come of it. The readings are count:range pairs, one taken for
// each measurement, so a reading that asks for another range uses two or more. A G is counted for
// each measurement and for each wait answer: three measurements with one wait answer each make 6.
struct StaticCase {
    const char* name;
    ProgramKind kind;
    std::string readings;  // --readings
    int waitAnswers;
    int enters;                      // range prompts answered
    std::vector<Step> steps;         // one readStaticBridge each
    std::vector<std::string> shown;  // rows that appeared, "row:text"
    int commandsG;
};

// GoogleTest finds this by its name and prints the case's name in messages instead of the bytes of
// the struct.
void PrintTo(const StaticCase& c, std::ostream* os) { *os << c.name; }

class StaticReadingWithSim : public ::testing::TestWithParam<StaticCase> {};

TEST_P(StaticReadingWithSim, RangeChecksOnTheLine) {
    const StaticCase& c = GetParam();
    LinkRig rig({"--model", "QMB-4", "--readings", c.readings, "--wait-answers", std::to_string(c.waitAnswers),
                 "--measure-delay", "0"},
                c.kind, Instrument::qmb4);
    // The answers are queued before the first reading because the prompts come inside
    // readStaticBridge, in this same thread.
    for (int k = 0; k < c.enters; ++k) rig.keyboard.answer("");
    if (c.kind == ProgramKind::tivan) rig.keyboard.type("k");  // the 5 s pause of a too strong specimen
    // Away from the rows of the messages, so that the check after a reading shows that the cursor
    // came back.
    rig.td.screen.locate(10, 1);
    for (const Step& step : c.steps) {
        ReadingOutcome outcome = ReadingOutcome::normal;
        try {
            outcome = link::readStaticBridge(rig.s);
        } catch (const ScriptedKeyboard::ScriptExhausted&) {
            // Caught here so that the failure shows the screen with the unexpected prompt; FAIL
            // also leaves the test.
            FAIL() << "a prompt more than expected\n" << rig.screen();
        }
        // A wrong outcome ends the test, since the steps after it would work on the wrong pairs.
        ASSERT_EQ(outcome, step.outcome) << rig.screen();
        if (outcome == ReadingOutcome::normal) {
            EXPECT_FLOAT_EQ(rig.s.currentReading, step.reading);
            if (c.kind == ProgramKind::brolix) {
                EXPECT_EQ(rig.td.screen.row(), 10);
            }
        }
    }
    for (const std::string& row : c.shown) {
        // Split at the first colon only, and a blank after it belongs to the text: "3: reading is
        // too low" is row 3 with a text that begins with a blank.
        int r = std::stoi(row.substr(0, row.find(':')));
        // The log is asked and not the screen, as a later reading may have written over the row.
        EXPECT_TRUE(rig.rows.showed(r, row.substr(row.find(':') + 1))) << row << "\n" << rig.screen();
    }
    EXPECT_EQ(rig.qmb4().commandsG(), c.commandsG);
    // The k typed for a tivan case still counts as pending, also after the pause of a too strong
    // specimen, so 1 is left there and 0 in a brolix case. An unused prompt answer would make it
    // more.
    EXPECT_EQ(rig.keyboard.pending(), c.kind == ProgramKind::tivan ? 1u : 0u) << "range prompts answered";
}

// The number before the colon is the screen row and not part of the text.
const char* const tooHighBrolix = "1:reading is too high, change range, press CR and re-measure?";
const char* const tooLowBrolix = "1:reading is too low, change range, press CR and re-measure?";

// A reading is the count times the factor of its range: 1998 on range 7 is 1998 x 5 = 9990, and
// 499 on range 1 is 499 x 0.05 = 24.95. The cases lie at the limits: 1998 still passes, 1999 asks
// for another range, and on range 11 it is too strong. 499 on range 1 passes without a prompt.
// Range 12 has no factor of its own, so 2500 takes the 2 of range 6 before it and gives 5000.
INSTANTIATE_TEST_SUITE_P(
    Link, StaticReadingWithSim,
    ::testing::Values(
        StaticCase{"OneCountTooHighOnRange10", ProgramKind::brolix, "1999:10,1500:11", 0, 1,
                   {{ReadingOutcome::normal, 150000}}, {tooHighBrolix, "2:1500          11"}, 2},
        StaticCase{"OneCountTooHighOnRange11", ProgramKind::brolix, "1999:11", 0, 0,
                   {{ReadingOutcome::tooStrong, 0}}, {"1:specimen is too strong, cannot be measured"}, 1},
        StaticCase{"Exactly1998", ProgramKind::brolix, "1998:7", 0, 0, {{ReadingOutcome::normal, 9990}}, {}, 1},
        StaticCase{"Exactly500", ProgramKind::brolix, "500:11", 0, 0, {{ReadingOutcome::normal, 50000}}, {}, 1},
        StaticCase{"Reading499OnRange1", ProgramKind::brolix, "499:1", 0, 0, {{ReadingOutcome::normal, 24.95f}},
                   {"2:499           1"}, 1},
        StaticCase{"Reading20OnRange5", ProgramKind::brolix, "20:5,1000:2", 0, 1, {{ReadingOutcome::normal, 100}},
                   {tooLowBrolix}, 2},
        StaticCase{"Range12KeepsTheFactorLastFound", ProgramKind::brolix, "1000:6,2500:12", 0, 0,
                   {{ReadingOutcome::normal, 2000}, {ReadingOutcome::normal, 5000}}, {"2:2500          12"}, 2},
        StaticCase{"RunOfWaitAnswers", ProgramKind::brolix, "1234:5", 6, 0, {{ReadingOutcome::normal, 1234}}, {},
                   7},
        StaticCase{"TivanAsksOnRow3", ProgramKind::tivan, "1999:10,20:11,1500:5", 1, 2,
                   {{ReadingOutcome::normal, 1500}},
                   {"3: reading is too high, change range, press ENTER and re-measure?",
                    "3: reading is too low, change range, press ENTER and re-measure?"},
                   6},
        StaticCase{"TivanTooStrong", ProgramKind::tivan, "2000:11", 0, 0, {{ReadingOutcome::tooStrong, 0}},
                   {"3: specimen is too strong, cannot be measured"}, 1}),
    [](const ::testing::TestParamInfo<StaticCase>& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    std::vector<std::string> args;
    const char* notice;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UnexpectedAnswerFromSim : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(UnexpectedAnswerFromSim, StopsTheProgramWithTheFilesClosed) {
    const AnswerCase& c = GetParam();
    std::vector<std::string> args{"--model", "QMB-4W", "--measure-delay", "0"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Opens the channel outside the try block, so that a ProgramEnd from the opening is not taken
    // for the one under test.
    LinkRig rig(args, ProgramKind::brolix, Instrument::qmb4w);
    try {
        link::readStaticBridge(rig.s);
        FAIL() << "the reading went on";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.notice, c.notice);
    }
    // The channel must be gone by the time the exception has left the reading, not only when the
    // session ends.
    EXPECT_EQ(rig.s.serialChannel, nullptr);
}

// Each --reply puts another answer in place of the one to the named command. The notice names the
// command sent and what was expected, so the two cases differ in the step at which the reading
// stops.
INSTANTIATE_TEST_SUITE_P(
    Link, UnexpectedAnswerFromSim,
    ::testing::Values(
        AnswerCase{"InsteadOfM", {"--reply", "G=X"},
                   "QMB-4W answered \"X\" after G where W or M was expected; the program stops."},
        AnswerCase{"InsteadOfE", {"--reply", "E=?9"},
                   "QMB-4W answered \"?9\" after M where E was expected; the program stops."}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// ---- the QMF-5 ----

TEST(MiniBridgeWithSim, EachReadingIsTheNextValue) {
    LinkRig rig({"--model", "QMF-5", "--kappa", "12.5,-3.25,1500", "--interval", "0.2"}, ProgramKind::brolix,
                Instrument::qmf5);
    rig.keyboard.type("k");  // the 1 s pause before the bell passes at once
    rig.td.screen.locate(7, 1);
    for (float kappa : {12.5f, -3.25f, 1500.0f}) {
        ASSERT_EQ(link::readMiniBridge(rig.s), ReadingOutcome::normal);
        // The tolerance is relative, 0.015 at 1500, and takes the absolute value for the negative
        // reading.
        EXPECT_NEAR(rig.s.currentReading, kappa, std::abs(kappa) * 1e-5f);
        EXPECT_EQ(rig.td.screen.row(), 7);
    }
    EXPECT_TRUE(rig.rows.showed(1, "After Beep Insert Specimen/Vessel into Measuring Coil"));
}

TEST(MiniBridgeWithSim, TheItemIsTheSusceptibilityInSi) {
    // The plain rig and not LinkRig, which would open the channel itself: here the test reads the
    // port's bytes as they come.
    testing::SimRig<LinkSession> rig({"--model", "QMF-5", "--kappa", "12.5", "--interval", "0.2"},
                                     ProgramKind::brolix);
    auto port = rig.ports.open("COM1:1200,N,8,1");
    // 12.5 E-6 is sent as 1.2500E-05, ten characters, and CR LF make it 12 bytes.
    ASSERT_TRUE(port->waitForBytes(12, 5.0));
    EXPECT_EQ(port->read(100), "1.2500E-05\r\n");
}

// A value sent while the program has the port closed, or sent and left
// unread when it closes it, is lost; nothing piles up for the next opening.
TEST(MiniBridgeWithSim, SendsOnlyWhileThePortIsOpen) {
    constexpr double interval = 0.3;
    // Again the plain rig, so that the port stays closed until the test opens it. The kappas equal
    // their places in the list, so a value tells which item it was.
    testing::SimRig<LinkSession> rig({"--model", "QMF-5", "--kappa", "1,2,3,4", "--interval", std::to_string(interval)},
                                     ProgramKind::brolix);
    auto& model = dynamic_cast<Qmf5Model&>(rig.sim.model());
    // What the bridge does not do shows only after a while: a few intervals.
    auto someIntervals = [] { std::this_thread::sleep_for(std::chrono::duration<double>(2.5 * interval)); };
    // 2.5 x 0.3 s is 0.75 s, time for two items if the bridge sent them to a closed port.
    someIntervals();
    EXPECT_EQ(model.itemsSent(), 0) << "sent before the port was opened";

    auto port = rig.ports.open("COM1:1200,N,8,1");
    ASSERT_TRUE(eventually(10, [&] { return model.itemsSent() == 2; }));  // values 1 and 2 come, unread
    port.reset();
    // Read after the close and not taken as 2, since another item may have gone out just before
    // it.
    const int sent = model.itemsSent();
    someIntervals();
    EXPECT_EQ(model.itemsSent(), sent) << "sent while the port was closed";

    port = rig.ports.open("COM1:1200,N,8,1");
    ASSERT_TRUE(port->waitForBytes(12, 5.0));
    // With two items sent before the close this is the third value. The read asks for more than
    // one item holds, so unread values left from the first opening would show in the comparison.
    EXPECT_EQ(port->read(100), siItem(sent + 1));
}

}  // namespace
}  // namespace tevrak::sim
