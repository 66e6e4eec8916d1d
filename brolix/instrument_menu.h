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

// The instrument of an item of those menus.
inline tevrak::link::Instrument instrumentOf(int model) {
    using tevrak::link::Instrument;
    switch (model) {
        case 1: return Instrument::qmb5r;
        case 2: return Instrument::qmb5;
        case 3: return Instrument::qmb4;
        case 4: return Instrument::qmb4w;
        default: return Instrument::qmf5;
    }
}

}  // namespace brolix
