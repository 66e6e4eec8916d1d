/*
 * Asks a QMB-5 model for its answers through answerTo(), which leaves out the pauses, and compares
 * them byte by byte or, after "** BULK", word by word. A model copies its options when it is
 * built, so a test can change them and build a second model without touching the first. Counters
 * for first contact, zeroings and measurements run on within one model, and several tests rely on
 * which call comes first.
 */
#include "sim/qmb5_model.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tevrak/link/block_transfer.h"

namespace tevrak::sim {
namespace {

SimOptions qmb5() {
    SimOptions o;
    o.model = Model::qmb5;
    return o;
}

// Puts the block's words together again, low byte first. A wrong head is reported but does not
// stop the loop, and an odd byte at the end is dropped.
std::vector<std::int16_t> wordsAfterBulk(const std::string& answer) {
    const std::string head = "** BULK\r\n";
    EXPECT_EQ(answer.substr(0, head.size()), head);
    std::vector<std::int16_t> w;
    for (std::size_t i = head.size(); i + 1 < answer.size(); i += 2) {
        auto lo = std::uint16_t(static_cast<unsigned char>(answer[i]));
        auto hi = std::uint16_t(static_cast<unsigned char>(answer[i + 1]));
        w.push_back(std::int16_t(std::uint16_t(lo | (hi << 8))));
    }
    return w;
}

TEST(Qmb5Model, StatusLinesOfAWorkingBridge) {
    Qmb5Model m(qmb5());
    // Blanks fill the text to 20 characters before CR LF; the lines are written out here so that
    // bridgeLine() is not checked against itself.
    EXPECT_EQ(m.answerTo("R"), "** AUTO RANGE       \r\n");
    EXPECT_EQ(m.answerTo("h"), "** LEVEL SET        \r\n");
    EXPECT_EQ(m.answerTo("t"), "** READY            \r\n");
    EXPECT_EQ(m.answerTo("i"), "** COOLING IS OK    \r\n");
    EXPECT_EQ(m.answerTo("Z"), "** END OF ZEROING   \r\n");
    EXPECT_EQ(m.answerTo("Q"), "E1 UNKNOWN COMMAND  \r\n");
    std::vector<std::int16_t> w = wordsAfterBulk(m.answerTo("B"));
    // One range word and 400 data words.
    EXPECT_EQ(w.size(), 401u);
    EXPECT_EQ(m.measurements(), 1);
}

TEST(Qmb5Model, ZeroingErrorOnceOrAlways) {
    SimOptions o = qmb5();
    o.zeroingError = ZeroingError::once;
    Qmb5Model once(o);
    EXPECT_EQ(once.answerTo("Z"), bridgeLine("E7 ZEROING ERROR"));
    EXPECT_EQ(once.answerTo("Z"), bridgeLine("** END OF ZEROING"));
    o.zeroingError = ZeroingError::always;
    Qmb5Model always(o);
    EXPECT_EQ(always.answerTo("Z"), bridgeLine("E7 ZEROING ERROR"));
    EXPECT_EQ(always.answerTo("Z"), bridgeLine("E7 ZEROING ERROR"));
}

TEST(Qmb5Model, RepliesReplaceTheFirstContactOrEveryAnswer) {
    SimOptions o = qmb5();
    o.replies["R0"] = "** AUTO RANGE";
    o.replies["B"] = "E4 POSITION ERROR";
    Qmb5Model m(o);
    EXPECT_EQ(m.answerTo("R"), bridgeLine("** AUTO RANGE"));
    // m holds its own copy, so this reaches m2 alone.
    o.replies["R0"] = "** AUT";
    Qmb5Model m2(o);
    EXPECT_EQ(m2.answerTo("R"), bridgeLine("** AUT"));
    // "R0" is used up and no reply is set for "R", so the built-in text comes back.
    EXPECT_EQ(m2.answerTo("R"), bridgeLine("** AUTO RANGE"));  // only the first
    EXPECT_EQ(m2.answerTo("B"), bridgeLine("E4 POSITION ERROR"));
    EXPECT_EQ(m2.measurements(), 1);  // still counts as a measurement
}

// words is the length of the whole answer after "** BULK", with the range as word 0.
TEST(Qmb5Model, BlockFaults) {
    struct Case {
        const char* name;
        void (*set)(SimOptions&);
        std::size_t words;
        int specialAt;  // index of the special word, or -1
        std::int16_t special;
    };
    // With the end marker the first part is the range and 15 data words, which puts the marker at
    // index 16. The whole block of 401 follows, 418 words in all.
    const Case cases[] = {
        {"position error", [](SimOptions& o) { o.blockError = BlockError::positionError; o.blockErrorAt = 50; }, 51, 50,
         link::blockWord::positionError},
        {"without range", [](SimOptions& o) { o.blockError = BlockError::withoutRange; o.blockErrorAt = 1; }, 2, 1,
         link::blockWord::withoutRange},
        {"cut", [](SimOptions& o) { o.cutBlockWords = 123; }, 123, -1, 0},
        {"end marker", [](SimOptions& o) { o.endMarkerWords = 15; }, 1 + 15 + 1 + 401, 16, link::blockWord::endMarker},
    };
    for (const auto& c : cases) {
        SimOptions o = qmb5();
        c.set(o);
        Qmb5Model m(o);
        std::vector<std::int16_t> w = wordsAfterBulk(m.answerTo("B"));
        EXPECT_EQ(w.size(), c.words) << c.name;
        // The bound keeps a block that came out too short from being read past its end; the size
        // check above has reported it by then.
        if (c.specialAt >= 0 && std::size_t(c.specialAt) < w.size()) {
            EXPECT_EQ(w[c.specialAt], c.special) << c.name;
        }
    }
}

TEST(Qmb5Model, BlockFaultsOnlyInTheChosenMeasurement) {
    SimOptions o = qmb5();
    o.cutBlockWords = 10;
    o.faultMeasurement = 2;
    Qmb5Model m(o);
    // The first and third blocks must stay whole: the fault belongs to measurement 2 and neither
    // starts early nor lasts.
    EXPECT_EQ(wordsAfterBulk(m.answerTo("B")).size(), 401u);
    EXPECT_EQ(wordsAfterBulk(m.answerTo("B")).size(), 10u);
    EXPECT_EQ(wordsAfterBulk(m.answerTo("B")).size(), 401u);
}

TEST(Qmb5Model, GarbageFollowsEveryAnswerButHasNoLineFeed) {
    SimOptions o = qmb5();
    o.garbageBytes = 300;
    Qmb5Model m(o);
    std::string a = m.answerTo("h");
    // The status line takes 20 + 2 bytes. Among 300 random bytes a line feed would turn up more
    // often than not, so the search below has something to catch.
    ASSERT_EQ(a.size(), 22u + 300u);
    EXPECT_EQ(a.substr(0, 22), bridgeLine("** LEVEL SET"));
    EXPECT_EQ(a.find('\n', 22), std::string::npos);
}

TEST(Qmb5Model, KappaListOnePerMeasurementLastRepeated) {
    SimOptions o = qmb5();
    o.kappa = {100, 2000};
    Qmb5Model m(o);
    // Word 0 is the range, which tells the two kappa values apart without a fit of the data.
    auto range = [&] { return wordsAfterBulk(m.answerTo("B"))[0]; };
    // With calibration 0.007 a count is 10^(range-11) SI: 100 E-6 is 10000
    // counts on range 3, 2000 E-6 is 2000 counts on range 5 (20000 on range
    // 4 would not fit).
    EXPECT_EQ(range(), 3);
    EXPECT_EQ(range(), 5);
    EXPECT_EQ(range(), 5);
}

}  // namespace
}  // namespace tevrak::sim
