// The on-line reading step as both programs call it: a reading that is not
// finite is no reading, whatever model sent it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <string>

#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/link.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::link {
namespace {

using testing::blockBytes;
using testing::stepWords;

const std::string overflowLine = "reading overflows, cannot be measured";

// One reading of `model` whose bridge sends `answer`: the "B" answer of
// the QMB-5 family, the reading and range after "G" of the QMB-4, the
// item of the QMF-5. dorel.SAV holds the two factors of a bulk reading.
struct ReadingRig {
    ReadingRig(ProgramKind kind, Instrument model, const std::string& answer, float resultFactor = 1,
               float calibrationFactor = 0.007f)
        : s(td.devices, kind) {
        s.instrument = model;
        s.currentReading = 77;
        if (model == Instrument::qmb5 || model == Instrument::qmb5r) {
            for (int k = 1; k <= 7; ++k)
                writeSetting(s, k, k == 3 ? resultFactor : k == 7 ? calibrationFactor : 0, "setting");
            s.settingsChannel.close();
            bridge.answer("B", answer, 1.0);
            td.serial.opener = [this](std::string_view) {
                auto p = std::make_unique<ScriptedSerialPort>(td.clock);
                bridge.attach(*p, td.clock);
                return p;
            };
            startBridgeLink(s);
        } else {
            auto p = std::make_unique<ScriptedSerialPort>(td.clock);
            if (model == Instrument::qmf5) {
                p->feed(answer + "\r\n", 1.0);
            } else {
                bridge.answer("G", "M\r\nE\r\n" + answer + "\r\n");
                bridge.attach(*p, td.clock);
            }
            s.serialChannel = std::move(p);
        }
        td.screen.locate(11, 1);
    }

    TestDevices td;
    LinkSession s;
    testing::FakeBridge bridge;
};

struct OverflowCase {
    const char* name;
    Instrument model;
    std::string answer;
    float resultFactor = 1;
    float calibrationFactor = 0.007f;
};

void PrintTo(const OverflowCase& c, std::ostream* os) { *os << c.name; }

std::string bulk(std::int16_t range) { return "** BULK\r\n" + blockBytes(range, stepWords(2000)); }

const OverflowCase overflowCases[] = {
    // Impossible range words: the block scale overflows.
    {"RangeWord32767", Instrument::qmb5, bulk(32767)},
    {"RangeWord44", Instrument::qmb5r, bulk(44)},
    {"RangeWord60", Instrument::qmb5, bulk(60)},
    // Settings records of 1E38: the scale, or the reading in E-6, overflows.
    {"ResultFactor1E38", Instrument::qmb5, bulk(5), 1e38f},
    {"CalibrationFactor1E38", Instrument::qmb5, bulk(5), 1, 1e38f},
    // No range factor found yet (0) times an infinite count; -inf on range 1.
    {"Qmb4InfiniteCountUnknownRange", Instrument::qmb4, "1E39,12"},
    {"Qmb4MinusInfiniteCountRange1", Instrument::qmb4w, "-1E39,1"},
    {"Qmf5Item1E39", Instrument::qmf5, "1E39"},
    {"Qmf5ItemOverflowsInE6", Instrument::qmf5, "-1E33"},
};

class NotFiniteReading : public ::testing::TestWithParam<std::tuple<ProgramKind, OverflowCase>> {};

TEST_P(NotFiniteReading, IsNoReading) {
    const auto& [kind, c] = GetParam();
    ReadingRig rig(kind, c.model, c.answer, c.resultFactor, c.calibrationFactor);
    const int bells = rig.td.screen.bellCount();
    EXPECT_EQ(readOnLine(rig.s), ReadingOutcome::noReading);
    EXPECT_EQ(rig.s.currentReading, 77.0f);
    EXPECT_EQ(trimmed(rig.td.screen.rowText(1)), overflowLine);
    EXPECT_GE(rig.td.screen.bellCount(), bells + 3);
    if (kind == ProgramKind::brolix) {
        // Back on the row the step was called from, as after any reading.
        EXPECT_EQ(rig.td.screen.row(), 11);
        EXPECT_EQ(rig.td.screen.column(), 1);
    }
    EXPECT_NE(rig.s.serialChannel, nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothPrograms, NotFiniteReading,
                         ::testing::Combine(::testing::Values(ProgramKind::tivan, ProgramKind::brolix),
                                            ::testing::ValuesIn(overflowCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == ProgramKind::tivan ? "tivan_" : "brolix_") +
                                    std::get<1>(info.param).name;
                         });

// The caller's own result (here the reading less a vessel of -3E38) must
// be finite too; a reading that leaves room for it is taken.
TEST(ReadOnLine, CallerCheckDecides) {
    const ReadingCheck lessVessel = [](float reading) { return std::isfinite(reading - -3e38f); };
    struct Case {
        const char* item;
        ReadingOutcome outcome;
        float reading;
    };
    const Case cases[] = {{"3E32", ReadingOutcome::noReading, 77}, {"1E31", ReadingOutcome::normal, 1e37f}};
    for (const auto& c : cases) {
        ReadingRig rig(ProgramKind::brolix, Instrument::qmf5, c.item);
        EXPECT_EQ(readOnLine(rig.s, lessVessel), c.outcome) << c.item;
        EXPECT_FLOAT_EQ(rig.s.currentReading, c.reading) << c.item;
        EXPECT_EQ(trimmed(rig.td.screen.rowText(1)), c.outcome == ReadingOutcome::normal ? "" : overflowLine);
    }
}

}  // namespace
}  // namespace tevrak::link
