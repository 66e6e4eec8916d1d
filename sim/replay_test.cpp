// --replay: what a measurement journal recorded, sent again by the models
// and read by the link as it was read when the journal was written.
#include "sim/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>

#include "sim/journal_test_util.h"
#include "sim/qmb4_model.h"
#include "sim/qmb5_model.h"
#include "sim/qmf5_model.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/testing/test_devices.h"

namespace tevrak::sim {
namespace {

using testing::blockRaw;
using testing::brokenBlock;
using testing::cutBlock;
using testing::endMarkerBlock;
using testing::itemRaw;
using testing::journalLine;
using testing::ordered_json;
using testing::pairsRaw;
using testing::wholeBlock;
using testing::Words;

// The block words as they go over the line: low byte first.
std::string lineBytes(const Words& words) {
    // Two bytes for each word: 8193, which is 0x2001, goes as 01 20, and -8192, which is 0xe000,
    // as 00 e0.
    std::string bytes;
    for (std::int16_t w : words) {
        // The unsigned form keeps sign bits out of the shift: -1 becomes 0xffff and goes as ff ff.
        const auto u = static_cast<std::uint16_t>(w);
        bytes += static_cast<char>(u & 0xff);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::vector<nlohmann::json> journal(const std::string& text) {
    std::istringstream in(text);
    return journal::readJournal(in, "J", {});
}

// The same model picks the lines and runs the bridge; kappa is what it measures once the recorded
// part is used up.
SimOptions withReplay(Model model, const std::string& text, std::vector<double> kappa = {1000}) {
    SimOptions o;
    o.model = model;
    o.kappa = std::move(kappa);
    o.replay = replayOf(journal(text), model, "J", {});
    return o;
}

// ---- which lines a model takes ----

TEST(ReplayOfAJournal, TakesTheLinesOfTheModelsFamilyInOrder) {
    // The line with null raw gives nothing, whereas the QMB-5 line with an empty block is kept as
    // empty Words. QMB-6 belongs to none of the families tested, so its line must turn up in no
    // list.
    const Words a = wholeBlock(100, 1), b = brokenBlock(50, 7, link::blockWord::withoutRange);
    const std::string text = journalLine("QMB-5R", blockRaw(a)) +                          //
                             journalLine("QMB-4", pairsRaw({{"1999", "10"}, {"1500", "11"}})) +  //
                             journalLine("QMB-5", blockRaw({})) +                          // no block came
                             journalLine("QMB-5", nullptr) +                               // typed in
                             journalLine("QMF-5", itemRaw("+0.00123456")) +                //
                             journalLine("QMB-4W", pairsRaw({{"234", "6"}})) +             //
                             journalLine("QMB-5", blockRaw(b, false, true)) +              //
                             journalLine("QMB-4", pairsRaw({})) +                          // nothing came
                             journalLine("QMF-5", itemRaw("1.2500E-05")) +                 //
                             journalLine("QMB-6", itemRaw("9"));
    // Either model of a family gets the lines of both. Pairs of separate lines run together: 2
    // from the first, 1 from the QMB-4W line and 0 from the empty one make 3.
    const struct {
        Model model;
        std::vector<Words> blocks;
        std::vector<StaticReading> pairs;
        std::vector<std::string> items;
    } cases[] = {
        {Model::qmb5, {a, {}, b}, {}, {}},
        {Model::qmb5r, {a, {}, b}, {}, {}},
        {Model::qmb4, {}, {{"1999", "10"}, {"1500", "11"}, {"234", "6"}}, {}},
        {Model::qmb4w, {}, {{"1999", "10"}, {"1500", "11"}, {"234", "6"}}, {}},
        {Model::qmf5, {}, {}, {"+0.00123456", "1.2500E-05"}},
    };
    // Lines of other families are passed over without a warning. The call of warnings.front() is
    // reached only when the check fails, so an empty list is not asked for its first element.
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        Replay r = replayOf(journal(text), c.model, "J", [&](const std::string& w) { warnings.push_back(w); });
        const int model = int(c.model);
        EXPECT_EQ(r.blocks, c.blocks) << model;
        EXPECT_EQ(r.pairs, c.pairs) << model;
        EXPECT_EQ(r.items, c.items) << model;
        EXPECT_EQ(r.file, "J");
        EXPECT_TRUE(warnings.empty()) << model << ": " << warnings.front();
    }
}

TEST(ReplayOfAJournal, ALineOfTheFamilyWithoutItsDataIsSkippedWithAWarning) {
    const Words a = wholeBlock(100, 1);
    const std::string time = "2026-12-25T10:00:00.000+01:00";
    // Words are signed 16-bit numbers, so 40000 is refused for being above 32767. Text and
    // fractions are refused too, not converted to fit.
    const struct {
        const char* what;
        Model model;
        ordered_json raw;
    } cases[] = {
        {"a word above 16 bits", Model::qmb5, {{"words", {5, 40000}}}},
        {"a word of 2^64 - 1, which would wrap to -1", Model::qmb5, {{"words", {5, 18446744073709551615ull}}}},
        {"a word that is no number", Model::qmb5, {{"words", {5, "8192"}}}},
        {"a word with a fraction", Model::qmb5, {{"words", {5, 8192.5}}}},
        {"words missing", Model::qmb5r, {{"range", 5}}},
        {"raw not an object", Model::qmb5, "words"},
        {"a range missing", Model::qmb4, {{"pairs", {{{"reading", "1"}}}}}},
        {"a reading as a number", Model::qmb4w, {{"pairs", {{{"reading", 1}, {"range", "5"}}}}}},
        {"an item as a number", Model::qmf5, {{"item", 1.25e-5}}},
    };
    // Indexed by the number of the Model value, so the names must stand in the order of the
    // enumeration.
    const char* instrument[] = {"QMB-5R", "QMB-5", "QMB-4", "QMB-4W", "QMF-5"};
    for (const auto& c : cases) {
        const std::string name = instrument[int(c.model)];
        const std::string text = journalLine("QMB-5", blockRaw(a)) + journalLine(name, c.raw, time) +
                                 journalLine("QMB-4", pairsRaw({{"5", "5"}})) + journalLine("QMF-5", itemRaw("1E-6"));
        std::vector<std::string> warnings;
        Replay r = replayOf(journal(text), c.model, "J", [&](const std::string& w) { warnings.push_back(w); });
        // rfind with position 0 tests for a prefix, so both models of a family expect the same
        // text. Comparing whole lists also shows that the good lines cause no warning.
        EXPECT_EQ(warnings, std::vector<std::string>{"J: the line of " + time + " has no " +
                                                     (name.rfind("QMB-5", 0) == 0   ? "QMB-5R or QMB-5"
                                                      : name.rfind("QMB-4", 0) == 0 ? "QMB-4 or QMB-4W"
                                                                                    : "QMF-5") +
                                                     " data in raw (skipped)"})
            << c.what;
        // Three good lines went in, one to a family, so the three lists together hold 1: this
        // family's good line and nothing of the faulty one.
        EXPECT_EQ(r.blocks.size() + r.pairs.size() + r.items.size(), 1u) << c.what;
    }
}

// The replay reads its journal through the journal's reader, with the
// same bounds: a deeply nested line and a huge one are skipped with the
// reader's warning, the blocks around them are replayed.
TEST(ReplayOfAJournal, DeepAndHugeLinesAreSkippedWithTheReadersWarning) {
    const Words a = wholeBlock(100, 1), b = wholeBlock(200, 2);
    // substr(1) drops the opening brace of a good line, so the nested value becomes its first
    // member and the line stays valid JSON. At a little over 200000 bytes it is under the length
    // limit: its depth alone gets it skipped.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "," +
                             journalLine("QMB-5", blockRaw(a)).substr(1);
    // Each 8192 with its comma takes at least five bytes, so 300000 words make about 1500000,
    // above the limit of 1048576.
    const std::string huge = journalLine("QMB-5", blockRaw(Words(300000, 8192)));
    ASSERT_GT(huge.size(), journal::maxLineBytes);
    tevrak::TempFolder dir;
    // The bad lines are the second and third, hence the numbers in the warnings. Getting b shows
    // that the reader finds the start of the line after the huge one.
    dir.write("j.jsonl", journalLine("QMB-5", blockRaw(a)) + deep + huge + journalLine("QMB-5", blockRaw(b)));
    std::vector<std::string> warnings;
    const std::string path = (dir.path() / "j.jsonl").string();
    const Replay r = readReplay(path, Model::qmb5, [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(r.blocks, (std::vector<Words>{a, b}));
    EXPECT_EQ(warnings, (std::vector<std::string>{path + ": line 2 nests deeper than 64 levels (skipped)",
                                                  path + ": line 3 is longer than 1048576 bytes (skipped)"}));
}

// ---- what the models send ----

struct BlockCase {
    const char* name;
    Words words;
};

// GoogleTest finds this by the argument's type and prints the name in place of the struct's
// contents.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Qmb5Replay : public ::testing::TestWithParam<BlockCase> {};

// Each "B" gets "** BULK" and then the recorded words exactly, whatever they
// are; the next "B" measures the first --kappa value.
TEST_P(Qmb5Replay, SendsTheRecordedWordsAfterBulk) {
    // A whole block follows the case's own, so a block that is cut short or holds an error word
    // must not shift what the next B sends.
    const BlockCase& c = GetParam();
    const Words other = wholeBlock(2500, 5, 3.0);
    SimOptions o = withReplay(Model::qmb5, journalLine("QMB-5", blockRaw(c.words)) + journalLine("QMB-5", blockRaw(other)),
                              {100, 2000});
    Qmb5Model m(o);
    // Commands other than B use up no recorded block: after h, Z and two B, replayed() is 2.
    EXPECT_EQ(m.answerTo("h"), bridgeLine("** LEVEL SET"));
    EXPECT_EQ(m.answerTo("Z"), bridgeLine("** END OF ZEROING"));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(c.words));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(other));
    EXPECT_EQ(m.replayed(), 2);
    // 100 E-6 reads on range 3 (see KappaListOnePerMeasurementLastRepeated).
    const std::string next = m.answerTo("B");
    // The reply line takes 9 bytes, 7 for ** BULK and 2 for CR LF; 401 words of two bytes follow,
    // 811 bytes in all.
    ASSERT_EQ(next.size(), 9u + 2 * 401);
    EXPECT_EQ(next[9], 3) << "not the first --kappa value";
    // Replayed and measured blocks both count here, 2 and 1.
    EXPECT_EQ(m.measurements(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Replay, Qmb5Replay,
    ::testing::Values(BlockCase{"WholeBlock", wholeBlock(1523.7, 2, 4.0)},
                      BlockCase{"EndMarker", endMarkerBlock(842.2, 37)},
                      BlockCase{"EndMarkerAtOnce", endMarkerBlock(842.2, 0)},
                      BlockCase{"PositionError", brokenBlock(95.4, 300, link::blockWord::positionError)},
                      BlockCase{"WithoutRange", brokenBlock(95.4, 1, link::blockWord::withoutRange)},
                      BlockCase{"CutInTheMiddle", cutBlock(95.4, 123)},
                      BlockCase{"ByHand", {5, 8192, 8193, -8192, 0, 32766, -1}}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

TEST(Qmb5ReplayNoBlock, ABWithoutABlockIsAnsweredWithAStatusLine) {
    const Words a = wholeBlock(300, 4);
    // The empty block uses up its place in the replay: the first B gets a status line without **
    // BULK, and the second gets the next line's block.
    Qmb5Model m(withReplay(Model::qmb5r, journalLine("QMB-5R", blockRaw({})) + journalLine("QMB-5R", blockRaw(a))));
    EXPECT_EQ(m.answerTo("B"), bridgeLine("** STOP"));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(a));
}

// Block faults are the measured blocks' own: --fault-on counts from the
// first block after the journal's.
TEST(Qmb5ReplayNoBlock, BlockFaultsLeaveTheRecordedBlocksAlone) {
    const Words a = wholeBlock(300, 4);
    SimOptions o = withReplay(Model::qmb5, journalLine("QMB-5", blockRaw(a)));
    // The fault is set for measurement 2. The first B replays the journal's block, the second is
    // measurement 1 and whole with 401 words, the third is measurement 2 and ends with the word at
    // index 20, so after 21 words.
    o.blockError = BlockError::positionError;
    o.blockErrorAt = 20;
    o.faultMeasurement = 2;
    o.replies["R0"] = "** MANUAL RANGE";
    Qmb5Model m(o);
    EXPECT_EQ(m.answerTo("R"), bridgeLine("** MANUAL RANGE"));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(a));
    EXPECT_EQ(m.answerTo("B").size(), 9u + 2 * 401);
    EXPECT_EQ(m.answerTo("B").size(), 9u + 2 * 21);
}

TEST(Qmb4Replay, PairsAcrossLinesInOrderThenKappa) {
    // 0020 must come back with its zeros, since readings are kept as text. After the four pairs
    // the kappa values follow, and the last is measured again: 40 comes as 40 on range 5 and then
    // as 800 on range 1.
    SimOptions o = withReplay(Model::qmb4w,
                              journalLine("QMB-4W", pairsRaw({{"1999", "10"}, {"1500", "11"}})) +
                                  journalLine("QMB-4W", pairsRaw({{"0020", "5"}})) +
                                  journalLine("QMB-4", pairsRaw({{"-35", "1"}})),
                              {1234, 40});
    // With one wait answer each reading takes two G: the first gets W, the second M and then E
    // with the reading. Replayed readings keep to this as well.
    o.waitAnswers = 1;
    Qmb4Model m(o);
    for (const char* expected : {"1999,10", "1500,11", "0020,5", "-35,1", "1234,5", "40,5", "800,1"}) {
        auto w = m.answerTo("G");
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].bytes, "W\r\n");
        auto p = m.answerTo("G");
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0].bytes, "M\r\n");
        EXPECT_EQ(p[1].bytes, std::string("E\r\n") + expected + "\r\n");
    }
}

TEST(Qmb4Replay, ExplicitReadingsComeAfterThePairs) {
    // The journal's pair goes first, then o.readings, whose last entry is repeated: 1000,2 is
    // expected twice.
    SimOptions o = withReplay(Model::qmb4, journalLine("QMB-4", pairsRaw({{"1999", "10"}})));
    o.waitAnswers = 0;
    o.readings = {{"20", "5"}, {"1000", "2"}};
    Qmb4Model m(o);
    for (const char* expected : {"1999,10", "20,5", "1000,2", "1000,2"})
        EXPECT_EQ(m.answerTo("G").back().bytes, std::string("E\r\n") + expected + "\r\n");
}

TEST(Qmf5Replay, ItemsAsRecordedThenKappa) {
    // Items go out as the recorded text plus CR LF, with the plus sign and the leading blank kept;
    // turning them into numbers and back could lose both.
    Qmf5Model m(withReplay(Model::qmf5,
                           journalLine("QMF-5", itemRaw("+0.00123456")) + journalLine("QMF-5", itemRaw(" 1.2500E-05")),
                           {3.25}));
    EXPECT_EQ(m.nextItem(), "+0.00123456\r\n");
    EXPECT_EQ(m.nextItem(), " 1.2500E-05\r\n");
    EXPECT_EQ(m.nextItem(), siItem(3.25));
    EXPECT_EQ(m.nextItem(), siItem(3.25));
}

}  // namespace
}  // namespace tevrak::sim
