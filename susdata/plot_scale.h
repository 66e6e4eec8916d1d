#pragma once
// The axes of a chart, shared by the pictures and the text chart.
#include <cstdint>
#include <string>
#include <vector>

#include "susdata/plot.h"

namespace susdata::chart {

// A value axis: linear or logarithmic, its bounds and round ticks.
struct Scale {
    double lo = 0, hi = 1;  // of the axis (log10 of them when `log`)
    bool log = false;
    double step = 1;        // of the ticks of a linear axis
    std::vector<double> ticks;
    double pos(double v) const;
};

// A round step (1, 2 or 5 times a power of ten) near range / count.
double niceStep(double range, double count);

// An axis over lo..hi with `pad` of the range beyond each end, ticks at 1,
// 2 or 5 times a power of ten; `zero` (bars) keeps 0 on the axis, at an
// end when the values do not cross it.
Scale linearScale(double lo, double hi, double pad, bool zero, double ticks = 5);

// A logarithmic axis over lo..hi (both > 0).
Scale logScale(double lo, double hi, double pad);

std::string tickText(double v, const Scale& s);

// The scale of values (with their spread) for a panel; `pad` of headroom.
// About `ticks` ticks on a linear axis.
Scale scaleOf(const std::vector<double>& lows, const std::vector<double>& highs, bool log, bool bars, double pad,
              double ticks = 5);
Scale panelScale(const LineChart::Panel& p, bool log, double pad, double ticks = 5);
Scale panelScale(const BarChart::Panel& p, bool log, double pad, double ticks = 5);

// Where the states of an axis go, from 0 (left) to 1 (right): a numeric
// axis has NRM in a slot of its own before the steps, drawn to scale; a
// categorical one a slot per state.
struct XLayout {
    bool numeric = false;
    bool nrm = false;  // a numeric axis's NRM slot
    Scale scale;       // of the steps of a numeric axis
    std::vector<double> at;  // per state of the axis
    double of(double value) const;  // a step's place
    static constexpr double nrmAt = 0.04, stepsFrom = 0.12;
};
XLayout xLayoutOf(const LineChart& c, const LineChart::Axis& axis, double ticks);

// Whether a series has anything to show on an axis: a step of its kind, or
// the only values it has, on the first axis.
bool seriesOnAxis(const LineChart& c, const LineChart::Series& s, std::size_t axis);

// 1,234,567
std::string thousands(std::int64_t n);

}  // namespace susdata::chart
