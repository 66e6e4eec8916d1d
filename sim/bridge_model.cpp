/*
 * Turns the bytes of a line into whole commands and builds the model that the options choose.
 */
#include "sim/bridge_model.h"

#include "sim/auto_model.h"
#include "sim/qmb4_model.h"
#include "sim/qmb5_model.h"
#include "sim/qmf5_model.h"

namespace tevrak::sim {

std::optional<std::string> receiveCommand(BridgeLine& line) {
    std::string pending;
    while (!line.stopping()) {
        std::optional<char> c = line.receive(-1);
        // A stop also ends receive with nullopt, so the loop condition is looked at again before
        // the next wait.
        if (!c) continue;
        if (*c != '\r') {
            if (*c != ' ' && *c != '\n') pending += *c;
            // A line that never sends CR must not grow without end.
            if (pending.size() > 256) pending.erase(0, pending.size() - 256);
            continue;
        }
        // A CR with nothing before it is passed over, so no caller gets an empty command: "R\r\r"
        // gives "R" once.
        if (!pending.empty()) return pending;
    }
    return std::nullopt;
}

std::unique_ptr<BridgeModel> makeModel(const SimOptions& options) {
    if (options.autoModel) return std::make_unique<AutoModel>(options);
    switch (bridgeModel(options.model).family) {
        case BridgeFamily::qmb5: return std::make_unique<Qmb5Model>(options);
        case BridgeFamily::qmb4: return std::make_unique<Qmb4Model>(options);
        case BridgeFamily::qmf5: return std::make_unique<Qmf5Model>(options);
    }
    throw OptionError("--model: unknown model");
}

}  // namespace tevrak::sim
