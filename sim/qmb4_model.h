#pragma once
// The QMB-4 (standard coils) and QMB-4W (large coils): "G" starts a
// reading; the bridge answers "W" while it is not ready, then "M", and
// once it has measured "E" and the reading in counts with its range
// number. The range switch is the operator's: after a reading out of
// range the model turns it to the best range for the same specimen.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sim/bridge_model.h"
#include "sim/demo_series.h"

namespace tevrak::sim {

// E-6 per count on ranges 1 to 11.
double rangeFactor(int range);

// The lowest range on which kappa (E-6) reads at most 1998 counts; 11 when
// none does.
int bestRange(double kappa);

class Qmb4Model : public BridgeModel {
public:
    explicit Qmb4Model(const SimOptions& options);
    std::string name() const override;
    // 7 data bits and a parity bit.
    LineFormat format() const override { return {300, 10}; }
    void serve(BridgeLine& line) override;

    // What the bridge sends for one command: pieces, each after its delay;
    // none for a command it does not answer. Advances the bridge's state
    // like a real command.
    struct Piece {
        double delay = 0;
        std::string bytes;
    };
    std::vector<Piece> answerTo(const std::string& command);

    // The next reading, as "M" gives it, and the turn of the range switch
    // that follows it. The journal's pairs come first, as they stand.
    StaticReading takeReading();

    int range() const { return range_; }
    // Counters a test may read while the bridge serves in its own thread.
    int commandsG() const { return commandsG_.load(); }
    int readingsSent() const { return readingsSent_.load(); }

private:
    SimOptions o_;
    int range_;
    int waitsLeft_;
    std::size_t specimen_ = 0;         // index into kappa
    std::size_t explicitReading_ = 0;  // index into readings
    std::size_t replayed_ = 0;         // index into replay.pairs
    std::atomic<int> commandsG_{0};
    std::atomic<int> readingsSent_{0};
    DemoSeries demo_;
    std::optional<double> demoKappa_;  // of the specimen being read
    BridgeLine* line_ = nullptr;       // the line served, for its openings
};

}  // namespace tevrak::sim
