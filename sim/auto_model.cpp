#include "sim/auto_model.h"

namespace tevrak::sim {

SimOptions AutoModel::optionsFor(SimOptions options, Model model) {
    options.model = model;
    options.autoModel = false;
    return options;
}

AutoModel::AutoModel(const SimOptions& options)
    : qmb5_(optionsFor(options, options.autoQmb5)),
      qmb4_(optionsFor(options, options.autoQmb4)),
      qmf5_(optionsFor(options, Model::qmf5)) {}

std::string AutoModel::name() const { return qmb5_.name() + ", " + qmb4_.name() + " or " + qmf5_.name(); }

BridgeModel* AutoModel::bridgeFor(int baud) {
    if (baud == qmb5_.format().baud) return &qmb5_;
    if (baud == qmb4_.format().baud) return &qmb4_;
    if (baud == qmf5_.format().baud) return &qmf5_;
    return nullptr;
}

void AutoModel::serve(BridgeLine& line) {
    for (bool first = true;; first = false) {
        const int baud = line.programBaud();
        BridgeModel* bridge = bridgeFor(baud);
        line.endWaitsOnSpeed([this, bridge](int b) { return bridgeFor(b) != bridge; });
        // What the bridge before sent and the program did not read would
        // come at another speed: on a real line it is garbage, or lost.
        if (!first) line.discardUnread();
        if (bridge) {
            line.log("answering as " + bridge->name() + " at " + std::to_string(baud) + " baud");
            bridge->serve(line);
        } else {
            // No bridge of that speed: what the program sends is lost.
            while (line.receive(-1) || !line.stopping()) {
            }
        }
        if (!line.speedChanged()) return;  // stopped
    }
}

}  // namespace tevrak::sim
