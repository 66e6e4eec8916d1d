#include "tevrak/link/block_words.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>

#include "tevrak/link/block_transfer.h"
#include "tevrak/link/fake_bridge_test_util.h"
#include "tevrak/link/link.h"

namespace tevrak::link {
namespace {

using testing::stepWords;
using testing::wordsBytes;

std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// A step with drift and a deterministic scatter, so that the fit's rounding
// has something to do.
std::vector<std::int16_t> noisyWords(int step, int drift, unsigned seed) {
    std::vector<std::int16_t> w = stepWords(step);
    for (std::size_t k = 0; k < w.size(); ++k) {
        seed = seed * 1103515245u + 12345u;
        const int scatter = static_cast<int>((seed >> 16) % 61) - 30;
        w[k] = static_cast<std::int16_t>(w[k] + scatter + drift * static_cast<int>(k) / 100);
    }
    return w;
}

std::vector<std::int16_t> join(std::initializer_list<std::vector<std::int16_t>> parts) {
    std::vector<std::int16_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct Case {
    const char* what;
    std::vector<std::int16_t> words;
    float calibration;
    float resultFactor;
    BlockWords::End end;
};

std::vector<Case> cases() {
    const std::int16_t marker = blockWord::endMarker;
    std::vector<std::int16_t> broken = noisyWords(1500, 3, 7);
    broken[120] = blockWord::positionError;
    std::vector<std::int16_t> brokenSecond = stepWords(900, 0, true);
    brokenSecond[30] = blockWord::withoutRange;
    return {
        {"three-block", join({{5}, noisyWords(2345, 0, 1)}), 0.007f, 1, BlockWords::End::complete},
        {"drift, range 4, factor 2", join({{4}, noisyWords(-3100, 17, 2)}), 0.00713f, 2, BlockWords::End::complete},
        {"range 9", join({{9}, noisyWords(40, 1, 3)}), 0.007f, 1.25f, BlockWords::End::complete},
        {"end marker", join({{7}, std::vector<std::int16_t>(30, 8300), {marker, 6}, stepWords(1500, -40, true)}),
         0.007f, 1, BlockWords::End::complete},
        // A block is at most one pass, an end marker and one whole block.
        {"two end markers", join({{7}, {8200, marker, 5, 8100, marker, 6}, stepWords(777, 3, true)}), 0.007f, 1,
         BlockWords::End::brokenOff},
        {"range word of the marker's value", join({{marker}, noisyWords(100, 0, 4)}), 0.007f, 1,
         BlockWords::End::complete},
        {"position error", join({{5}, broken}), 0.007f, 1, BlockWords::End::brokenOff},
        {"no range after an end marker", join({{5}, {8200, marker, 5}, brokenSecond}), 0.007f, 1,
         BlockWords::End::brokenOff},
    };
}

// The words given to the link over a port and as recorded give the same D,
// the same fit and the same susceptibility, to the bit.
TEST(BlockWords, AsTheLinkTakesThem) {
    BlockFits fits;
    for (const Case& c : cases()) {
        TestDevices td;
        LinkSession s{td.devices, ProgramKind::brolix};
        auto p = std::make_unique<ScriptedSerialPort>(td.clock);
        p->feed(wordsBytes(c.words));
        ScriptedSerialPort* port = p.get();
        s.serialChannel = std::move(p);
        s.calibrationFactor = c.calibration;
        s.resultFactor = c.resultFactor;
        td.keyboard.type("xxxx");  // lets an error screen's pauses pass
        RealVector D(1, 2 * blockWord::halfLength);
        const BlockTransfer t = transferBlock(s, blockWord::halfLength, D);

        const BlockRefit r = refitBlock(c.words, c.calibration, c.resultFactor, fits);
        EXPECT_EQ(r.block.end, c.end) << c.what;
        // The link stops reading where the assembly does.
        EXPECT_EQ(port->bytesWaiting(), 2 * (c.words.size() - r.block.used)) << c.what;
        EXPECT_EQ(r.block.endMarker, t.endMarkerFlag != 0) << c.what;
        for (int k = 1; k <= D.hi(); ++k) ASSERT_EQ(bits(r.D(k)), bits(D(k))) << c.what << " D(" << k << ")";
        if (c.end != BlockWords::End::complete) {
            EXPECT_FALSE(r.fit) << c.what;
            EXPECT_EQ(t.status, -1) << c.what;
            EXPECT_EQ(r.block.breakWord, c.words[r.block.used - 1]) << c.what;
            continue;
        }
        EXPECT_EQ(r.block.used, c.words.size()) << c.what;
        EXPECT_EQ(r.block.filled, 2 * blockWord::halfLength) << c.what;
        EXPECT_EQ(bits(blockScaleOf(c.calibration, r.block.range)), bits(t.blockScale)) << c.what;

        // The whole measurement once more, over the port.
        auto p2 = std::make_unique<ScriptedSerialPort>(td.clock);
        p2->feed(wordsBytes(c.words));
        s.serialChannel = std::move(p2);
        const BulkMeasurement m = measureBulkBlock(s);
        ASSERT_TRUE(r.fit) << c.what;
        EXPECT_EQ(bits(r.susceptibility), bits(m.susceptibility)) << c.what;
        EXPECT_EQ(bits(r.fit->standardError * r.scale), bits(m.standardError)) << c.what;
        EXPECT_EQ(bits(r.fit->A(2) * r.scale * 1000.0f), bits(m.drift)) << c.what;
        EXPECT_EQ(bits(r.reading), bits(m.susceptibility * 1000000.0f)) << c.what;
    }
}

// Words that end before the block does, and words after its end.
TEST(BlockWords, RecordedWordsThatDoNotMakeOneBlock) {
    RealVector D(1, 400);
    const std::vector<std::int16_t> full = join({{5}, stepWords(1000)});
    std::vector<std::int16_t> cut(full.begin(), full.begin() + 123);
    BlockWords w = assembleBlock(cut, 200, D);
    EXPECT_EQ(w.end, BlockWords::End::cut);
    EXPECT_EQ(w.used, cut.size());
    EXPECT_EQ(w.filled, 122);

    cut = {5, 8192, blockWord::endMarker};  // a marker as the last word: a new pass that never came
    EXPECT_EQ(assembleBlock(cut, 200, D).end, BlockWords::End::cut);
    EXPECT_EQ(assembleBlock({}, 200, D).end, BlockWords::End::cut);

    // One end marker starts the block again; a second one breaks it off.
    const std::vector<std::int16_t> twice = join({{5, 8192, blockWord::endMarker, 6, 8192, blockWord::endMarker}, full});
    w = assembleBlock(twice, 200, D);
    EXPECT_EQ(w.end, BlockWords::End::brokenOff);
    EXPECT_EQ(w.breakWord, blockWord::endMarker);
    EXPECT_EQ(w.used, 6u);
    EXPECT_STREQ(breakReason(w.breakWord), "a second end marker");

    std::vector<std::int16_t> longer = full;
    longer.push_back(8192);
    longer.push_back(blockWord::positionError);
    w = assembleBlock(longer, 200, D);
    EXPECT_EQ(w.end, BlockWords::End::complete);
    EXPECT_EQ(w.used, full.size());
}

}  // namespace
}  // namespace tevrak::link
