/*
 * Plays scripted word streams into transferBlock and measureBulkBlock on a fake clock and checks
 * the samples, the scale, the row 1 display, the elapsed time and the journal record they leave.
 * The fixture joins the devices, a session with a scripted port and a 400-place vector; a recorder
 * attached to the screen keeps the figures that later writes erase. A test feeds its bytes, with
 * delays where timing matters, before it starts the transfer, since the transfer runs to its end
 * in one call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "tevrak/console/number_text.h"
#include "tevrak/link/block_transfer.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/journal_step.h"
#include "tevrak/link/link.h"
#include "tevrak/platform/errors.h"

namespace tevrak::link {
namespace {

using testing::blockBytes;
using testing::stepWords;
using testing::wordBytes;
using testing::wordsBytes;

// Keeps what row 1 shows at a few places each time it changes, with the
// time on the fake clock.
class RowOneRecorder : public ScreenView {
public:
    explicit RowOneRecorder(FakeClock& clock) : clock_(clock) {}
    struct Shot {
        double time;
        std::string percentage;  // columns 25-27
        std::string range;       // columns 35-46
    };
    void rowsChanged(const Screen& sc, int first, int last) override {
        // A change that does not touch row 1 is passed over; first and last are the ends of the
        // changed range of rows.
        if (first > 1 || last < 1) return;
        Shot s{clock_.now(), sc.text(1, 25, 3), sc.text(1, 35, 12)};
        // A shot is added when either field differs from the last one, so a new range alone
        // repeats the old percentage. Tests that want the percentages must drop such neighbours
        // themselves.
        if (shots.empty() || shots.back().percentage != s.percentage || shots.back().range != s.range)
            shots.push_back(s);
    }
    void cursorMoved(const Screen&) override {}
    void bell() override {}
    void tone(int, double) override {}
    std::vector<Shot> shots;

private:
    FakeClock& clock_;
};

class BlockTransferTest : public ::testing::Test {
protected:
    BlockTransferTest() {
        auto p = std::make_unique<ScriptedSerialPort>(td.clock);
        // The session takes the port over on the next line; this raw pointer stays usable as long
        // as the session keeps the channel open.
        port = p.get();
        s.serialChannel = std::move(p);
        // With 7000, a block of range 5 has a scale of exactly 1, which keeps the expected figures
        // simple.
        s.calibrationFactor = 7000;
        td.screen.attach(&recorder);
    }
    // The recorder is declared after td and so destroyed before it; detaching here keeps the
    // screen from holding a pointer to a dead view.
    ~BlockTransferTest() override { td.screen.attach(nullptr); }

    BlockTransfer transfer() { return transferBlock(s, 200, D); }

    // Declared first because the session and the recorder take references into it, and members are
    // built in this order.
    TestDevices td;
    LinkSession s{td.devices, ProgramKind::brolix};
    ScriptedSerialPort* port = nullptr;
    RealVector D{1, 400};
    RowOneRecorder recorder{td.clock};
};

TEST_F(BlockTransferTest, ProgressAdvancesByFiveEveryTwentyWords) {
    // A step of 1000 about the offset: the samples are -500 at the ends and +500 in the middle, as
    // the checks on D(1), D(101) and D(400) show.
    std::vector<std::int16_t> data = stepWords(1000);
    // Range word and 19 data words at once, the 20th a second later, the
    // rest another second later.
    port->feed(wordBytes(5) + wordsBytes({data.begin(), data.begin() + 19}));
    // The delays are what tie a figure to a word: if 5 % came with the 19th word its shot would
    // carry time 0, not 1.
    port->feed(wordBytes(data[19]), 1.0);
    port->feed(wordsBytes({data.begin() + 20, data.end()}), 2.0);
    const double t0 = td.clock.now();
    td.screen.locate(7, 12);

    BlockTransfer t = transfer();

    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.endMarkerFlag, 0);
    EXPECT_FLOAT_EQ(t.blockScale, 1.0f);
    std::vector<std::string> figures;
    for (const auto& shot : recorder.shots) {
        // Shots that differ in the range alone repeat the percentage, so equal neighbours are
        // merged before the comparison.
        if (figures.empty() || figures.back() != shot.percentage) figures.push_back(shot.percentage);
    }
    // The row is blanked, "Transferred    0  %" puts its 0 in column 26,
    // each new figure is written in columns 25-27, and the last step blanks
    // the start of the row again.
    std::vector<std::string> want{"   ", " 0 "};
    // Twenty figures, 5 to 100, one for each 20 of the 400 data words.
    for (int p = 5; p <= 100; p += 5) want.push_back(formThreeDigits(float(p)));
    want.push_back("   ");
    EXPECT_EQ(figures, want);
    for (const auto& shot : recorder.shots) {
        if (shot.percentage == "  5") {
            EXPECT_DOUBLE_EQ(shot.time - t0, 1.0) << "5 % only after the 20th data word";
            break;
        }
    }
    bool rangeShown = false;
    // "Range", the number with a blank on either side and four more blanks make exactly the 12
    // columns recorded.
    for (const auto& shot : recorder.shots) rangeShown = rangeShown || shot.range == "Range 5     ";
    EXPECT_TRUE(rangeShown);
    // Half a second after the last word the row is cleared and the cursor back.
    EXPECT_DOUBLE_EQ(td.clock.now() - t0, 2.5);
    EXPECT_EQ(td.screen.text(1, 1, 50), std::string(50, ' '));
    EXPECT_EQ(td.screen.row(), 7);
    EXPECT_EQ(td.screen.column(), 12);
    EXPECT_EQ(D(1), -500.0f);
    EXPECT_EQ(D(101), 500.0f);
    EXPECT_EQ(D(400), -500.0f);
}

TEST_F(BlockTransferTest, BlockScaleFollowsTheRange) {
    struct Case {
        std::int16_t range;
        float calibration;
        float scale;
    };
    // The expected scale is calibration / 7000 times ten to the power range - 5: range 3 with 7000
    // gives 0.01, and range 4 with 0.007 gives 1e-6 / 10 = 1e-7.
    const Case cases[] = {{5, 7000, 1}, {6, 7000, 10}, {7, 7000, 100}, {3, 7000, 0.01f}, {5, 0.007f, 1e-6f}, {4, 0.007f, 1e-7f}};
    for (const auto& c : cases) {
        s.calibrationFactor = c.calibration;
        port->feed(blockBytes(c.range, stepWords(0)));
        BlockTransfer t = transfer();
        // The tolerance is relative, since the scales run from 1e-7 to 100 and one absolute limit
        // would not suit both ends.
        EXPECT_NEAR(t.blockScale, c.scale, c.scale * 1e-6) << c.range << " " << c.calibration;
    }
}

TEST_F(BlockTransferTest, SampleIsTheWordLessOffset) {
    std::vector<std::int16_t> data(400, 8192);
    data[0] = 0;
    data[1] = 16383;
    // 32766 and -32767 are the values next to endMarker and withoutRange, so they must still pass
    // as samples. -32767 - 8192 = -40959 lies below the 16-bit range, so the subtraction has to be
    // done in a wider type.
    data[2] = 32766;
    data[3] = -32767;
    port->feed(blockBytes(5, data));
    transfer();
    EXPECT_EQ(D(1), -8192.0f);
    EXPECT_EQ(D(2), 8191.0f);
    EXPECT_EQ(D(3), 24574.0f);
    EXPECT_EQ(D(4), -40959.0f);
    EXPECT_EQ(D(5), 0.0f);
    EXPECT_EQ(D(400), 0.0f);
}

TEST_F(BlockTransferTest, EndMarkerStartsANewBlock) {
    std::vector<std::int16_t> first(15, 9000);
    std::vector<std::int16_t> second = stepWords(3000, 0, true);
    // The first pass has range 9 and 15 samples; the marker discards it, and the word after the
    // marker is a range again, not a sample.
    port->feed(wordBytes(9) + wordsBytes(first) + wordBytes(blockWord::endMarker) + blockBytes(6, second));
    BlockTransfer t = transfer();
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(t.endMarkerFlag, -1);
    EXPECT_FLOAT_EQ(t.blockScale, 10.0f);  // the second range word counts
    for (int k = 1; k <= 400; ++k) ASSERT_EQ(D(k), float(second[k - 1] - 8192)) << k;
    // The transfer stops exactly at the 400th sample of the second pass, neither short of it nor
    // beyond.
    EXPECT_EQ(port->bytesWaiting(), 0u);
}

TEST_F(BlockTransferTest, RangeWordOfTheEndMarkerValueIsARange) {
    // The first word is a range whatever its value; only a later 32767 is a marker. Were it taken
    // for one, the flag would be -1 and the samples would shift by a word.
    port->feed(blockBytes(blockWord::endMarker, stepWords(100)));
    BlockTransfer t = transfer();
    EXPECT_EQ(t.endMarkerFlag, 0);
    EXPECT_EQ(t.status, 0);
    EXPECT_EQ(D(101), 50.0f);
    bool shown = false;
    for (const auto& shot : recorder.shots) shown = shown || shot.range == "Range 32767 ";
    EXPECT_TRUE(shown);
}

TEST_F(BlockTransferTest, ErrorWordsEndTheTransferWithTheirScreen) {
    struct Case {
        std::int16_t word;
        const char* text;
    };
    const Case cases[] = {{blockWord::withoutRange, "** WITHOUT RANGE"}, {blockWord::positionError, "E4 POSITION ERROR"}};
    for (const auto& c : cases) {
        // New devices for each word, so that the bell count and the screen hold nothing from the
        // case before.
        TestDevices td2;
        LinkSession s2{td2.devices, ProgramKind::tivan};
        auto p = std::make_unique<ScriptedSerialPort>(td2.clock);
        std::vector<std::int16_t> data = stepWords(1000);
        // Index 57 is the 58th data word, so D2(1..57) is filled when the error word comes, and
        // D2(57) is the last sample to check.
        data[57] = c.word;
        p->feed(blockBytes(5, data));
        s2.serialChannel = std::move(p);
        s2.calibrationFactor = 7000;
        td2.screen.locate(10, 10);
        td2.screen.write("old screen");
        const double t0 = td2.clock.now();
        RealVector D2(1, 400);
        BlockTransfer t = transferBlock(s2, 200, D2);
        EXPECT_EQ(t.status, -1) << c.text;
        // The early return leaves the scale at its initial 0.
        EXPECT_EQ(t.blockScale, 0.0f) << c.text;
        EXPECT_EQ(td2.screenText(), std::string(c.text) + "\n" + std::string(24, '\n')) << c.text;
        EXPECT_EQ(td2.screen.bellCount(), 3) << c.text;
        EXPECT_DOUBLE_EQ(td2.clock.now() - t0, 3.0) << c.text;  // a bell and a second, three times
        EXPECT_EQ(td2.screen.row(), 2) << c.text;               // the cursor is not put back
        EXPECT_EQ(D2(57), 500.0f - 1000.0f) << c.text;          // the words before it were kept
    }
}

// A bridge that starts the block again and again, each word in time: the
// second end marker breaks it off, as an error word does, and no more of
// the stream is taken.
TEST_F(BlockTransferTest, ASecondEndMarkerBreaksTheBlockOff) {
    // Twelve words: a range, ten samples and the marker. The second marker is thus word 24, the
    // last one expected in t.words.
    std::string pass = wordBytes(5) + wordsBytes(std::vector<std::int16_t>(10, 9000)) + wordBytes(blockWord::endMarker);
    for (int k = 0; k < 1000; ++k) port->feed(pass, 0.01 * k);
    td.screen.locate(10, 10);
    BlockTransfer t = transfer();
    EXPECT_EQ(t.status, -1);
    EXPECT_EQ(t.blockScale, 0.0f);
    EXPECT_EQ(t.words.size(), 2 * 12u);
    EXPECT_EQ(td.screenText(1, 1), "** BLOCK BROKEN OFF: A SECOND END MARKER\n");
    EXPECT_EQ(td.screen.bellCount(), 3);
}

// The reading step's line keeps the words that came.
TEST_F(BlockTransferTest, ABlockThatStopsEndsWithTheNoMessageScreen) {
    TempFolder journal;
    s.journal.configure(journal.path(), [] { return journal::LocalTime{2026, 12, 25}; });
    JournalStep part;
    part.specimen = "CUT";
    std::vector<std::int16_t> data = stepWords(1000);
    port->feed(wordBytes(5) + wordsBytes({data.begin(), data.begin() + 123}));
    // The transfer waits for two bytes at once, so this byte completes nothing and does not
    // prolong the limit, which runs from the last whole word at time 0.
    port->feed("\x01", 1.0);  // half a word, then nothing
    // Answers the key wait that ends the run; the fake keyboard needs it beforehand.
    td.keyboard.press(keys::enter);
    const double t0 = td.clock.now();
    try {
        // The step object lives inside the try block, so it is already destroyed by the unwinding
        // when the journal file is read below.
        StepUnderWay underWay(s, part);
        transfer();
        FAIL() << "the transfer returned";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.status, abortStatus);
    }
    EXPECT_GT(td.clock.now() - t0, blockWordTimeout);
    EXPECT_LT(td.clock.now() - t0, blockWordTimeout + 1.5);
    EXPECT_EQ(td.screen.rowText(1).substr(0, 19), "No message received");
    // The channel is closed on the way out, so the fixture's port pointer must not be used after
    // this.
    EXPECT_EQ(s.serialChannel, nullptr);

    const auto lines = journal::readJournalFile(journal.path() / "2026-12-25.jsonl", {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["specimen"], "CUT");
    EXPECT_EQ(lines[0]["outcome"], "no reading");
    // The record is the range word and 123 samples; the lone byte leaves no trace in it.
    std::vector<int> words{5};
    words.insert(words.end(), data.begin(), data.begin() + 123);
    EXPECT_EQ(lines[0]["raw"]["words"].get<std::vector<int>>(), words);
    EXPECT_EQ(lines[0]["raw"]["range"], 5);
    EXPECT_TRUE(lines[0]["raw"]["fit"].is_null());
}

TEST_F(BlockTransferTest, MeasureUsesTheFitOfTheBlockItGot) {
    struct Case {
        std::string bytes;
        float resultFactor;
        float susceptibility;
        int status;
    };
    std::vector<std::int16_t> broken = stepWords(1000);
    broken[10] = blockWord::positionError;
    const Case cases[] = {
        {blockBytes(5, stepWords(2000)), 1, 2000e-6f, 0},
        {blockBytes(4, stepWords(-3000, 200)), 2, -600e-6f, 0},
        {wordBytes(7) + wordsBytes(std::vector<std::int16_t>(30, 100)) + wordBytes(blockWord::endMarker) +
             blockBytes(5, stepWords(1500, -40, true)),
         1, 1500e-6f, 0},
        {blockBytes(5, broken), 1, 0, -1},
    };
    s.calibrationFactor = 0.007f;
    td.keyboard.type("xxxx");  // lets the error screen's pauses pass at once
    for (const auto& c : cases) {
        s.resultFactor = c.resultFactor;
        // Empties the port, so that bytes a case leaves unread cannot become the start of the next
        // block.
        port->read(100000);
        port->feed(c.bytes);
        BulkMeasurement m = measureBulkBlock(s);
        EXPECT_EQ(m.status, c.status);
        // The tolerance is relative, so the broken block, whose expected value is 0, has to give
        // exactly 0.
        EXPECT_NEAR(m.susceptibility, c.susceptibility, std::abs(c.susceptibility) * 1e-5);
        EXPECT_NEAR(m.drift, 0.0f, 1e-9);
        EXPECT_NEAR(m.standardError, 0.0f, 1e-9);
    }
}

}  // namespace
}  // namespace tevrak::link
