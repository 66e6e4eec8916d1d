#pragma once
// The instrument items of the on-line and off-line measurement menus.
#include <string>
#include <vector>

#include "tevrak/console/menu.h"
#include "tevrak/link/link_session.h"

namespace brolix {

inline const std::vector<std::string>& instrumentMenuItems() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> texts(tevrak::bridgeModels.size());
        for (const tevrak::BridgeModel& m : tevrak::bridgeModels)
            texts.at(static_cast<std::size_t>(m.brolixMenuItem - 1)) = m.brolixMenuText;
        return tevrak::paddedItems(texts, 47);
    }();
    return items;
}

// The bridge of an item of those menus (the last one for any other).
inline const tevrak::BridgeModel& bridgeOfItem(float item) {
    const tevrak::BridgeModel* m = tevrak::bridgeModelOfMenuItem(static_cast<int>(item));
    return m ? *m : tevrak::bridgeModels.back();
}
inline tevrak::Instrument instrumentOf(float item) { return bridgeOfItem(item).instrument; }

}  // namespace brolix
