// --replay: what a measurement journal recorded, sent again by the models
// and read by the link as it was read when the journal was written.
#include "sim/replay.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <sstream>

#include "sim/block_synthesis.h"
#include "sim/journal_test_util.h"
#include "sim/qmb4_model.h"
#include "sim/qmb5_model.h"
#include "sim/qmf5_model.h"
#include "sim/sim_rig_test_util.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/link.h"

namespace tevrak::sim {
namespace {

using link::Instrument;
using link::LinkSession;
using link::ProgramKind;
using link::ReadingOutcome;
using testing::blockRaw;
using testing::itemRaw;
using testing::journalLine;
using testing::ordered_json;
using testing::pairsRaw;
using Words = std::vector<std::int16_t>;

// The block words as they go over the line: low byte first.
std::string lineBytes(const Words& words) {
    // Written apart from the model's own conversion, so that the tests do not check that code
    // against itself.
    std::string bytes;
    for (std::int16_t w : words) {
        const auto u = static_cast<std::uint16_t>(w);
        bytes += static_cast<char>(u & 0xff);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// The range word followed by the data, as a journal holds them. Calibration 0.007, result factor
// 1, drift 0.3 and offset -120 are fixed; a fixed seed makes the noise repeatable.
Words wholeBlock(double kappa, std::uint64_t seed, double noise = 0, bool twoBlock = false) {
    std::mt19937_64 rng(seed);
    BlockRecipe recipe{kappa, 0.007, 1, noise, 0.3, -120, twoBlock};
    SynthesizedBlock b = synthesizeBlock(recipe, rng);
    Words w{b.range};
    w.insert(w.end(), b.data.begin(), b.data.end());
    return w;
}

// K data words of a block, the end marker, then the whole block again.
Words endMarkerBlock(double kappa, int k) {
    // With k = 37 this gives 1 + 37 words, the marker and 401 words, 440 in all. The repeat is
    // made with twoBlock set, as the model does after its own end marker.
    Words first = wholeBlock(kappa, 11);
    Words w(first.begin(), first.begin() + 1 + k);
    w.push_back(link::blockWord::endMarker);
    Words again = wholeBlock(kappa, 12, 0, true);
    w.insert(w.end(), again.begin(), again.end());
    return w;
}

// The range counts as a word. Asking for more than the block holds would fill it up with zeros.
Words cutBlock(double kappa, std::size_t words) {
    Words w = wholeBlock(kappa, 3);
    w.resize(words);
    return w;
}

// The breaker stands at index `at`, counted from the range word, and ends the block: at = 300
// leaves 301 words.
Words brokenBlock(double kappa, int at, std::int16_t breaker) {
    Words w = wholeBlock(kappa, 13);
    w.resize(std::size_t(at) + 1);
    w[std::size_t(at)] = breaker;
    return w;
}

// Goes through the journal's own reader with no one to warn, so a line that the reader rejects
// would just be absent from the result.
std::vector<nlohmann::json> journal(const std::string& text) {
    std::istringstream in(text);
    return journal::readJournal(in, "J", {});
}

// kappa is what the bridge measures once the journal is used up.
SimOptions withReplay(Model model, const std::string& text, std::vector<double> kappa = {1000}) {
    SimOptions o;
    o.model = model;
    o.kappa = std::move(kappa);
    o.replay = replayOf(journal(text), model, "J", {});
    return o;
}

// ---- which lines a model takes ----

TEST(ReplayOfAJournal, TakesTheLinesOfTheModelsFamilyInOrder) {
    const Words a = wholeBlock(100, 1), b = brokenBlock(50, 7, link::blockWord::withoutRange);
    // Lines of the families are mixed on purpose. The null raw and the unknown QMB-6 must vanish
    // without a warning, while the empty block must stay.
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
    // The two models of a family get the same data, whichever of them the journal names. The empty
    // pairs line leaves no trace, but the empty block keeps its place between a and b, since it
    // answers a "B" of its own.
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
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        Replay r = replayOf(journal(text), c.model, "J", [&](const std::string& w) { warnings.push_back(w); });
        const int model = int(c.model);
        EXPECT_EQ(r.blocks, c.blocks) << model;
        EXPECT_EQ(r.pairs, c.pairs) << model;
        EXPECT_EQ(r.items, c.items) << model;
        EXPECT_EQ(r.file, "J");
        // GoogleTest evaluates the streamed part on failure alone, so front() is not called on an
        // empty list.
        EXPECT_TRUE(warnings.empty()) << model << ": " << warnings.front();
    }
}

TEST(ReplayOfAJournal, ALineOfTheFamilyWithoutItsDataIsSkippedWithAWarning) {
    const Words a = wholeBlock(100, 1);
    // The damaged line gets a time of its own, because the warning names a line by its time.
    const std::string time = "2026-12-25T10:00:00.000+01:00";
    // Each raw misses its family's form in one way. The numbers matter: a cast to 16 bits would
    // turn 40000 into -25536 and 2^64 - 1 into -1, and both would pass for words of a block.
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
    // Indexed by the value of Model, so the order must follow that enumeration.
    const char* instrument[] = {"QMB-5R", "QMB-5", "QMB-4", "QMB-4W", "QMF-5"};
    for (const auto& c : cases) {
        const std::string name = instrument[int(c.model)];
        // One good line for each family surrounds the damaged one, so whichever model is asked has
        // exactly one reading left.
        const std::string text = journalLine("QMB-5", blockRaw(a)) + journalLine(name, c.raw, time) +
                                 journalLine("QMB-4", pairsRaw({{"5", "5"}})) + journalLine("QMF-5", itemRaw("1E-6"));
        std::vector<std::string> warnings;
        Replay r = replayOf(journal(text), c.model, "J", [&](const std::string& w) { warnings.push_back(w); });
        // The whole list is compared: the damaged line must be told once and the lines of other
        // families not at all.
        EXPECT_EQ(warnings, std::vector<std::string>{"J: the line of " + time + " has no " +
                                                     (name.rfind("QMB-5", 0) == 0   ? "QMB-5R or QMB-5"
                                                      : name.rfind("QMB-4", 0) == 0 ? "QMB-4 or QMB-4W"
                                                                                    : "QMF-5") +
                                                     " data in raw (skipped)"})
            << c.what;
        EXPECT_EQ(r.blocks.size() + r.pairs.size() + r.items.size(), 1u) << c.what;
    }
}

// The replay reads its journal through the journal's reader, with the
// same bounds: a deeply nested line and a huge one are skipped with the
// reader's warning, the blocks around them are replayed.
TEST(ReplayOfAJournal, DeepAndHugeLinesAreSkippedWithTheReadersWarning) {
    const Words a = wholeBlock(100, 1), b = wholeBlock(200, 2);
    // A good line with a member of 100000 nested arrays put in front; substr(1) drops its own
    // opening brace. But for the depth it would count as a third block.
    const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "," +
                             journalLine("QMB-5", blockRaw(a)).substr(1);
    // At five characters a word, 300000 words come to about 1.5 million bytes. The assertion below
    // guards the test: if the limit were raised past that, the line would no longer be too long.
    const std::string huge = journalLine("QMB-5", blockRaw(Words(300000, 8192)));
    ASSERT_GT(huge.size(), journal::maxLineBytes);
    tevrak::TempFolder dir;
    dir.write("j.jsonl", journalLine("QMB-5", blockRaw(a)) + deep + huge + journalLine("QMB-5", blockRaw(b)));
    std::vector<std::string> warnings;
    const std::string path = (dir.path() / "j.jsonl").string();
    const Replay r = readReplay(path, Model::qmb5, [&](const std::string& w) { warnings.push_back(w); });
    // Both good blocks must survive, the one before the bad lines and the one after them.
    EXPECT_EQ(r.blocks, (std::vector<Words>{a, b}));
    EXPECT_EQ(warnings, (std::vector<std::string>{path + ": line 2 nests deeper than 64 levels (skipped)",
                                                  path + ": line 3 is longer than 1048576 bytes (skipped)"}));
}

// A FIFO (or anything but a file) named as the journal would keep the
// bridge waiting for a writer: it is refused at once.
TEST(ReplayOfAJournal, AFifoIsRefused) {
    tevrak::TempFolder dir;
    const std::string fifo = (dir.path() / "j.jsonl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading waits for a writer, and this one has none. The time limit turns
    // such a wait into a failure instead of a test run that hangs.
    const std::string said = tevrak::endsWithin(5, [&]() -> std::string {
        try {
            readReplay(fifo, Model::qmb5, {});
        } catch (const OptionError& e) {
            return e.what();
        }
        // Reached if the FIFO was accepted; the text then shows up in the failed comparison.
        return "read";
    });
    EXPECT_EQ(said, "--replay: cannot read " + fifo);
}

// ---- what the models send ----

struct BlockCase {
    const char* name;
    Words words;
};

// Prints the name in a failure instead of the bytes of the struct.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class Qmb5Replay : public ::testing::TestWithParam<BlockCase> {};

// Each "B" gets "** BULK" and then the recorded words exactly, whatever they
// are; the next "B" measures the first --kappa value.
TEST_P(Qmb5Replay, SendsTheRecordedWordsAfterBulk) {
    const BlockCase& c = GetParam();
    // Differs from the cases in kappa, seed and noise, so a block sent twice or out of order would
    // show.
    const Words other = wholeBlock(2500, 5, 3.0);
    SimOptions o = withReplay(Model::qmb5, journalLine("QMB-5", blockRaw(c.words)) + journalLine("QMB-5", blockRaw(other)),
                              {100, 2000});
    Qmb5Model m(o);
    // Commands other than "B" must not use up a recorded block.
    EXPECT_EQ(m.answerTo("h"), bridgeLine("** LEVEL SET"));
    EXPECT_EQ(m.answerTo("Z"), bridgeLine("** END OF ZEROING"));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(c.words));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(other));
    EXPECT_EQ(m.replayed(), 2);
    // 100 E-6 reads on range 3 (see KappaListOnePerMeasurementLastRepeated).
    const std::string next = m.answerTo("B");
    // "** BULK" with CR LF takes 9 bytes, then come 401 words of two bytes.
    ASSERT_EQ(next.size(), 9u + 2 * 401);
    // Byte 9 is the low byte of the range word. If the journal's blocks counted as measurements,
    // the third "B" would take the last kappa, 2000, and show range 5.
    EXPECT_EQ(next[9], 3) << "not the first --kappa value";
    // measurements() does count the recorded blocks; just the choice of kappa and of the faulty
    // block leaves them out.
    EXPECT_EQ(m.measurements(), 3);
}

// The cases go from a whole block to words no bridge needs to have sent: ByHand has seven of them.
// EndMarkerAtOnce has the marker right after the range word, at index 1. The words must pass
// unchanged in all of them, with no repair and no padding.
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
    // The empty block takes the first "B", so the real one is sent in answer to the second and not
    // moved forward.
    Qmb5Model m(withReplay(Model::qmb5r, journalLine("QMB-5R", blockRaw({})) + journalLine("QMB-5R", blockRaw(a))));
    EXPECT_EQ(m.answerTo("B"), bridgeLine("** STOP"));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(a));
}

