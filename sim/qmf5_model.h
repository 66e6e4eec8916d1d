#pragma once
// The QMF-5 mini bridge: asked nothing, it sends each value it has
// measured as one item in SI units, one every interval while the program
// has the port open.
#include <atomic>
#include <cstddef>
#include <string>

#include "sim/bridge_model.h"
#include "sim/demo_series.h"

namespace tevrak::sim {

// The item of a susceptibility of kappa E-6: "1.2340E-05" and CR LF.
std::string siItem(double kappa);

class Qmf5Model : public BridgeModel {
public:
    explicit Qmf5Model(const SimOptions& options);
    std::string name() const override { return "QMF-5"; }
    LineFormat format() const override { return {1200, 10}; }
    void serve(BridgeLine& line) override;

    // The item of the next value: the journal's items, then through kappa.
    std::string nextItem();
    int itemsSent() const { return itemsSent_.load(); }

private:
    SimOptions o_;
    std::size_t next_ = 0;      // index into kappa
    std::size_t replayed_ = 0;  // index into replay.items
    std::atomic<int> itemsSent_{0};
    DemoSeries demo_;
    BridgeLine* line_ = nullptr;  // the line served, for its openings
};

}  // namespace tevrak::sim
