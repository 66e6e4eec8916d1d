#pragma once
// The instrument items of the on-line and off-line measurement menus.
#include <string>
#include <vector>

#include "tevrak/console/menu.h"
#include "tevrak/link/link_session.h"

namespace brolix {

inline const std::vector<std::string>& instrumentMenuItems() {
    static const std::vector<std::string> items = tevrak::paddedItems(
        {" using the QMB-5R Zentrograph (spinner)", " using the QMB-5  Zentrograph (static)",
         " using the QMB-4  Zentrograph (standard coils)", " using the QMB-4  Zentrograph (large coils)",
         " using the QMF-5  mini-Zento"},
        47);
    return items;
}

// The bridge of an item of those menus (the last one for any other).
inline const tevrak::BridgeModel& bridgeOfItem(float item) {
    const tevrak::BridgeModel* m = tevrak::bridgeModelOfMenuItem(static_cast<int>(item));
    return m ? *m : tevrak::bridgeModels.back();
}
inline tevrak::Instrument instrumentOf(float item) { return bridgeOfItem(item).instrument; }

}  // namespace brolix