// Block faults are the measured blocks' own: --fault-on counts from the
// first block after the journal's.
TEST(Qmb5ReplayNoBlock, BlockFaultsLeaveTheRecordedBlocksAlone) {
    const Words a = wholeBlock(300, 4);
    SimOptions o = withReplay(Model::qmb5, journalLine("QMB-5", blockRaw(a)));
    o.blockError = BlockError::positionError;
    o.blockErrorAt = 20;
    // The second block after the journal's, which is the third "B" here.
    o.faultMeasurement = 2;
    // Replaced replies work beside a replay; only the block faults keep away from it.
    o.replies["R0"] = "** MANUAL RANGE";
    Qmb5Model m(o);
    EXPECT_EQ(m.answerTo("R"), bridgeLine("** MANUAL RANGE"));
    EXPECT_EQ(m.answerTo("B"), "** BULK\r\n" + lineBytes(a));
    EXPECT_EQ(m.answerTo("B").size(), 9u + 2 * 401);
    // An error word at index 20 ends the block after 21 words.
    EXPECT_EQ(m.answerTo("B").size(), 9u + 2 * 21);
}

TEST(Qmb4Replay, PairsAcrossLinesInOrderThenKappa) {
    SimOptions o = withReplay(Model::qmb4w,
                              journalLine("QMB-4W", pairsRaw({{"1999", "10"}, {"1500", "11"}})) +
                                  journalLine("QMB-4W", pairsRaw({{"0020", "5"}})) +
                                  journalLine("QMB-4", pairsRaw({{"-35", "1"}})),
                              {1234, 40});
    // One "W" comes before each result, recorded or measured, so the journal's pairs follow the
    // usual course of "G".
    o.waitAnswers = 1;
    Qmb4Model m(o);
    // The last pair names range 1, yet 1234 is read on range 5: pairs leave the switch alone. 40
    // is too low on range 5 and is read again on range 1, where 40 / 0.05 is 800 counts.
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
    SimOptions o = withReplay(Model::qmb4, journalLine("QMB-4", pairsRaw({{"1999", "10"}})));
    o.waitAnswers = 0;
    o.readings = {{"20", "5"}, {"1000", "2"}};
    Qmb4Model m(o);
    // Pairs first, then the explicit readings with the last one repeated, so kappa is not reached.
    for (const char* expected : {"1999,10", "20,5", "1000,2", "1000,2"})
        EXPECT_EQ(m.answerTo("G").back().bytes, std::string("E\r\n") + expected + "\r\n");
}

