/*
 * Turns measurement files into chart models and works out their axes; nothing is drawn here.
 * chartOf looks at the first input's kind and builds either bars, which become histograms when
 * there are too many, or lines over treatment states. Those builders read the records, drop values
 * that cannot be shown and report them to the error stream as they go. The functions in the chart
 * namespace then take a finished model and derive scales, ticks, labels and horizontal positions
 * from it. There is no state shared at file level: the count of skipped records and the overflow
 * collector are passed along by reference.
 */
#include "susdata/plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "susdata/numbers.h"
#include "susdata/plot_scale.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

// Indexed by BarChart::What, as are the arrays of three in barChartOf; lineChartOf takes entries 0
// and 1 for its bulk and mass panels. The orders must stay the same.
const char* const units[] = {"\u03BA (10\u207B\u2076 SI)", "\u03C7 (10\u207B\u2079 m\u00B3/kg)",
                             "total (10\u207B\u2076, not calculated)"};
const char* const shortUnits[] = {"\u03BA (10\u207B\u2076)", "\u03C7 (10\u207B\u2079)", "total"};

// The least width of a bar, in points.
constexpr double barPoints = 0.6;

// The value at fraction `p` of the values (interpolated between the two
// nearest), in linear time; reorders them.
double quantile(std::vector<double>& v, double p) {
    // For 1, 2, 3, 4 and p = 0.25, h is 0.75: the result lies three quarters of the way from the
    // first value to the second, 1.75. The values must not be empty, or size() - 1 wraps round;
    // barChartOf passes only quantities that have some.
    const double h = static_cast<double>(v.size() - 1) * p;
    const auto i = static_cast<std::size_t>(std::floor(h));
    // After this everything behind position i is at least v[i], so the next value in order is
    // simply the least of that tail and no full sort is needed.
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
    const double a = v[i];
    if (i + 1 >= v.size()) return a;
    const double b = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(i) + 1, v.end());
    return a + (h - static_cast<double>(i)) * (b - a);
}

// Uses `values` as working space: they come back reordered and, with `log`, as logarithms without
// the values <= 0. The quartiles are taken before that, so they cover every value in its own unit,
// while width, lo and the bins of a log histogram are in powers of ten.
Distribution::Panel histogramOf(BarChart::What what, std::vector<double>& values, bool log) {
    Distribution::Panel p;
    p.what = what;
    p.xLabel = units[what];
    p.n = static_cast<std::int64_t>(values.size());
    p.q1 = quantile(values, 0.25);
    p.median = quantile(values, 0.5);
    p.q3 = quantile(values, 0.75);
    if (log) {
        std::erase_if(values, [&](double v) { return v <= 0; });
        p.leftOut = p.n - static_cast<std::int64_t>(values.size());
        for (double& v : values) v = std::log10(v);
    }
    // With `log` and no value above 0 there is nothing to bin; the panel keeps its quartiles and
    // has no counts.
    if (values.empty()) return p;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // About 40 bins of a round width, edges on its multiples.
    const double range = *hi > *lo ? *hi - *lo : std::max(std::fabs(*lo) * 0.1, 1.0);
    p.width = chart::niceStep(range, 40);
    // For values from 3 to 83 the range 80 gives a width of 2, the first edge falls on 2 and there
    // are floor(81 / 2) + 1 = 41 bins. The added one holds the largest value even when it lies on
    // an edge.
    p.lo = std::floor(*lo / p.width) * p.width;
    const auto bins = static_cast<std::size_t>(std::floor((*hi - p.lo) / p.width)) + 1;
    p.counts.assign(bins, 0);
    for (double v : values)
        ++p.counts[std::min(bins - 1, static_cast<std::size_t>(std::floor((v - p.lo) / p.width)))];
    return p;
}

