#pragma once
// The QMB-5 (static) and QMB-5R (spinner): one-letter commands, one status
// line per command, and after "** BULK" a bulk data block.
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "sim/bridge_model.h"
#include "sim/demo_series.h"

namespace tevrak::sim {

class Qmb5Model : public BridgeModel {
public:
    explicit Qmb5Model(const SimOptions& options);
    std::string name() const override;
    LineFormat format() const override { return {4800, 10}; }
    void serve(BridgeLine& line) override;

    // The bytes that answer one command (without pauses), for tests.
    // Advances the bridge's state like a real command.
    std::string answerTo(const std::string& command);

    int measurements() const { return measurements_; }
    // "B"s answered from the journal given with --replay.
    int replayed() const { return static_cast<int>(replayed_); }

private:
    // The answer to `command` and how long the bridge works before it.
    struct Answer {
        double delay = 0;
        std::string bytes;
        bool silent = false;
        std::string block;  // the bulk block's bytes within `bytes`
    };
    Answer answer(const std::string& command);
    std::string blockBytes();
    std::string synthesizedBlockBytes();
    std::string garbage();

    SimOptions o_;
    std::mt19937_64 rng_;
    int firstContacts_ = 0;
    int zeroings_ = 0;
    int measurements_ = 0;
    std::size_t replayed_ = 0;  // blocks of o_.replay taken
    const std::vector<std::int16_t>* recorded_ = nullptr;  // for the "B" being answered
    DemoSeries demo_;
    BridgeLine* line_ = nullptr;  // the line served, for its openings
};

// A status or error line as the bridge sends it: filled with blanks to a
// fixed width, then CR LF.
std::string bridgeLine(const std::string& text);

}  // namespace tevrak::sim
