#include "susdata/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "susdata/numbers.h"
#include "susdata/plot_scale.h"
#include "susdata/series.h"

namespace susdata {
namespace {

const char* const bulkUnit = "bulk susceptibility (E-6 SI)";
const char* const massUnit = "mass susceptibility (E-9 m\u00B3/kg)";
const char* const totalUnit = "total susceptibility (E-6, not calculated)";
const char* const shortUnits[] = {"bulk (E-6 SI)", "mass (E-9 m\u00B3/kg)", "total (E-6)"};

// The margins of a picture's plot area, in font sizes, and the least width
// of a bar in pixels.
constexpr double barPixels = 3;

BarChart barChartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err,
                    std::int64_t& skipped) {
    BarChart c;
    c.log = options.log;
    struct Bar {
        double value;
        BarChart::What what;
    };
    std::vector<Bar> bars;
    Row row;
    for (const Input& in : inputs) {
        DataFile data(in.name, in.kind, err);
        while (data.next(row)) {
            // What was calculated, else what was measured.
            Bar bar{0, BarChart::bulk};
            if (row.bulk)
                bar = {*row.bulk, BarChart::bulk};
            else if (row.massSusceptibility)
                bar = {*row.massSusceptibility, BarChart::mass};
            else if (row.total)
                bar = {*row.total, BarChart::total};
            else
                continue;
            if (bars.size() >= options.maxBars) {
                ++c.leftOut;
                continue;
            }
            c.names.push_back(row.specimen);
            bars.push_back(bar);
        }
        skipped += data.skipped();
    }
    const char* const labels[] = {bulkUnit, massUnit, totalUnit};
    for (int w = 0; w < 3; ++w) {
        BarChart::Panel p{static_cast<BarChart::What>(w), labels[w], shortUnits[w], {}};
        p.values.resize(bars.size());
        bool any = false;
        for (std::size_t i = 0; i < bars.size(); ++i)
            if (bars[i].what == w) {
                p.values[i] = bars[i].value;
                any = true;
            }
        if (any) c.panels.push_back(std::move(p));
    }
    return c;
}

// The name of a series: the specimen, and its file's name when several
// files are read.
std::string seriesName(const Series& s, const std::vector<Input>& inputs) {
    const std::string specimen = s.specimen.empty() ? "(no name)" : s.specimen;
    if (inputs.size() < 2) return specimen;
    std::string file = std::filesystem::path(s.file).filename().string();
    for (const Input& in : inputs)
        if (in.name != s.file && std::filesystem::path(in.name).filename() == file) file = s.file;
    return specimen + " (" + file + ")";
}

LineChart lineChartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err,
                      std::int64_t& skipped) {
    const SeriesSet set = readSeries(inputs, err, skipped);
    LineChart c;
    c.log = options.log;
    c.states = set.states;
    std::unordered_map<std::string, std::size_t> stateIndex;
    for (std::size_t i = 0; i < c.states.size(); ++i) stateIndex[c.states[i]] = i;

    // A numeric axis when every state is NRM or a step of one kind.
    int kinds[4] = {0, 0, 0, 0};
    for (const std::string& s : c.states) ++kinds[stepOf(s).kind];
    if (kinds[Step::unknown] == 0 && (kinds[Step::af] > 0) != (kinds[Step::thermal] > 0)) {
        for (const std::string& s : c.states) c.x.push_back(stepOf(s).value);
        c.xLabel = kinds[Step::af] > 0 ? "alternating field (mT)" : "temperature (\u00B0C)";
    } else {
        c.xLabel = "magnetic state";
    }

    LineChart::Panel panels[2] = {{bulkUnit, shortUnits[0], {}}, {massUnit, shortUnits[1], {}}};
    if (options.normalise) panels[0] = {"k/k0 (susceptibility / its first value)", "k/k0", {}};
    std::int64_t notPositive = 0;
    std::string firstNotPositive;
    for (const Series& s : set.series) {
        LineChart::Series out{seriesName(s, inputs), {}, {}};
        out.values.resize(c.states.size());
        out.sd.resize(c.states.size());
        // By treatment; of a state measured twice the later value.
        for (const Point& p : s.points) {
            out.values[stateIndex[p.state]] = p.value;
            out.sd[stateIndex[p.state]] = p.sd;
        }
        if (options.normalise) {
            const double k0 = s.points.front().value;
            if (k0 == 0) {
                err << "susdata: " << out.name << ": the first value is 0, so it cannot be normalised; left out\n";
                continue;
            }
            for (std::size_t i = 0; i < out.values.size(); ++i) {
                if (out.values[i]) *out.values[i] /= k0;
                if (out.sd[i]) *out.sd[i] /= std::fabs(k0);
            }
        }
        if (options.log)
            for (std::size_t i = 0; i < out.values.size(); ++i)
                if (out.values[i] && *out.values[i] <= 0) {
                    if (notPositive++ == 0) firstNotPositive = out.name + " in " + c.states[i];
                    out.values[i].reset();
                    out.sd[i].reset();
                }
        panels[options.normalise || s.bulk ? 0 : 1].series.push_back(std::move(out));
    }
    for (auto& p : panels)
        if (!p.series.empty()) c.panels.push_back(std::move(p));
    if (c.panels.empty()) c.panels.push_back(std::move(panels[0]));
    if (notPositive > 0)
        err << "susdata: --log: " << notPositive << (notPositive == 1 ? " value" : " values")
            << " <= 0 left out (the first: " << firstNotPositive << ")\n";
    return c;
}

}  // namespace