Chart barChartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err,
                 std::int64_t& skipped) {
    BarChart c;
    c.log = options.log;
    c.title = options.title;
    // Runs parallel to c.names, with an empty entry where a specimen lacks that quantity, so each
    // bar stays under its own name.
    std::vector<std::optional<double>> bars[3];
    std::vector<double> all[3];  // every value, for a distribution
    std::int64_t specimens = 0;
    Row row;
    for (const Input& in : inputs) {
        DataFile data(in.name, in.kind, err);
        while (data.next(row)) {
            // Each value calculated; the total where nothing was.
            std::optional<double> v[3];
            if (row.bulk) v[BarChart::bulk] = *row.bulk;
            if (row.massSusceptibility) v[BarChart::mass] = *row.massSusceptibility;
            // A total is taken when it was asked for, or when the record has neither calculated
            // value.
            if (row.total && (options.quantity == BarChart::total || (!row.bulk && !row.massSusceptibility)))
                v[BarChart::total] = *row.total;
            if (options.quantity)
                for (int w = 0; w < 3; ++w)
                    if (w != *options.quantity) v[w].reset();
            if (!v[0] && !v[1] && !v[2]) continue;
            ++specimens;
            for (int w = 0; w < 3; ++w)
                if (v[w]) all[w].push_back(*v[w]);
            // Lets one name more than maxBars in, which is how the test after the loop knows that
            // there were too many. With maxBars = 3 a fourth name is stored; from the fifth on,
            // values go only to `all`, which the histograms need in full.
            if (c.names.size() > options.maxBars) continue;
            c.names.push_back(row.specimen);
            for (int w = 0; w < 3; ++w) bars[w].push_back(v[w]);
        }
        skipped += data.skipped();
    }
    if (c.names.size() > options.maxBars) {
        Distribution d;
        d.specimens = specimens;
        d.title = options.title;
        d.log = options.log;
        for (int w = 0; w < 3; ++w)
            if (!all[w].empty()) d.panels.push_back(histogramOf(static_cast<BarChart::What>(w), all[w], options.log));
        return d;
    }
    for (int w = 0; w < 3; ++w)
        if (!all[w].empty()) c.panels.push_back({static_cast<BarChart::What>(w), units[w], shortUnits[w], std::move(bars[w])});
    return c;
}

// The name of a series: the specimen, and its file's name when several
// files are read.
std::string seriesName(const Series& s, const std::vector<Input>& inputs) {
    const std::string specimen = s.specimen.empty() ? "(no name)" : s.specimen;
    if (inputs.size() < 2) return specimen;
    std::string file = std::filesystem::path(s.file).filename().string();
    // Two inputs such as a/x.su1 and b/x.su1 share a file name, so the name as given is used to
    // tell them apart.
    for (const Input& in : inputs)
        if (in.name != s.file && std::filesystem::path(in.name).filename() == file) file = s.file;
    return specimen + " (" + file + ")";
}

// Each group's mean at each state, with the sample s.d. of its specimens.
std::vector<LineChart::Series> groupMeans(const std::vector<LineChart::Series>& members,
                                          const std::vector<std::string>& groupOf, std::size_t states) {
    // The map sorts groups by name; this list keeps them in the order in which they first appear
    // among the members.
    std::vector<std::string> order;
    std::map<std::string, std::vector<std::size_t>> byGroup;
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto& m = byGroup[groupOf[i]];
        if (m.empty()) order.push_back(groupOf[i]);
        m.push_back(i);
    }
    std::vector<LineChart::Series> out;
    for (const std::string& g : order) {
        const auto& m = byGroup[g];
        // N counts all members of the group, also at states where some of them have no value.
        LineChart::Series s{g + " (N = " + std::to_string(m.size()) + ")", {}, {}};
        s.values.resize(states);
        s.sd.resize(states);
        for (std::size_t k = 0; k < states; ++k) {
            double sum = 0, sq = 0;
            int n = 0;
            for (std::size_t i : m)
                if (const auto& v = members[i].values[k]) {
                    sum += *v;
                    ++n;
                }
            // A state that no member was measured in stays empty, and one measured by a single
            // member gets a mean but no s.d. Values 1 and 3 give the mean 2 and the s.d. sqrt(2 /
            // 1) = 1.41.
            if (n == 0) continue;
            const double mean = sum / n;
            for (std::size_t i : m)
                if (const auto& v = members[i].values[k]) sq += (*v - mean) * (*v - mean);
            s.values[k] = mean;
            if (n > 1) s.sd[k] = std::sqrt(sq / (n - 1));
        }
        out.push_back(std::move(s));
    }
    return out;
}