TEST(Qmf5Replay, ItemsAsRecordedThenKappa) {
    // The plus sign and the leading blank must survive, since the items are sent as text and not
    // formatted anew by siItem().
    Qmf5Model m(withReplay(Model::qmf5,
                           journalLine("QMF-5", itemRaw("+0.00123456")) + journalLine("QMF-5", itemRaw(" 1.2500E-05")),
                           {3.25}));
    EXPECT_EQ(m.nextItem(), "+0.00123456\r\n");
    EXPECT_EQ(m.nextItem(), " 1.2500E-05\r\n");
    EXPECT_EQ(m.nextItem(), siItem(3.25));
    EXPECT_EQ(m.nextItem(), siItem(3.25));
}

// ---- the link reads a replayed journal ----

struct JournalFile {
    // A test creates this before its rig, so the rig is destroyed first and the folder outlasts
    // it.
    explicit JournalFile(const std::string& text) { folder.write("day.jsonl", text); }
    std::string path() const { return (folder.path() / "day.jsonl").string(); }
    TempFolder folder;
};

struct LinkRig : testing::SimRig<LinkSession> {
    LinkRig(const std::vector<std::string>& simArgs, ProgramKind kind, Instrument model) : SimRig(simArgs, kind) {
        s.instrument = model;
        s.portName = "COM1:";
        // The link's whole-second pauses pass at once; a QMB-4's range
        // prompts take the keys instead.
        if (model != Instrument::qmb4 && model != Instrument::qmb4w) keyboard.type("k");
    }
};