namespace chart {

double Scale::pos(double v) const { return ((log ? std::log10(v) : v) - lo) / (hi - lo); }

namespace {
double niceStep(double range, double count) {
    const double raw = range / count;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
}
}  // namespace

// An axis over lo..hi with `pad` of the range beyond each end, ticks at 1,
// 2 or 5 times a power of ten; `zero` (bars) keeps 0 on the axis, at an
// end when the values do not cross it.
Scale linearScale(double lo, double hi, double pad, bool zero) {
    if (zero) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    if (!(hi > lo)) {
        const double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= d;
        hi += d;
    }
    const double room = (hi - lo) * pad;
    Scale s;
    s.lo = zero && lo == 0 ? 0 : lo - room;
    s.hi = zero && hi == 0 ? 0 : hi + room;
    s.step = niceStep(s.hi - s.lo, 5);
    for (double t = std::ceil(s.lo / s.step - 1e-9) * s.step; t <= s.hi + s.step * 1e-9; t += s.step)
        s.ticks.push_back(std::fabs(t) < s.step * 1e-9 ? 0 : t);
    return s;
}

// A logarithmic axis over lo..hi (both > 0): ticks at 1, 2 and 5 times the
// powers of ten, or the powers alone over many decades.
Scale logScale(double lo, double hi, double pad) {
    Scale s;
    s.log = true;
    double a = std::log10(lo), b = std::log10(hi);
    if (!(b > a)) {
        a -= 0.5;
        b += 0.5;
    }
    const double room = std::max((b - a) * pad, 0.02);
    s.lo = a - room;
    s.hi = b + room;
    const bool dense = s.hi - s.lo <= 3;
    for (int e = static_cast<int>(std::floor(s.lo)); e <= static_cast<int>(std::ceil(s.hi)); ++e)
        for (double m : {1.0, 2.0, 5.0}) {
            if (m != 1 && !dense) continue;
            const double t = m * std::pow(10.0, e);
            const double l = std::log10(t);
            if (l >= s.lo - 1e-9 && l <= s.hi + 1e-9) s.ticks.push_back(t);
        }
    if (s.ticks.size() < 2) {
        // Less than a factor of two: round linear ticks on the log axis.
        const Scale lin = linearScale(lo, hi, 0, false);
        s.ticks.clear();
        for (double t : lin.ticks)
            if (t > 0 && std::log10(t) >= s.lo && std::log10(t) <= s.hi) s.ticks.push_back(t);
        s.step = lin.step;
    }
    return s;
}

std::string tickText(double v, const Scale& s) {
    if (s.log && s.step == 1) return decimalText(static_cast<float>(v));
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(s.step) + 1e-9)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string t = buf;
    if (t.find_first_not_of("-0.") == std::string::npos) t = "0";
    return t;
}

// The scale of values (with their spread) for a panel; `pad` of headroom.
Scale scaleOf(const std::vector<double>& lows, const std::vector<double>& highs, bool log, bool bars, double pad) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double v : lows) lo = std::min(lo, v);
    for (double v : highs) hi = std::max(hi, v);
    if (lo > hi) lo = hi = log ? 1 : 0;
    if (log) return logScale(lo, hi, pad);
    return linearScale(lo, hi, pad, bars);
}

void extentsOf(const LineChart::Panel& p, bool log, std::vector<double>& lows, std::vector<double>& highs) {
    for (const auto& s : p.series)
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            if (!s.values[i]) continue;
            const double v = *s.values[i], d = s.sd[i].value_or(0);
            lows.push_back(log && v - d <= 0 ? v : v - d);
            highs.push_back(v + d);
        }
}

void extentsOf(const BarChart::Panel& p, bool log, std::vector<double>& lows, std::vector<double>& highs) {
    for (const auto& v : p.values)
        if (v && (!log || *v > 0)) {
            lows.push_back(*v);
            highs.push_back(*v);
        }
}

Scale panelScale(const LineChart::Panel& p, bool log, double pad) {
    std::vector<double> lows, highs;
    extentsOf(p, log, lows, highs);
    return scaleOf(lows, highs, log, false, pad);
}

Scale panelScale(const BarChart::Panel& p, bool log, double pad) {
    std::vector<double> lows, highs;
    extentsOf(p, log, lows, highs);
    return scaleOf(lows, highs, log, true, pad);
}

std::string thousands(std::int64_t n) {
    std::string t = std::to_string(n);
    for (int i = static_cast<int>(t.size()) - 3; i > 0; i -= 3) t.insert(static_cast<std::size_t>(i), ",");
    return t;
}

}  // namespace chart

std::size_t barsThatFit(int width) {
    return static_cast<std::size_t>(std::max(1.0, (width - 100) / barPixels));
}

Chart chartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err, std::int64_t& skipped) {
    skipped = 0;
    if (inputs.front().kind == Kind::sus) return barChartOf(inputs, options, err, skipped);
    return lineChartOf(inputs, options, err, skipped);
}

std::optional<Format> formatOfName(const std::string& name) {
    const std::string ext = upperAscii(std::filesystem::path(name).extension().string());
    if (ext == ".PNG") return Format::png;
    if (ext == ".PDF") return Format::pdf;
    if (ext == ".SVG") return Format::svg;
    return std::nullopt;
}

}  // namespace susdata