LineChart lineChartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err,
                      std::int64_t& skipped, Overflows& overflows) {
    const SeriesSet set = readSeries(inputs, err, skipped);
    LineChart c;
    c.log = options.log;
    c.title = options.title;
    // A group's envelope is its specimens' spread: no error bars beside it.
    c.groups = !options.grouping.eachItsOwn();
    c.spread = options.spread && set.anySd && !c.groups;
    // One state per treatment, whatever its spelling: the labels come by
    // treatment, so each state keeps the spelling seen first.
    std::unordered_map<std::string, std::size_t> stateOfKey;
    std::unordered_map<std::string, std::size_t> stateOfLabel;
    // c.states and c.steps grow together and share their index. Every spelling is entered in
    // stateOfLabel, so that a point finds its state by the label it carries.
    for (const std::string& label : set.states) {
        const auto [it, added] = stateOfKey.try_emplace(stateKey(label), c.states.size());
        if (added) {
            c.states.push_back(label);
            c.steps.push_back(stepOf(label));
        }
        stateOfLabel[label] = it->second;
    }

    // An x axis per kind of treatment, NRM at the start of each; the labels
    // that name no treatment on one of their own.
    bool kinds[4] = {false, false, false, false};
    for (const Step& st : c.steps) kinds[st.kind] = true;
    const char* const axisLabels[] = {"", "AF field (mT)", "Temperature (\u00B0C)", "Treatment"};
    for (Step::Kind k : {Step::af, Step::thermal, Step::unknown}) {
        // The last kind also serves when there is neither an AF nor a thermal step, so NRM values
        // alone still have an axis to stand on.
        if (!kinds[k] && !(k == Step::unknown && !kinds[Step::af] && !kinds[Step::thermal])) continue;
        LineChart::Axis a{k, axisLabels[k], {}};
        for (std::size_t i = 0; i < c.steps.size(); ++i)
            if (c.steps[i].kind == Step::nrm || c.steps[i].kind == k) a.states.push_back(i);
        c.axes.push_back(std::move(a));
    }

    std::optional<std::size_t> reference;  // state
    std::string referenceName = "NRM";
    if (options.normalise) {
        if (!options.reference.empty()) {
            // Looked up by treatment and not by spelling; messages and the axis label then show
            // the spelling that the chart keeps.
            const auto it = stateOfKey.find(stateKey(options.reference));
            if (it == stateOfKey.end()) throw tevrak::Failure("--reference " + options.reference + ": no record has this treatment");
            reference = it->second;
            referenceName = c.states[*reference];
        } else {
            for (std::size_t i = 0; i < c.steps.size(); ++i)
                if (c.steps[i].kind == Step::nrm) reference = i;
        }
    }

    UnreadLabels unread;
    // Index 0 is the bulk or normalised panel, 1 the mass panel. With groups, groupOf runs
    // parallel to members, so both must be filled for the same series.
    std::vector<LineChart::Series> members[2];
    std::vector<std::string> groupOf[2];
    Grouping grouping = options.grouping;
    bool anyMass = false, anyBulk = false;
    for (const Series& s : set.series) {
        LineChart::Series out{seriesName(s, inputs), {}, {}};
        out.values.resize(c.states.size());
        out.sd.resize(c.states.size());
        // The point each state shows, needed later for its record number. The pointers lead into
        // `set`, which must outlive them.
        std::vector<const Point*> drawn(c.states.size(), nullptr);
        for (const Point& p : s.points) {
            const std::size_t k = stateOfLabel[p.state];
            unread.note(s.file, p.state, p.record);
            // Of a state measured twice the later value; the same spelling
            // twice was told when the series was read.
            if (drawn[k] && drawn[k]->state != p.state)
                err << "susdata: " << s.file << ": " << (s.specimen.empty() ? "(no name)" : s.specimen)
                    << " was measured twice in the state \"" << c.states[k] << "\" (records " << std::min(drawn[k]->record, p.record)
                    << " and " << std::max(drawn[k]->record, p.record) << "); both are kept, the later one is drawn\n";
            // "Later" goes by record number, so the order of the points in the series does not
            // matter.
            if (!drawn[k] || p.record > drawn[k]->record) {
                drawn[k] = &p;
                out.values[k] = p.value;
                out.sd[k] = p.sd;
            }
        }
        if (reference) {
            // A copy, because the loop below divides the reference value too: it becomes 1, and
            // read in place it would leave the states after it undivided.
            const std::optional<double> k0 = out.values[*reference];
            if (!k0 || *k0 == 0) {
                err << "susdata: " << out.name << (k0 ? ": the value at " + referenceName + " is 0" : ": no value at " + referenceName)
                    << ", so it cannot be normalised; left out\n";
                // Leaving here also keeps the series out of anyBulk and anyMass, so the ratio's
                // label names only quantities that are drawn.
                continue;
            }
            for (std::size_t i = 0; i < out.values.size(); ++i) {
                if (out.values[i]) *out.values[i] /= *k0;
                // The absolute value keeps a spread positive when the reference is negative.
                if (out.sd[i]) *out.sd[i] /= std::fabs(*k0);
            }
        }
        // The axes and their labels are those of the records' floats.
        for (std::size_t i = 0; i < out.values.size(); ++i) {
            // Has to come after the division, as two values that fit can have a ratio that does
            // not: 4E18 / 1E-20 = 4E38. Wherever a value is set, drawn[i] is set as well.
            if (out.values[i] &&
                !overflows.kept(*out.values[i], s.file, drawn[i]->record, options.normalise ? "k/k0" : "the susceptibility",
                                "left out of the plot")) {
                out.values[i].reset();
                // Clearing the spread here keeps the next check from telling about the error bar
                // of a point that is gone already.
                out.sd[i].reset();
            }
            // Checked only when error bars are drawn; otherwise a spread too large would be told
            // although the chart does not show it.
            if (c.spread && out.sd[i] &&
                !overflows.kept(*out.sd[i], s.file, drawn[i]->record, "the spread of the three directions",
                                "its error bar is left out"))
                out.sd[i].reset();
        }
        (s.bulk ? anyBulk : anyMass) = true;
        // Ratios have no unit, so normalised bulk and mass series share one panel.
        const int panel = options.normalise || s.bulk ? 0 : 1;
        if (c.groups) groupOf[panel].emplace_back(grouping.site(s.specimen));
        // extentsOf widens the axis by any s.d. it finds, so spreads that are not drawn must go.
        // With groups they can stay, since groupMeans reads only the members' values.
        if (!c.spread && !c.groups)
            for (auto& d : out.sd) d.reset();
        members[panel].push_back(std::move(out));
    }
    unread.tell(err, "drawn on an axis of its own, after the treatments");
    grouping.tellUngrouped(err);

    LineChart::Panel panels[2] = {{units[0], units[0], {}}, {units[1], units[1], {}}};
    if (options.normalise) {
        const std::string at = options.reference.empty() ? "" : " (at " + referenceName + ")";
        const std::string ratio = anyBulk && anyMass ? "\u03BA/\u03BA\u2080, \u03C7/\u03C7\u2080"
                                  : anyMass          ? "\u03C7/\u03C7\u2080"
                                                     : "\u03BA/\u03BA\u2080";
        panels[0] = {ratio + at, ratio, {}};
    }
    std::int64_t notPositive = 0;
    std::string firstNotPositive;
    for (int k = 0; k < 2; ++k) {
        // The test for a log axis follows the averaging: members of -1 and 3 give a mean of 1,
        // which is kept, and only means <= 0 are left out.
        panels[k].series = c.groups ? groupMeans(members[k], groupOf[k], c.states.size()) : std::move(members[k]);
        if (options.log)
            for (auto& out : panels[k].series)
                for (std::size_t i = 0; i < out.values.size(); ++i)
                    if (out.values[i] && *out.values[i] <= 0) {
                        if (notPositive++ == 0) firstNotPositive = out.name + " in " + c.states[i];
                        out.values[i].reset();
                        out.sd[i].reset();
                    }
    }
    for (auto& p : panels)
        if (!p.series.empty()) c.panels.push_back(std::move(p));
    // A chart has at least one panel, if an empty one. Nothing was moved out of panels[0] in this
    // case, so its labels are intact.
    if (c.panels.empty()) c.panels.push_back(std::move(panels[0]));
    if (notPositive > 0)
        err << "susdata: --log: " << notPositive << (notPositive == 1 ? " value" : " values")
            << " <= 0 left out (the first: " << firstNotPositive << ")\n";
    return c;
}

}  // namespace

