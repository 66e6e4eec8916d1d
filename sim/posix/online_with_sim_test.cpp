// brolix's on-line measurement against the simulated bridges on a real
// pseudo-terminal: the whole dialogue, checked in the stored .SUS file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "brolix/shell.h"
#include "brolix/sus_file.h"
#include "brolix/test_fixture.h"
#include "sim/qmb4_model.h"
#include "sim/posix/sim_rig_test_util.h"
#include "tevrak/console/number_text.h"
#include "tevrak/platform/errors.h"

namespace tevrak::sim {
namespace {

namespace fs = std::filesystem;
using brolix::ProgramState;
using brolix::SusSpecimenRecord;
using brolix::testing::headerBytes;

struct OnLineRig : testing::SimRig<ProgramState> {
    explicit OnLineRig(const std::vector<std::string>& simArgs) : SimRig(simArgs) { td.screen.attach(&rows); }
    ~OnLineRig() { td.screen.attach(nullptr); }

    void answer(const std::string& text) { keyboard.answer(text); }

    void run() {
        try {
            brolix::runOnLineMeasurement(s);
        } catch (const ScriptedKeyboard::ScriptExhausted&) {
            FAIL() << "the dialogue asked more than the test answered\n" << screen();
        }
        EXPECT_TRUE(keyboard.empty()) << "the dialogue asked less than the test answered\n" << screen();
        EXPECT_EQ(s.serialChannel, nullptr);
        EXPECT_FALSE(s.dataChannel.isOpen());
    }

    // The values shown on the rows that began with `caption`, in order.
    std::vector<float> shownValues(const std::string& caption) const {
        std::vector<float> values;
        for (const auto& [row, text] : rows.seen)
            if (text.rfind(caption, 0) == 0) values.push_back(fieldNumber(text.substr(caption.size())));
        return values;
    }

    // Name and total of each result line shown, by name.
    std::map<std::string, float> shownTotals() const {
        const std::string head = "Specimen name :  ", caption = "Total Susc.(in E-6) =";
        std::map<std::string, float> totals;
        for (const auto& [row, text] : rows.seen) {
            if (text.rfind(head, 0) != 0 || text.size() <= 41 + caption.size()) continue;
            if (text.substr(41, caption.size()) != caption) continue;
            std::string name = text.substr(head.size(), 41 - head.size());
            while (!name.empty() && name.back() == ' ') name.pop_back();
            totals[name] = fieldNumber(text.substr(41 + caption.size()));
        }
        return totals;
    }