// The arguments in `more` come last, after the short delays that keep the tests quick.
std::vector<std::string> simArgs(const std::string& model, const JournalFile& j, std::vector<std::string> more) {
    std::vector<std::string> args{"--model", model, "--replay", j.path(), "--zero-delay", "0.1", "--measure-delay",
                                  "0", "--no-pace"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The reading of each replayed block is the one its journal line holds,
// from the fit of its words; then the bridge measures --kappa.
TEST(ReplayWithLink, ReplayedBlocksReadAsTheirJournalLines) {
    // Whole, repeated after an end marker, broken off, empty and whole again: after a line without
    // a reading the link must be ready for the next block.
    const ordered_json lines[] = {
        blockRaw(wholeBlock(1523.7, 21, 6.0)),
        blockRaw(endMarkerBlock(-35.5, 37), true),
        blockRaw(brokenBlock(95.4, 300, link::blockWord::positionError), false, true),
        blockRaw({}),
        blockRaw(wholeBlock(12004.5, 22, 2.0)),
    };
    std::string text;
    for (const auto& raw : lines) text += journalLine("QMB-5R", raw);
    JournalFile j(text);
    LinkRig rig(simArgs("QMB-5R", j, {"--kappa", "410.9"}), ProgramKind::tivan, Instrument::qmb5r);
    LinkSession& s = rig.s;
    link::startBridgeLink(s);
    for (const auto& raw : lines) {
        // A mark that shows whether the link stored a reading: where the journal has null, it must
        // still be -1 afterwards.
        s.currentReading = -1;
        const ReadingOutcome outcome = link::readBulkBridge(s);
        if (raw["susceptibility"].is_null()) {
            EXPECT_EQ(outcome, ReadingOutcome::noReading);
            EXPECT_EQ(s.currentReading, -1.0f);
        } else {
            ASSERT_EQ(outcome, ReadingOutcome::normal);
            // The journal holds SI units and the link E-6, hence the factor of a million. The same
            // words go through the same fit, so the match is to float precision and not to a
            // tolerance.
            EXPECT_FLOAT_EQ(s.currentReading, journal::floatOf(raw["susceptibility"]) * 1000000.0f);
        }
    }
    // The five lines are used up, and the sixth "B" is measured from --kappa. The tolerance of
    // 2e-4 allows about 0.08 here.
    ASSERT_EQ(link::readBulkBridge(s), ReadingOutcome::normal);
    EXPECT_NEAR(s.currentReading, 410.9, 410.9 * 2e-4);
}

TEST(ReplayWithLink, SynthesizedBlocksReplayedReadTheirKappa) {
    JournalFile j(journalLine("QMB-5", blockRaw(wholeBlock(842.2, 31, 1.0))) +
                  journalLine("QMB-5", blockRaw(endMarkerBlock(0.8, 15), true)));
    LinkRig rig(simArgs("QMB-5", j, {}), ProgramKind::brolix, Instrument::qmb5);
    link::startBridgeLink(rig.s);
    // Compared with the kappa the blocks were made from, not with the journal's value, hence the
    // wider bound: about 1.7 for 842.2 and 0.0016 for 0.8.
    for (double kappa : {842.2, 0.8}) {
        ASSERT_EQ(link::readBulkBridge(rig.s), ReadingOutcome::normal);
        EXPECT_NEAR(rig.s.currentReading, kappa, kappa * 2e-3);
    }
}

TEST(ReplayWithLink, ABrokenOffBlockIsReportedAsFromALiveBridge) {
    // The error word stands at index 12, so 13 words are sent and the link has to stop there
    // instead of waiting for the rest.
    JournalFile j(journalLine("QMB-5", blockRaw(brokenBlock(95.4, 12, link::blockWord::withoutRange), false, true)));
    LinkRig rig(simArgs("QMB-5", j, {}), ProgramKind::brolix, Instrument::qmb5);
    link::startBridgeLink(rig.s);
    EXPECT_EQ(link::readBulkBridge(rig.s), ReadingOutcome::noReading);
    EXPECT_EQ(rig.screen(1, 1), "** WITHOUT RANGE\n");
    // The next "B" must not be upset by the broken block. No --kappa is given, so the bridge
    // measures 1000.
    ASSERT_EQ(link::readBulkBridge(rig.s), ReadingOutcome::normal);
    EXPECT_NEAR(rig.s.currentReading, 1000, 1000 * 2e-4);
}

TEST(ReplayWithLink, QmbFourPairsWithARangeChangeThenKappa) {
    // 1999 on range 10 is too high and 20 on range 5 too low, so the link asks for another range
    // both times and takes the second pair of the line. The null line brings nothing.
    JournalFile j(journalLine("QMB-4", pairsRaw({{"1999", "10"}, {"1500", "11"}})) +
                  journalLine("QMB-4", pairsRaw({{"20", "5"}, {"1000", "2"}})) + journalLine("QMB-4", nullptr));
    LinkRig rig(simArgs("QMB-4", j, {"--kappa", "640.4", "--wait-answers", "1"}), ProgramKind::brolix,
                Instrument::qmb4);
    link::openSerialChannel(rig.s, Instrument::qmb4);
    rig.keyboard.answer("");  // change range, re-measure
    rig.keyboard.answer("");
    // 1500 counts of 100 on range 11, 1000 counts of 0.1 on range 2, and then 640.4 of --kappa,
    // which the bridge sends as 640 whole counts on range 5.
    for (float expected : {150000.0f, 100.0f, 640.0f}) {
        ASSERT_EQ(link::readStaticBridge(rig.s), ReadingOutcome::normal) << rig.screen();
        EXPECT_FLOAT_EQ(rig.s.currentReading, expected);
    }
    // Both prepared answers must be gone: one left over would mean that a range change was not
    // asked for.
    EXPECT_EQ(rig.keyboard.pending(), 0u) << "range prompts answered";
}

TEST(ReplayWithLink, QmfFiveItemsThenKappa) {
    JournalFile j(journalLine("QMF-5", itemRaw("+0.00123456")) + journalLine("QMF-5", itemRaw("1.2500E-05")));
    LinkRig rig(simArgs("QMF-5", j, {"--kappa", "-3.25", "--interval", "0.2"}), ProgramKind::brolix,
                Instrument::qmf5);
    link::openSerialChannel(rig.s, Instrument::qmf5);
    // The link turns SI units into E-6, so "+0.00123456" reads 1234.56. The two recorded items are
    // written differently, and both forms have to be understood.
    for (float kappa : {1234.56f, 12.5f, -3.25f}) {
        ASSERT_EQ(link::readMiniBridge(rig.s), ReadingOutcome::normal);
        EXPECT_NEAR(rig.s.currentReading, kappa, std::abs(kappa) * 1e-5f);
    }
}

}  // namespace
}  // namespace tevrak::sim
