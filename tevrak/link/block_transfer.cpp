// Reception of a bulk data block, its progress line and its fit.
#include <cmath>
#include <cstdint>
#include <string>

#include "tevrak/console/number_text.h"
#include "tevrak/journal/journal_lines.h"
#include "tevrak/link/block_transfer.h"
#include "tevrak/link/block_words.h"
#include "tevrak/link/link.h"
#include "tevrak/link/link_detail.h"

namespace tevrak::link {

namespace {

// Going through unsigned char keeps a byte of 0x80 or more from being sign-extended into the other
// half of the word. Bytes 00 20 (hex) give 8192, FF FF give -1. The string must hold two bytes,
// which transferBlock waits for before it reads.
std::int16_t wordOf(const std::string& two) {
    auto lo = static_cast<std::uint16_t>(static_cast<unsigned char>(two[0]));
    auto hi = static_cast<std::uint16_t>(static_cast<unsigned char>(two[1]));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// "** WITHOUT RANGE " and "E4 POSITION ERROR": the bridge broke the block off.
void showBlockError(LinkSession& s, const char* text) {
    Screen& sc = s.dev.screen;
    sc.clear();
    sc.locate(1, 1);
    sc.writeLine(text);
    // A pause follows the last bell too, so the text stands for up to three seconds before
    // transferBlock returns.
    for (int k = 0; k < 3; ++k) {
        sc.bell();
        pauseSeconds(s.dev, 1);
    }
}

}  // namespace

// D is filled through the BlockAssembly, which decides what a word means; this loop supplies the
// words, draws the progress and keeps the raw record. A broken-off block returns early, with
// status -1, no scale computed and the cursor left on the error screen.
BlockTransfer transferBlock(LinkSession& s, int n, RealVector& D) {
    Screen& sc = s.dev.screen;
    SerialPort& port = *s.serialChannel;
    BlockTransfer result;
    const int row = sc.row(), column = sc.column();
    sc.locate(1, 11);
    sc.write(std::string(68, ' '));
    sc.locate(1, 11);
    sc.write("Transferred    0  %");
    int lastPercentage = 0;
    result.words.reserve(2 * static_cast<std::size_t>(n) + 1);

    BlockAssembly block(n, D);
    while (!block.finished()) {
        // A bridge that stops in mid-block is as silent as one that never
        // answers.
        if (!awaitSerialBytes(s, 2, Deadline(s.dev.clock, blockWordTimeout))) {
            // The words that came are the journal's evidence.
            journal::BlockRaw cut;
            // Saved before showNoMessageScreen, which ends the run by an exception: a later
            // assignment would not be reached.
            cut.words = result.words;
            if (!cut.words.empty()) cut.range = block.range();
            cut.endMarker = result.endMarkerFlag != 0;
            cut.calibration = s.calibrationFactor;
            cut.resultFactor = s.resultFactor;
            s.lastRaw = std::move(cut);
            showNoMessageScreen(s);
        }
        const std::int16_t v = wordOf(port.read(2));
        // Kept before the assembly judges it, so error words and end markers are in the record as
        // well.
        result.words.push_back(v);
        switch (block.take(v)) {
            case BlockAssembly::Took::range:
                sc.locate(1, 35);
                sc.writeLine("Range" + numberItem(static_cast<float>(v)) + "    ");
                break;
            case BlockAssembly::Took::endMarker: result.endMarkerFlag = -1; break;
            case BlockAssembly::Took::brokenOff:
                showBlockError(s, v == blockWord::withoutRange  ? "** WITHOUT RANGE "
                                  : v == blockWord::positionError ? "E4 POSITION ERROR"
                                                                  : "** BLOCK BROKEN OFF: A SECOND END MARKER");
                result.range = block.range();
                result.status = -1;
                return result;
            case BlockAssembly::Took::sample: {
                // index() is the next free place, so one less is the count of samples in this
                // pass. With n = 200, i = 19 gives a share of 0.95 and p = 0, i = 20 gives 1.0 and
                // p = 5, and i = 400 gives 100. After an end marker the count starts again and the
                // figure falls back.
                const int i = block.index() - 1;
                float share = 20.0f * static_cast<float>(i) / static_cast<float>(2 * n);
                int p = 5 * static_cast<int>(std::floor(share));
                if (p < 0) p = 0;
                if (p > 100) p = 100;
                if (p != lastPercentage) {
                    sc.locate(1, 25);
                    sc.writeLine(formThreeDigits(static_cast<float>(p)));
                    lastPercentage = p;
                }
                break;
            }
        }
    }
    result.range = block.range();

    waitSeconds(s, 0.5f);
    sc.locate(1, 1);
    sc.write(std::string(50, ' '));
    result.blockScale = blockScaleOf(s.calibrationFactor, result.range);
    sc.locate(row, column);
    return result;
}

BulkMeasurement measureBulkBlock(LinkSession& s) {
    const int n = blockWord::halfLength, m = blockWord::gap;
    RealVector D(1, 2 * n);
    BlockTransfer t = transferBlock(s, n, D);
    // With calibration 0.007, range 4 and a result factor of 2, g is 2e-7, so A(1) = -3000 becomes
    // -600e-6. A broken-off block has a scale of 0, which makes g 0.
    const float g = t.blockScale * s.resultFactor;
    BlockFitResult fit = t.endMarkerFlag ? s.fits.fitTwoBlockModel(D, m) : s.fits.fitThreeBlockModel(D, m);
    BulkMeasurement r;
    r.susceptibility = fit.A(1) * g;
    r.drift = fit.A(2) * g * 1000.0f;
    r.standardError = fit.standardError * g;
    r.status = t.status;

    journal::BlockRaw raw;
    raw.words = t.words;
    if (!t.words.empty()) raw.range = t.range;
    raw.endMarker = t.endMarkerFlag != 0;
    raw.calibration = s.calibrationFactor;
    raw.resultFactor = s.resultFactor;
    // A broken-off block keeps its words, range and factors in the record but gets no fit and no
    // susceptibility.
    if (t.status == 0) {
        raw.fit = journal::BlockFitRecord{t.endMarkerFlag ? "two-block" : "three-block", fit.A(1), fit.A(2),
                                          fit.standardError};
        raw.susceptibility = r.susceptibility;
    }
    s.lastRaw = std::move(raw);
    return r;
}

}  // namespace tevrak::link
