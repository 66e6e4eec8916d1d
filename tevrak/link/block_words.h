#pragma once
// What the link makes of the words of a bulk data block, without the port:
// the words fill D(1..2n) as they come (a range word first, an end marker
// starting the block again, an error word breaking it off), and the fit and
// scale of measureBulkBlock. Kept beside the link so that a block recorded
// in the journal is re-fitted by the same rule.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tevrak/link/block_fit.h"

namespace tevrak::link {

// Takes a block's words one by one into D(1..2n), as transferBlock does.
class BlockAssembly {
public:
    enum class Took { range, sample, endMarker, brokenOff };

    BlockAssembly(int n, RealVector& D) : n_(n), D_(D) {}

    // One word; only while !finished().
    Took take(std::int16_t word);

    // The block is complete or broken off: no more words are read.
    bool finished() const { return brokenOff_ || index_ > 2 * n_; }
    bool brokenOff() const { return brokenOff_; }
    // The word that broke the block off: withoutRange, positionError, or
    // endMarker when a second one came.
    std::int16_t breakWord() const { return breakWord_; }
    // The last range word.
    std::int16_t range() const { return range_; }
    // An end marker came: the two-block fit applies.
    bool endMarker() const { return endMarker_; }
    // The place in D of the next data word (1 after a range word).
    int index() const { return index_; }

private:
    int n_;
    RealVector& D_;
    int index_ = 0;
    std::int16_t range_ = 0;
    std::int16_t breakWord_ = 0;
    bool endMarker_ = false;
    bool brokenOff_ = false;
};

// Why a block was broken off, in a few words ("no range").
const char* breakReason(std::int16_t breakWord);

// The scale of a block's samples, as transferBlock computes it.
float blockScaleOf(float calibration, std::int16_t range);

struct BlockWords {
    enum class End { complete, brokenOff, cut } end = End::cut;  // cut: the words ran out first
    std::int16_t range = 0;
    bool endMarker = false;
    std::int16_t breakWord = 0;
    std::size_t used = 0;  // words read; any after them the link would not take as this block's
    int filled = 0;        // data words of the last pass in D(1..filled)
};

// Fills D(1..2n) from recorded words.
BlockWords assembleBlock(const std::vector<std::int16_t>& words, int n, RealVector& D);

// A recorded block fitted and scaled as measureBulkBlock does (n and m of
// blockWord). Only a complete block has a fit.
struct BlockRefit {
    BlockWords block;
    RealVector D;
    std::optional<BlockFitResult> fit;
    float scale = 0.0f;           // blockScale × resultFactor
    float susceptibility = 0.0f;  // SI
    float reading = 0.0f;         // E-6 SI, as the reading step makes it
};
BlockRefit refitBlock(const std::vector<std::int16_t>& words, float calibration, float resultFactor, BlockFits& fits);

}  // namespace tevrak::link