namespace chart {

// Gives 0 at the lower end of the axis and 1 at the upper. On a log scale lo and hi are exponents
// while v is a plain value: with lo = 1 and hi = 3, 100 lies at 0.5.
double Scale::pos(double v) const { return ((log ? std::log10(v) : v) - lo) / (hi - lo); }

// Rounds range / count to 1, 2, 5 or 10 times a power of ten, so the number of steps is only near
// `count`. A range of 0.9 in 4 parts is 0.225, which becomes 0.2. The range must be above 0.
double niceStep(double range, double count) {
    const double raw = range / count;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    return (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
}

// An axis over lo..hi with `pad` of the range beyond each end, ticks at 1,
// 2 or 5 times a power of ten; `zero` (bars) keeps 0 on the axis, at an
// end when the values do not cross it.
Scale linearScale(double lo, double hi, double pad, bool zero, double ticks) {
    if (zero) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    // A single value needs a range of its own: 50 becomes 45 to 55, and 0 becomes -1 to 1.
    if (!(hi > lo)) {
        const double d = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= d;
        hi += d;
    }
    const double room = (hi - lo) * pad;
    Scale s;
    // An end at 0 gets no room, so bars stand directly on the edge of the axis.
    s.lo = zero && lo == 0 ? 0 : lo - room;
    s.hi = zero && hi == 0 ? 0 : hi + room;
    s.step = niceStep(s.hi - s.lo, ticks);
    // The 1e-9 of a step lets in ticks that rounding puts just outside an end, and turns a tiny
    // remainder near the middle of the sum into a plain 0. Bars up to 83 with a pad of 0.05 and 5
    // ticks reach 87.15, with the step 20 and ticks at 0, 20, 40, 60 and 80.
    for (double t = std::ceil(s.lo / s.step - 1e-9) * s.step; t <= s.hi + s.step * 1e-9; t += s.step)
        s.ticks.push_back(std::fabs(t) < s.step * 1e-9 ? 0 : t);
    return s;
}

// A logarithmic axis over lo..hi (both > 0): ticks at 1, 2 and 5 times the
// powers of ten, every mantissa where fewer than three of those fall in, the
// powers alone over many decades.
Scale logScale(double lo, double hi, double pad) {
    Scale s;
    s.log = true;
    double a = std::log10(lo), b = std::log10(hi);
    // One value alone gets half a decade on each side.
    if (!(b > a)) {
        a -= 0.5;
        b += 0.5;
    }
    const double room = std::max((b - a) * pad, 0.02);
    s.lo = a - room;
    s.hi = b + room;
    auto ticksOf = [&](std::initializer_list<double> mantissas) {
        std::vector<double> ticks;
        for (int e = static_cast<int>(std::floor(s.lo)); e <= static_cast<int>(std::ceil(s.hi)); ++e)
            for (double m : mantissas) {
                const double t = m * std::pow(10.0, e);
                const double l = std::log10(t);
                if (l >= s.lo - 1e-9 && l <= s.hi + 1e-9) ticks.push_back(t);
            }
        return ticks;
    };
    if (s.hi - s.lo > 4) {
        s.ticks = ticksOf({1});
    } else {
        s.ticks = ticksOf({1, 2, 5});
        if (s.ticks.size() < 3) s.ticks = ticksOf({1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
    // From 11 to 12 the axis runs from about 10.5 to 12.6, where no digit times a power of ten
    // falls, so the ticks come from a linear scale.
    if (s.ticks.size() < 2) {
        // Less than a factor of two: round linear ticks on the log axis.
        const Scale lin = linearScale(lo, hi, 0, false);
        s.ticks.clear();
        for (double t : lin.ticks)
            if (t > 0 && std::log10(t) >= s.lo && std::log10(t) <= s.hi) s.ticks.push_back(t);
        // tickText takes its decimals from the step, so the linear one has to come along with the
        // ticks.
        s.step = lin.step;
    }
    return s;
}

std::string tickText(double v, const Scale& s) {
    // Beyond 1e15 fixed digits show the double's binary noise.
    if ((s.log && s.step == 1) || std::fabs(v) >= 1e15) return labelText(v);
    // A step of 0.2 needs one decimal and a step of 20 none. The 1e-9 guards steps such as 0.001,
    // whose logarithm may come out just below a whole number and would add a digit.
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(s.step) + 1e-9)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string t = buf;
    // Turns "-0.00" and "0.0" alike into "0".
    if (t.find_first_not_of("-0.") == std::string::npos) t = "0";
    return t;
}

// The scale of values (with their spread) for a panel; `pad` of headroom.
Scale scaleOf(const std::vector<double>& lows, const std::vector<double>& highs, bool log, bool bars, double pad,
              double ticks) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double v : lows) lo = std::min(lo, v);
    for (double v : highs) hi = std::max(hi, v);
    // Without any value the bounds are still crossed; 0, or 1 on a log axis, gives the scale
    // functions something to widen.
    if (lo > hi) lo = hi = log ? 1 : 0;
    if (log) return logScale(lo, hi, pad);
    return linearScale(lo, hi, pad, bars, ticks);
}

void extentsOf(const LineChart::Panel& p, bool log, std::vector<double>& lows, std::vector<double>& highs) {
    for (const auto& s : p.series)
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            if (!s.values[i]) continue;
            const double v = *s.values[i], d = s.sd[i].value_or(0);
            // A log axis cannot reach an error bar's end at or below 0, so the value itself counts
            // as the low end: 2 with a spread of 3 gives 2 and 5. The values are above 0 here, as
            // lineChartOf has taken out the others.
            lows.push_back(log && v - d <= 0 ? v : v - d);
            highs.push_back(v + d);
        }
}

void extentsOf(const BarChart::Panel& p, bool log, std::vector<double>& lows, std::vector<double>& highs) {
    // Bar values <= 0 are still in the model on a log axis, so they are passed over here.
    for (const auto& v : p.values)
        if (v && (!log || *v > 0)) {
            lows.push_back(*v);
            highs.push_back(*v);
        }
}

Scale panelScale(const LineChart::Panel& p, bool log, double pad, double ticks) {
    std::vector<double> lows, highs;
    extentsOf(p, log, lows, highs);
    return scaleOf(lows, highs, log, false, pad, ticks);
}

Scale panelScale(const BarChart::Panel& p, bool log, double pad, double ticks) {
    std::vector<double> lows, highs;
    extentsOf(p, log, lows, highs);
    return scaleOf(lows, highs, log, true, pad, ticks);
}

std::string thousands(std::int64_t n) {
    std::string t = std::to_string(n);
    // Works from the right, so earlier insertions do not shift the places still to come: 1234567
    // becomes 1234,567 and then 1,234,567.
    for (int i = static_cast<int>(t.size()) - 3; i > 0; i -= 3) t.insert(static_cast<std::size_t>(i), ",");
    return t;
}

// With an NRM on the axis the numeric steps share only the part from stepsFrom to 1.
double XLayout::of(double value) const {
    const double f = scale.pos(value);
    return nrm ? stepsFrom + (1 - stepsFrom) * f : f;
}

XLayout xLayoutOf(const LineChart& c, const LineChart::Axis& axis, double ticks) {
    XLayout x;
    x.numeric = axis.kind == Step::af || axis.kind == Step::thermal;
    // Treatments without a number are spread evenly, each in the middle of its own slot: three lie
    // at 1/6, 1/2 and 5/6.
    if (!x.numeric) {
        const auto n = static_cast<double>(axis.states.size());
        for (std::size_t i = 0; i < axis.states.size(); ++i) x.at.push_back((static_cast<double>(i) + 0.5) / n);
        return x;
    }
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t i : axis.states)
        if (c.steps[i].kind == Step::nrm) {
            x.nrm = true;
        } else {
            lo = std::min(lo, c.steps[i].value);
            hi = std::max(hi, c.steps[i].value);
        }
    if (lo > hi) lo = hi = 0;
    x.scale = linearScale(lo, hi, 0.04, false, ticks);
    // linearScale has widened the range around the one step, and its ticks would suggest values
    // that were not measured. A step of 1 makes tickText write a whole number without decimals.
    if (lo == hi) {
        // One step: its value alone, as precise as it is.
        x.scale.ticks = {lo};
        if (lo == std::floor(lo)) x.scale.step = 1;
    }
    // Needs x.nrm and x.scale in their final form, as x.of reads both.
    for (std::size_t i : axis.states) x.at.push_back(c.steps[i].kind == Step::nrm ? XLayout::nrmAt : x.of(c.steps[i].value));
    return x;
}

