// The chart as text for a terminal.
#include <algorithm>
#include <cmath>

#include "susdata/numbers.h"
#include "susdata/plot.h"
#include "susdata/plot_scale.h"
#include "susdata/text.h"

namespace susdata {
namespace {

using namespace chart;

// Width goes by characters(), not by bytes, so a name with multi-byte characters still lines up. A
// string already wide enough comes back whole, never cut, so callers must choose a width that
// covers their longest entry.
std::string padded(const std::string& s, std::size_t width) {
    const std::size_t n = characters(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

// The index into this string is the running number of a series across all panels. There are 62
// symbols, so series 0 to 61 get their own and any later one is drawn as '*'.
const std::string symbols = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// For each axis, each panel is drawn into a grid of characters and written out, then the axis
// marks follow below. The legend comes once at the end and relies on series being numbered in the
// same order as in the drawing loop.
std::string textLines(const LineChart& c, int columns) {
    constexpr int rows = 17;
    constexpr int labelWidth = 10;
    // The 2 is for " |" between label and grid: 80 columns leave 68 for the plot. Below 22 columns
    // the plot keeps its minimum of 10, and lines grow wider than asked.
    const int w = std::max(10, columns - labelWidth - 2);
    std::string out;
    if (!c.title.empty()) out += c.title + "\n";
    std::size_t total = 0;
    for (const auto& panel : c.panels) total += panel.series.size();
    for (std::size_t ax = 0; ax < c.axes.size(); ++ax) {
        const LineChart::Axis& axis = c.axes[ax];
        const XLayout x = xLayoutOf(c, axis, std::clamp(w / 10.0, 2.0, 8.0));
        // Indexed by state number, whereas x.at goes by position on the axis. States not on this
        // axis keep -1, so only members of axis.states may be used to look up a column.
        std::vector<int> col(c.states.size(), -1);
        for (std::size_t j = 0; j < axis.states.size(); ++j)
            col[axis.states[j]] = static_cast<int>(std::lround(std::clamp(x.at[j], 0.0, 1.0) * (w - 1)));
        std::size_t seriesIndex = 0;
        for (const auto& panel : c.panels) {
            const Scale y = panelScale(panel, c.log, 0);
            std::vector<std::string> grid(rows, std::string(static_cast<std::size_t>(w), ' '));
            // Row 0 is the top, so the position is turned over: 0.5 gives row 8 of 0 to 16. The
            // clamp puts values beyond the scale on the edge row, which keeps the grid index in
            // range.
            auto row = [&](double v) { return std::clamp(static_cast<int>(std::lround((1 - y.pos(v)) * (rows - 1))), 0, rows - 1); };
            auto cell = [&](int r, int cx) -> char& { return grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(cx)]; };
            for (const auto& s : panel.series) {
                // Counted before the skip below, so a series keeps its symbol on every axis and
                // matches the legend even where it is not drawn.
                const std::size_t si = seriesIndex++;
                if (!seriesOnAxis(c, s, ax)) continue;
                const char ch = si < symbols.size() ? symbols[si] : '*';
                const auto& values = s.values;
                std::optional<std::size_t> last;
                // First the dotted links, then the symbols. A state without a value is passed over
                // and last stays put, so the link bridges the gap.
                for (std::size_t i : axis.states) {
                    if (!values[i]) continue;
                    if (last) {
                        const int x0 = col[*last], x1 = col[i];
                        // Only columns strictly between the two points are filled. Where both
                        // share a column or are neighbours the loop does not run, so the division
                        // by x1 - x0 never meets zero.
                        for (int cx = x0 + 1; cx < x1; ++cx) {
                            const double t = static_cast<double>(cx - x0) / (x1 - x0);
                            // On a logarithmic scale the interpolation runs on the exponents,
                            // which keeps the link straight on screen: halfway between 10 and 1000
                            // lies 100, not 505.
                            const double va = y.log ? std::log10(*values[*last]) : *values[*last];
                            const double vb = y.log ? std::log10(*values[i]) : *values[i];
                            const double v = va + t * (vb - va);
                            char& here = cell(row(y.log ? std::pow(10.0, v) : v), cx);
                            // Dots fill blanks only, so they never hide a symbol of a series drawn
                            // earlier.
                            if (here == ' ') here = '.';
                        }
                    }
                    last = i;
                }
                for (std::size_t i : axis.states) {
                    if (!values[i]) continue;
                    char& here = cell(row(*values[i]), col[i]);
                    // A symbol replaces blanks and dots. Where a different series already has its
                    // symbol in the cell, '*' shows that points coincide.
                    if (here == ' ' || here == '.') here = ch;
                    else if (here != ch) here = '*';
                }
            }
            // Round values at the rows nearest to them.
            std::vector<std::string> labels(rows);
            // If two ticks round to the same row, the later one's label stays.
            for (double t : y.ticks) labels[static_cast<std::size_t>(row(t))] = tickText(t, y);
            out += panel.yLabel + (c.log ? ", logarithmic" : "") + "\n";
            for (int r = 0; r < rows; ++r) {
                const std::string& label = labels[static_cast<std::size_t>(r)];
                out += std::string(static_cast<std::size_t>(std::max(0, labelWidth - static_cast<int>(label.size()))), ' ') +
                       label + " |" + grid[static_cast<std::size_t>(r)] + "\n";
            }
            out += std::string(labelWidth + 1, ' ') + "+" + std::string(static_cast<std::size_t>(w), '-') + "\n";
        }
        // The states, or NRM and round steps, where they fit; a second line
        // for those that do not.
        std::vector<std::pair<int, std::string>> marks;
        if (x.numeric) {
            if (x.nrm) marks.emplace_back(static_cast<int>(std::lround(XLayout::nrmAt * (w - 1))), "NRM");
            for (double t : x.scale.ticks) marks.emplace_back(static_cast<int>(std::lround(x.of(t) * (w - 1))), tickText(t, x.scale));
        } else {
            for (std::size_t i : axis.states) marks.emplace_back(col[i], c.states[i]);
        }
        std::string lines[2] = {std::string(static_cast<std::size_t>(w + 12), ' '), std::string(static_cast<std::size_t>(w + 12), ' ')};
        int ends[2] = {-1, -1};
        for (const auto& [at, text] : marks) {
            const int len = static_cast<int>(characters(text));
            // Centres the text under its column, then shifts it to stay within the line. With w =
            // 68, a three-character text at column 67 would start at 78 and is moved to 77, ending
            // at the 80th column.
            const int start = std::clamp(labelWidth + 2 + at - len / 2, 0, std::max(0, w + labelWidth + 2 - len));
            for (int k = 0; k < 2; ++k) {
                // ends holds the column just past the last text, so the strict comparison keeps
                // one blank between neighbours. Earlier marks win: one that fits on neither line
                // is dropped.
                if (start > ends[k] && static_cast<std::size_t>(start) + text.size() <= lines[k].size()) {
                    lines[k].replace(static_cast<std::size_t>(start), text.size(), text);
                    ends[k] = start + len;
                    break;
                }
            }
        }
        for (auto& l : lines) {
            // For a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0: the whole
            // line is erased and then not written.
            l.erase(l.find_last_not_of(' ') + 1);
            if (!l.empty()) out += l + "\n";
        }
        out += std::string(labelWidth + 2, ' ') + axis.label + (x.numeric ? ", to scale" : "") + "\n";
    }
    // The legend, as many a line as fit.
    std::string legendLine;
    std::size_t si = 0;
    for (const auto& panel : c.panels)
        for (std::size_t k = 0; k < panel.series.size(); ++k, ++si) {
            // The first series without a symbol of its own stands for all the rest: with 65
            // series, number 62 becomes "* 3 more".
            std::string entry = si < symbols.size() ? std::string(1, symbols[si]) + " " + panel.series[k].name
                                                    : "* " + std::to_string(total - si) + " more";
            // The 3 is the gap between entries. An entry too wide for a line still gets one to
            // itself, because an empty line is never broken.
            if (!legendLine.empty() && static_cast<int>(characters(legendLine) + characters(entry)) + 3 > columns) {
                out += legendLine + "\n";
                legendLine.clear();
            }
            legendLine += (legendLine.empty() ? "" : "   ") + entry;
            // Leaves both loops at once, since the "more" entry already covers what is left.
            if (si >= symbols.size()) goto done;
        }
done:
    if (!legendLine.empty()) out += legendLine + "\n";
    return out;
}

// One line for each value present: padded name, bar, number. Linear bars are scaled to the panel's
// largest magnitude, logarithmic ones to their position on the scale.
std::string textBars(const BarChart& c, int columns) {
    std::size_t nameWidth = 8;
    for (const auto& name : c.names) nameWidth = std::max(nameWidth, characters(name));
    const int w = std::max(10, columns - static_cast<int>(nameWidth) - 16);
    const char marks[] = {'#', '=', ':'};
    std::string out;
    if (!c.title.empty()) out += c.title + "\n";
    for (const auto& p : c.panels) {
        const Scale y = panelScale(p, c.log, 0);
        double most = 0;
        // Magnitudes, so a negative value can be the longest bar. If most stays 0, the lengths
        // below are 0 instead of a division by zero.
        for (const auto& v : p.values)
            if (v) most = std::max(most, std::fabs(*v));
        out += p.yLabel + (c.log ? ", logarithmic" : "") + "\n";
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            if (!p.values[i]) continue;
            const double v = *p.values[i];
            int len = 0;
            if (c.log)
                len = v > 0 ? static_cast<int>(std::lround(std::clamp(y.pos(v), 0.0, 1.0) * w)) : 0;
            else
                len = most > 0 ? static_cast<int>(std::lround(std::fabs(v) / most * w)) : 0;
            // Bar length carries no sign, hence the "(-)". p.what picks the fill and must be 0, 1
            // or 2.
            out += padded(c.names[i], nameWidth) + " " + (v < 0 ? "(-)" : "") +
                   std::string(static_cast<std::size_t>(len), marks[p.what]) + " " + decimalText(static_cast<float>(v)) + "\n";
        }
    }
    return out;
}

std::string textDistribution(const Distribution& d, int columns) {
    std::string out;
    if (!d.title.empty()) out += d.title + "\n";
    out += thousands(d.specimens) + " specimens, more than bars show: their distribution\n";
    const int w = std::max(10, columns - 40);
    for (const auto& p : d.panels) {
        out += p.xLabel + ": N = " + thousands(p.n) + ", median " + decimalText(static_cast<float>(p.median)) + ", quartiles " +
               decimalText(static_cast<float>(p.q1)) + " and " + decimalText(static_cast<float>(p.q3)) + (d.log ? ", logarithmic bins" : "") + "\n";
        // Starts at 1 so that a panel whose bins are all empty does not divide by zero.
        std::int64_t most = 1;
        for (auto n : p.counts) most = std::max(most, n);
        for (std::size_t i = 0; i < p.counts.size(); ++i) {
            double a = p.lo + p.width * static_cast<double>(i), b = a + p.width;
            // With logarithmic bins lo and width are exponents: lo 1, width 0.5 and bin 2 give 100
            // to about 316.
            if (d.log) a = std::pow(10, a), b = std::pow(10, b);
            std::string range = decimalText(static_cast<float>(a)) + " to " + decimalText(static_cast<float>(b));
            // The fullest bin takes w characters. A small count may round to no bar at all, so the
            // number is always written after it.
            out += std::string(static_cast<std::size_t>(std::max(0, 24 - static_cast<int>(range.size()))), ' ') + range + " |" +
                   std::string(static_cast<std::size_t>(std::lround(static_cast<double>(p.counts[i]) * w / static_cast<double>(most))), '#') +
                   " " + thousands(p.counts[i]) + "\n";
        }
        if (p.leftOut > 0) out += "(" + thousands(p.leftOut) + " values <= 0 left out)\n";
    }
    return out;
}

}  // namespace

// Picks the drawing by the alternative the variant holds. std::get throws if it is none of the
// three.
std::string textChart(const Chart& chart, int columns) {
    if (const auto* lc = std::get_if<LineChart>(&chart)) return textLines(*lc, columns);
    if (const auto* d = std::get_if<Distribution>(&chart)) return textDistribution(*d, columns);
    return textBars(std::get<BarChart>(chart), columns);
}

}  // namespace susdata
