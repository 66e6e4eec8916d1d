// --replay with the link on a pseudo-terminal, and a journal that is no
// file: what a replay needs of POSIX.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "sim/journal_test_util.h"
#include "sim/posix/sim_rig_test_util.h"
#include "sim/replay.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/link.h"

namespace tevrak::sim {
namespace {

using link::Instrument;
using link::LinkSession;
using link::ProgramKind;
using link::ReadingOutcome;
using testing::blockRaw;
using testing::brokenBlock;
using testing::endMarkerBlock;
using testing::itemRaw;
using testing::journalLine;
using testing::ordered_json;
using testing::pairsRaw;
using testing::wholeBlock;

// A FIFO (or anything but a file) named as the journal would keep the
// bridge waiting for a writer: it is refused at once.
TEST(ReplayOfAJournal, AFifoIsRefused) {
    tevrak::TempFolder dir;
    const std::string fifo = (dir.path() / "j.jsonl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens the FIFO, so a plain blocking open for reading would not return; the
    // call runs under a limit of 5 for that reason, and a hang becomes a failed test.
    const std::string said = tevrak::endsWithin(5, [&]() -> std::string {
        try {
            readReplay(fifo, Model::qmb5, {});
        } catch (const OptionError& e) {
            return e.what();
        }
        // Reached only when readReplay returned without an OptionError; the comparison below then
        // fails and shows this word.
        return "read";
    });
    EXPECT_EQ(said, "--replay: cannot read " + fifo);
}

// The tests declare this before the rig, so the rig, and with it the simulator's thread, is gone
// before the folder is.
struct JournalFile {
    explicit JournalFile(const std::string& text) { folder.write("day.jsonl", text); }
    std::string path() const { return (folder.path() / "day.jsonl").string(); }
    TempFolder folder;
};

// The base constructor has already started the simulator's thread when this body runs. Only the
// program's side is set here, before a test opens the link.
struct ReplayRig : testing::SimRig<LinkSession> {
    ReplayRig(const std::vector<std::string>& simArgs, ProgramKind kind, Instrument model) : SimRig(simArgs, kind) {
        s.instrument = model;
        s.portName = "COM1:";
        // The link's whole-second pauses pass at once; a QMB-4's range
        // prompts take the keys instead.
        if (model != Instrument::qmb4 && model != Instrument::qmb4w) keyboard.type("k");
    }
};

// The test's own arguments follow the fixed ones, so a test adds --kappa or --interval without
// naming the model and the journal again.
std::vector<std::string> simArgs(const std::string& model, const JournalFile& j, std::vector<std::string> more) {
    std::vector<std::string> args{"--model", model, "--replay", j.path(), "--zero-delay", "0.1", "--measure-delay",
                                  "0", "--no-pace"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The reading of each replayed block is the one its journal line holds,
// from the fit of its words; then the bridge measures --kappa.
TEST(ReplayWithLink, ReplayedBlocksReadAsTheirJournalLines) {
    const ordered_json lines[] = {
        blockRaw(wholeBlock(1523.7, 21, 6.0)),
        blockRaw(endMarkerBlock(-35.5, 37), true),
        blockRaw(brokenBlock(95.4, 300, link::blockWord::positionError), false, true),
        blockRaw({}),
        blockRaw(wholeBlock(12004.5, 22, 2.0)),
    };
    // One journal line for each entry, in the same order, so that the loop of readings below keeps
    // step with the replay.
    std::string text;
    for (const auto& raw : lines) text += journalLine("QMB-5R", raw);
    JournalFile j(text);
    ReplayRig rig(simArgs("QMB-5R", j, {"--kappa", "410.9"}), ProgramKind::tivan, Instrument::qmb5r);
    LinkSession& s = rig.s;
    link::startBridgeLink(s);
    for (const auto& raw : lines) {
        // No block here reads as -1, so a value left over from the block before cannot pass for a
        // new one, and a reading that fails must leave the -1 as it is.
        s.currentReading = -1;
        const ReadingOutcome outcome = link::readBulkBridge(s);
        if (raw["susceptibility"].is_null()) {
            EXPECT_EQ(outcome, ReadingOutcome::noReading);
            EXPECT_EQ(s.currentReading, -1.0f);
        } else {
            ASSERT_EQ(outcome, ReadingOutcome::normal);
            // The journal holds the susceptibility in SI and the session in E-6: about 0.0015237
            // in the first line is 1523.7 here.
            EXPECT_FLOAT_EQ(s.currentReading, journal::floatOf(raw["susceptibility"]) * 1000000.0f);
        }
    }
    // The five journal lines are used up, so this sixth reading must come from --kappa; it may be
    // off by about 0.08.
    ASSERT_EQ(link::readBulkBridge(s), ReadingOutcome::normal);
    EXPECT_NEAR(s.currentReading, 410.9, 410.9 * 2e-4);
}

TEST(ReplayWithLink, SynthesizedBlocksReplayedReadTheirKappa) {
    JournalFile j(journalLine("QMB-5", blockRaw(wholeBlock(842.2, 31, 1.0))) +
                  journalLine("QMB-5", blockRaw(endMarkerBlock(0.8, 15), true)));
    ReplayRig rig(simArgs("QMB-5", j, {}), ProgramKind::brolix, Instrument::qmb5);
    link::startBridgeLink(rig.s);
    for (double kappa : {842.2, 0.8}) {
        ASSERT_EQ(link::readBulkBridge(rig.s), ReadingOutcome::normal);
        // The tolerance is relative, so the weak block is held as tightly as the strong one: 842.2
        // may be off by about 1.7, 0.8 by 0.0016.
        EXPECT_NEAR(rig.s.currentReading, kappa, kappa * 2e-3);
    }
}

TEST(ReplayWithLink, ABrokenOffBlockIsReportedAsFromALiveBridge) {
    JournalFile j(journalLine("QMB-5", blockRaw(brokenBlock(95.4, 12, link::blockWord::withoutRange), false, true)));
    ReplayRig rig(simArgs("QMB-5", j, {}), ProgramKind::brolix, Instrument::qmb5);
    link::startBridgeLink(rig.s);
    EXPECT_EQ(link::readBulkBridge(rig.s), ReadingOutcome::noReading);
    // The notice is looked for on row 1 alone, before the next reading can write over it.
    EXPECT_EQ(rig.screen(1, 1), "** WITHOUT RANGE\n");
    ASSERT_EQ(link::readBulkBridge(rig.s), ReadingOutcome::normal);
    // The journal had one line and no --kappa is given, so 1000 is what the bridge measures by
    // default.
    EXPECT_NEAR(rig.s.currentReading, 1000, 1000 * 2e-4);
}

TEST(ReplayWithLink, QmbFourPairsWithARangeChangeThenKappa) {
    // Counts and ranges of two readings that each need a second measurement, then a line without
    // raw data, which gives no pair: the third reading is --kappa, 640.4 coming as 640 whole
    // counts.
    JournalFile j(journalLine("QMB-4", pairsRaw({{"1999", "10"}, {"1500", "11"}})) +
                  journalLine("QMB-4", pairsRaw({{"20", "5"}, {"1000", "2"}})) + journalLine("QMB-4", nullptr));
    ReplayRig rig(simArgs("QMB-4", j, {"--kappa", "640.4", "--wait-answers", "1"}), ProgramKind::brolix,
                Instrument::qmb4);
    link::openSerialChannel(rig.s, Instrument::qmb4);
    // Queued beforehand because the prompts come in the middle of a reading. 1999 on range 10 is
    // too high and 20 on range 5 too low; the pairs that follow give 1500 x 100 = 150000 and 1000
    // x 0.1 = 100.
    rig.keyboard.answer("");  // change range, re-measure
    rig.keyboard.answer("");
    for (float expected : {150000.0f, 100.0f, 640.0f}) {
        ASSERT_EQ(link::readStaticBridge(rig.s), ReadingOutcome::normal) << rig.screen();
        EXPECT_FLOAT_EQ(rig.s.currentReading, expected);
    }
    EXPECT_EQ(rig.keyboard.pending(), 0u) << "range prompts answered";
}

TEST(ReplayWithLink, QmfFiveItemsThenKappa) {
    JournalFile j(journalLine("QMF-5", itemRaw("+0.00123456")) + journalLine("QMF-5", itemRaw("1.2500E-05")));
    ReplayRig rig(simArgs("QMF-5", j, {"--kappa", "-3.25", "--interval", "0.2"}), ProgramKind::brolix,
                Instrument::qmf5);
    link::openSerialChannel(rig.s, Instrument::qmf5);
    // The first two are the journal's items in E-6, one written as a plain decimal and one with an
    // exponent; the third is --kappa.
    for (float kappa : {1234.56f, 12.5f, -3.25f}) {
        ASSERT_EQ(link::readMiniBridge(rig.s), ReadingOutcome::normal);
        // The tolerance needs the absolute value: with -3.25 it would be negative and no reading
        // could meet it.
        EXPECT_NEAR(rig.s.currentReading, kappa, std::abs(kappa) * 1e-5f);
    }
}

}  // namespace
}  // namespace tevrak::sim