// A series belongs to each axis on which it has a value other than NRM. One with NRM values alone
// would belong to none, so it goes on the first axis; a series without any value goes nowhere.
bool seriesOnAxis(const LineChart& c, const LineChart::Series& s, std::size_t axis) {
    auto hasStep = [&](std::size_t k) {
        for (std::size_t i : c.axes[k].states)
            if (s.values[i] && c.steps[i].kind != Step::nrm) return true;
        return false;
    };
    if (hasStep(axis)) return true;
    if (axis != 0) return false;
    for (std::size_t k = 1; k < c.axes.size(); ++k)
        if (hasStep(k)) return false;
    return std::any_of(s.values.begin(), s.values.end(), [](const auto& v) { return v.has_value(); });
}

}  // namespace chart

std::size_t barsThatFit(const Page& page) {
    // The plot area is the page less the value axis and its margin.
    return static_cast<std::size_t>(std::max(1.0, (page.width - page.font * 7) / barPoints));
}

std::optional<Page> pageOfSize(const std::string& size) {
    constexpr double mm = 72 / 25.4;
    if (size == "single") return Page{85 * mm, 60 * mm};
    if (size == "double") return Page{175 * mm, 110 * mm};
    double w = 0, h = 0;
    const char* p = size.data();
    const char* end = p + size.size();
    auto r = std::from_chars(p, end, w);
    // The first number ends where from_chars stops, and an x must follow at once. What is left
    // after the second number is the unit: "10x5cm" gives 283.5 by 141.7 points, and "10x5" is
    // refused for want of a unit.
    if (r.ec != std::errc{} || r.ptr == end || (*r.ptr != 'x' && *r.ptr != 'X')) return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, h);
    if (r.ec != std::errc{}) return std::nullopt;
    const std::string unit(r.ptr, end);
    const double scale = unit == "mm" ? mm : unit == "cm" ? 10 * mm : unit == "in" ? 72 : 0;
    // Written as !(w > 0) so that a NaN, which from_chars can read, is refused together with 0 and
    // negative sizes.
    if (scale == 0 || !(w > 0) || !(h > 0)) return std::nullopt;
    return Page{w * scale, h * scale};
}

Chart chartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err, std::int64_t& skipped,
              Overflows* overflows) {
    // Reset here because the builders only add to it. `inputs` must hold at least one file, and
    // the first one's kind decides for all.
    skipped = 0;
    if (inputs.front().kind == Kind::sus) return barChartOf(inputs, options, err, skipped);
    // Used when the caller passes no collector; it lasts for this call only.
    Overflows here(err);
    return lineChartOf(inputs, options, err, skipped, overflows ? *overflows : here);
}

std::optional<Format> formatOfName(const std::string& name) {
    // Only the last extension counts, in either case: "a.svg.PNG" is a PNG.
    const std::string ext = upperAscii(std::filesystem::path(name).extension().string());
    if (ext == ".PNG") return Format::png;
    if (ext == ".PDF") return Format::pdf;
    if (ext == ".SVG") return Format::svg;
    return std::nullopt;
}

}  // namespace susdata