    tevrak::ScreenLog rows;
};

struct Stored {
    std::string name;
    float total;
};

// The file holds the header and, in order, records of the given names and
// totals; the other fields are not given. Bulk readings are fits, so
// totals are compared to a few parts in 10^5.
void expectFile(const std::string& bytes, const std::string& volume, const std::vector<Stored>& specimens) {
    ASSERT_EQ(bytes.size(), (specimens.size() + 1) * 66u) << bytes;
    EXPECT_EQ(bytes.substr(0, 66), headerBytes(volume));
    for (std::size_t k = 0; k < specimens.size(); ++k) {
        SusSpecimenRecord rec = SusSpecimenRecord::fromBytes(bytes.substr((k + 1) * 66, 66));
        std::string name = specimens[k].name;
        name.resize(14, ' ');
        EXPECT_EQ(rec.name, name);
        EXPECT_EQ(rec.mass.substr(0, 1), "0");
        EXPECT_EQ(rec.volume.substr(0, 1), "0");
        EXPECT_EQ(rec.bulk.substr(0, 1), "0");
        EXPECT_EQ(rec.massSusceptibility.substr(0, 1), "0");
        const float expected = specimens[k].total;
        EXPECT_NEAR(fieldNumber(rec.total), expected, std::max(0.01f, std::abs(expected) * 5e-5f))
            << "record " << k + 2 << ": " << rec.total;
    }
}

// ---- each model with each vessel mode ----

struct ModelCase {
    const char* name;
    int model;  // item of the instrument menu
    std::vector<std::string> args;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ModelCase> models = {
    {"Qmb5r", 1, {"--model", "QMB-5R", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"}},
    {"Qmb5", 2, {"--model", "QMB-5", "--zero-delay", "0.1", "--measure-delay", "0", "--no-pace"}},
    {"Qmb4", 3, {"--model", "QMB-4", "--wait-answers", "1", "--measure-delay", "0.1", "--no-pace"}},
    {"Qmb4w", 4, {"--model", "QMB-4W", "--wait-answers", "1", "--measure-delay", "0.1", "--no-pace"}},
    {"Qmf5", 5, {"--model", "QMF-5", "--interval", "0.2"}},
};

// Values of the bridge in turn: the vessel readings come first.
const std::vector<float> kappa{800, 900, 1500, 1234};

class OnLineWithSim : public ::testing::TestWithParam<std::tuple<ModelCase, int>> {};

TEST_P(OnLineWithSim, StoresTheTotalsTheBridgeGave) {
    const auto& [m, vesselMode] = GetParam();
    std::vector<std::string> args = m.args;
    args.insert(args.end(), {"--kappa", "800,900,1500,1234", "--settings", testing::sampleSettings.string()});
    OnLineRig rig(args);
    const int port = vesselMode == 2 ? 2 : 1;
    rig.keyboard.type(std::to_string(m.model) + std::to_string(port) + std::to_string(vesselMode));
    float vessel = 0;
    std::size_t first = 0;  // bridge value of the first specimen
    if (vesselMode == 2) {
        rig.answer("50");
        vessel = 50;
    } else if (vesselMode == 3) {
        rig.answer("");   // Make the Vessel Ready and press CR
        rig.answer("y");  // measure the vessel once more
        rig.answer("n");
        rig.answer("40");
        vessel = 40;
        first = 2;
    }
    rig.answer("online");
    rig.answer("");
    rig.answer("A");
    rig.answer("B");
    rig.answer("0");
    rig.run();

    EXPECT_EQ(rig.s.portName, port == 2 ? "COM2:" : "COM1:");
    EXPECT_EQ(rig.s.vesselSusceptibility, vessel);
    expectFile(rig.td.driveC.read("ONLINE.SUS"), m.model == 4 ? "65" : "10",
               {{"A", kappa[first] - vessel}, {"B", kappa[first + 1] - vessel}});
    std::vector<float> vesselShown = rig.shownValues("Vessel Susceptibility (in E-6) =");
    ASSERT_EQ(vesselShown.size(), vesselMode == 3 ? 2u : 0u);
    for (std::size_t k = 0; k < vesselShown.size(); ++k) EXPECT_NEAR(vesselShown[k], kappa[k], 0.1f);
    std::map<std::string, float> shown = rig.shownTotals();
    ASSERT_EQ(shown.size(), 2u) << rig.screen();
    EXPECT_NEAR(shown["A"], kappa[first] - vessel, 0.1f);
    EXPECT_NEAR(shown["B"], kappa[first + 1] - vessel, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(EachModelAndVesselMode, OnLineWithSim,
                         ::testing::Combine(::testing::ValuesIn(models), ::testing::Values(1, 2, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<ModelCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Vessel" +
                                    std::to_string(std::get<1>(info.param));
                         });

// The operator's range changes, for the vessel and the specimens, and a
// specimen too strong for range 11, which leaves no record.
TEST(OnLineWithSim, Qmb4RangeChangesAndATooStrongSpecimen) {
    OnLineRig rig({"--model", "QMB-4", "--kappa", "24.95,150000,250000,1234", "--measure-delay", "0.1",
                   "--wait-answers", "1", "--no-pace"});
    rig.keyboard.type("313");
    rig.answer("");   // Make the Vessel Ready
    rig.answer("");   // reading is too low: range 5 to 1
    rig.answer("n");
    rig.answer("25");
    rig.answer("ranges");
    rig.answer("");
    rig.answer("A");
    rig.answer("");   // reading is too high: range 1 to 11
    rig.answer("S");  // too strong on range 11
    rig.answer("C");
    rig.answer("");   // reading is too low: range 11 to 5
    rig.answer("0");
    rig.run();

    expectFile(rig.td.driveC.read("RANGES.SUS"), "10", {{"A", 149975}, {"C", 1209}});
    EXPECT_EQ(rig.s.recordNumber, 3);
    auto& bridge = dynamic_cast<Qmb4Model&>(rig.sim.model());
    EXPECT_EQ(bridge.readingsSent(), 7);
    EXPECT_EQ(bridge.commandsG(), 14);
    EXPECT_NEAR(rig.shownValues("Vessel Susceptibility (in E-6) =").at(0), 24.95f, 0.06f);
    EXPECT_TRUE(rig.rows.showed(1, "reading is too low, change range, press CR and re-measure?"));
    EXPECT_TRUE(rig.rows.showed(1, "reading is too high, change range, press CR and re-measure?"));
    EXPECT_TRUE(rig.rows.showed(1, "specimen is too strong, cannot be measured"));
}

TEST(OnLineWithSim, EleventhSpecimenWrittenAfterTheReopening) {
    OnLineRig rig({"--model", "QMB-4W", "--kappa", "1001,1002,1003,1004,1005,1006,1007,1008,1009,1010,1011",
                   "--wait-answers", "0", "--measure-delay", "0", "--baud", "2400"});
    rig.keyboard.type("411");
    rig.answer("many");
    rig.answer("");
    std::vector<Stored> expected;
    for (int k = 1; k <= 11; ++k) {
        rig.answer("S" + std::to_string(k));
        expected.push_back({"S" + std::to_string(k), float(1000 + k)});
    }
    rig.answer("0");
    rig.run();
    expectFile(rig.td.driveC.read("MANY.SUS"), "65", expected);
    EXPECT_EQ(rig.s.flushCounter, 1);  // closed and reopened after the tenth
}

// ---- one bridge that follows the line ----

// Whatever model and port the operator chooses, one measurement after
// another, the bridge on the line answers as that model.
TEST(OnLineWithSim, ABridgeFollowingTheLineAnswersEveryModelOnEitherPort) {
    OnLineRig rig({"--model", "auto", "--kappa", "1234", "--settings", testing::sampleSettings.string(),
                   "--zero-delay", "0.1", "--measure-delay", "0.1", "--wait-answers", "1", "--interval", "0.2",
                   "--no-pace"});
    // Each model once on each port, the family changing nearly every time.
    const std::pair<int, int> choices[] = {{1, 1}, {3, 2}, {5, 1}, {2, 2}, {4, 1},
                                           {1, 2}, {5, 2}, {4, 2}, {3, 1}, {2, 1}};
    int run = 0;
    for (const auto& [model, port] : choices) {
        const std::string file = "AUTO" + std::to_string(++run);
        rig.keyboard.type(std::to_string(model) + std::to_string(port) + "1");
        rig.answer(file);
        rig.answer("");
        rig.answer("A");
        rig.answer("0");
        rig.run();
        EXPECT_EQ(rig.s.portName, port == 2 ? "COM2:" : "COM1:");
        expectFile(rig.td.driveC.read(file + ".SUS"), model == 4 ? "65" : "10", {{"A", 1234}});
    }
}

// ---- a port that cannot be opened ----

struct NoPortCase {
    const char* name;
    const char* keys;  // instrument, port, vessel mode
    bool regularFile;  // the port names a file that is not a terminal, else nothing
    const char* portLine;
};

void PrintTo(const NoPortCase& c, std::ostream* os) { *os << c.name; }

class PortThatCannotBeOpened : public ::testing::TestWithParam<NoPortCase> {};

TEST_P(PortThatCannotBeOpened, ShowsTheErrorLinesThenTheMainMenuBelowThem) {
    const NoPortCase& c = GetParam();
    TestDevices td;
    const fs::path device = td.driveC.path() / "ttyNONE";
    if (c.regularFile) td.driveC.write("ttyNONE", "not a terminal");
    HostSerialPorts ports({{1, device.string()}, {2, device.string()}}, td.clock);
    Devices dev{td.screen, td.keyboard, td.clock, td.printer, td.files, ports};
    ProgramState st(dev);
    td.keyboard.type("1");     // on line measurement
    td.keyboard.type(c.keys);
    td.keyboard.type("7");     // end of work, from the menu drawn below the error lines
    EXPECT_EQ(brolix::runProgram(st), 0);
    EXPECT_EQ(td.screenText(1, 4), std::string("####  RS-232  COMMUNICATION  ERROR\n") + c.portLine + "\n" +
                                       "Check serial channel connection\n"
                                       "Switch off and on the instrument and run the program again\n");
    EXPECT_EQ(td.screen.text(12, 10, 9), "MAIN MENU");
    EXPECT_TRUE(td.keyboard.empty());
    for (const auto& entry : fs::directory_iterator(td.driveC.path()))
        EXPECT_EQ(entry.path().filename(), "ttyNONE") << "written: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    OnLineWithSim, PortThatCannotBeOpened,
    ::testing::Values(NoPortCase{"Qmb4NoDevice", "313", false, "Current communication  port : COM1"},
                      NoPortCase{"Qmb4wNotATerminal", "423", true, "Current communication  port : COM2"},
                      NoPortCase{"Qmf5NoDevice", "521", false, "Current communication  port : COM2"}),
    [](const ::testing::TestParamInfo<NoPortCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tevrak::sim
