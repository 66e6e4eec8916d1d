/*
 * Turns the words of a bulk block into samples and, for a recorded block, into a fitted and scaled
 * susceptibility. BlockAssembly keeps the state in its index: 0 expects a range word, 1 to 2n
 * expect a sample, and beyond 2n the block is finished. assembleBlock feeds it recorded words, and
 * refitBlock fits the result when it is complete. transferBlock drives the same class with words
 * from the port, so a change to take() alters live and recorded blocks alike.
 */
#include "tevrak/link/block_words.h"

#include <cmath>

#include "tevrak/link/block_transfer.h"

namespace tevrak::link {

BlockAssembly::Took BlockAssembly::take(std::int16_t word) {
    if (index_ == 0) {
        // Whatever the first word of a pass is, it is the range.
        range_ = word;
        index_ = 1;
        return Took::range;
    }
    if (word == blockWord::endMarker) {
        // One end marker starts the block again; a bridge that sends more
        // would keep the transfer going for ever.
        if (endMarker_) {
            brokenOff_ = true;
            breakWord_ = word;
            return Took::brokenOff;
        }
        endMarker_ = true;
        // The next word is read as a range again. Samples of the abandoned pass stay in D until
        // the new pass overwrites them.
        index_ = 0;
        return Took::endMarker;
    }
    if (word == blockWord::withoutRange || word == blockWord::positionError) {
        brokenOff_ = true;
        breakWord_ = word;
        return Took::brokenOff;
    }
    // The subtraction is done in int, so the lowest sample word, -32767, gives -40959 without
    // wrapping.
    D_(index_) = static_cast<float>(word - blockWord::sampleOffset);
    ++index_;
    return Took::sample;
}

const char* breakReason(std::int16_t breakWord) {
    switch (breakWord) {
        case blockWord::withoutRange: return "no range";
        case blockWord::positionError: return "position error";
        case blockWord::endMarker: return "a second end marker";
        default: return "unknown";
    }
}

float blockScaleOf(float calibration, std::int16_t range) {
    // Range 5 leaves the factor at calibration / 7000 and each range above it multiplies by ten:
    // 0.007 gives 1e-6 at range 5 and 1e-5 at range 6.
    return calibration * std::pow(10.0f, static_cast<float>(range - 5)) / 7000.0f;
}

BlockWords assembleBlock(const std::vector<std::int16_t>& words, int n, RealVector& D) {
    BlockAssembly a(n, D);
    BlockWords r;
    while (r.used < words.size() && !a.finished()) a.take(words[r.used++]);
    r.range = a.range();
    r.endMarker = a.endMarker();
    r.breakWord = a.breakWord();
    // The index names the next free place: 123 words are a range and 122 samples, the index stands
    // at 123 and filled is 122. It is 0 when the words end on a first end marker.
    r.filled = a.index() > 0 ? a.index() - 1 : 0;
    // brokenOff has to be asked first, because finished() is also true for a block broken off.
    r.end = a.brokenOff() ? BlockWords::End::brokenOff : a.finished() ? BlockWords::End::complete : BlockWords::End::cut;
    return r;
}

BlockRefit refitBlock(const std::vector<std::int16_t>& words, float calibration, float resultFactor, BlockFits& fits) {
    const int n = blockWord::halfLength, m = blockWord::gap;
    BlockRefit r;
    r.D = RealVector(1, 2 * n);
    r.block = assembleBlock(words, n, r.D);
    // The fit stays empty and the scale and readings stay 0; a caller tells this from a real zero
    // by block.end or by the missing fit.
    if (r.block.end != BlockWords::End::complete) return r;
    r.scale = blockScaleOf(calibration, r.block.range) * resultFactor;
    r.fit = r.block.endMarker ? fits.fitTwoBlockModel(r.D, m) : fits.fitThreeBlockModel(r.D, m);
    r.susceptibility = r.fit->A(1) * r.scale;
    r.reading = r.susceptibility * 1000000.0f;
    return r;
}

}  // namespace tevrak::link
