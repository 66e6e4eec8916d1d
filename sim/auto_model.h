#pragma once
// --model auto: a bridge of each family behind one line. Every time the
// program sets the line, the bridge of the family whose speed it set
// answers (4800 baud: the QMB-5 family, 300: the QMB-4 family, 1200: the
// QMF-5); each keeps its state and its values from one turn to the next.
// On another speed none answers.
#include <string>

#include "sim/bridge_model.h"
#include "sim/qmb4_model.h"
#include "sim/qmb5_model.h"
#include "sim/qmf5_model.h"

namespace tevrak::sim {

class AutoModel : public BridgeModel {
public:
    explicit AutoModel(const SimOptions& options);
    std::string name() const override;
    // The pace follows the program's speed; this is only the first one.
    LineFormat format() const override { return qmb5_.format(); }
    void serve(BridgeLine& line) override;

    // The bridge that answers a line set to `baud`; nullptr for none.
    BridgeModel* bridgeFor(int baud);

private:
    static SimOptions optionsFor(SimOptions options, Model model);
    Qmb5Model qmb5_;
    Qmb4Model qmb4_;
    Qmf5Model qmf5_;
};

}  // namespace tevrak::sim
