#pragma once
// The instrument items of the on-line and off-line measurement menus.
#include <string>
#include <vector>

namespace brolix {

inline const std::vector<std::string>& instrumentMenuItems() {
    static const std::vector<std::string> items = [] {
        std::vector<std::string> v = {
            " using the QMB-5R Zentrograph (spinner)",
            " using the QMB-5  Zentrograph (static)",
            " using the QMB-4  Zentrograph (standard coils)",
            " using the QMB-4  Zentrograph (large coils)",
            " using the QMF-5  mini-Zento",
        };
        for (auto& s : v) s.resize(47, ' ');
        return v;
    }();
    return items;
}

}  // namespace brolix
