/*
 * Builds a family's name list by walking the model table; a single match gets no separator.
 */
#include "tevrak/models/bridge_models.h"

#include <string>

namespace tevrak {

std::string familyNames(BridgeFamily family) {
    std::string names;
    for (const BridgeModel& m : bridgeModels) {
        if (m.family != family) continue;
        if (!names.empty()) names += " or ";
        names += m.name;
    }
    return names;
}

}  // namespace tevrak
