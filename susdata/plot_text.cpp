// The chart as text for a terminal.
#include <algorithm>
#include <cmath>

#include "susdata/numbers.h"
#include "susdata/plot.h"
#include "susdata/plot_scale.h"

namespace susdata {
namespace {

using namespace chart;

// Characters of a UTF-8 text.
std::size_t characters(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string padded(const std::string& s, std::size_t width) {
    const std::size_t n = characters(s);
    return n >= width ? s : s + std::string(width - n, ' ');
}

const std::string symbols = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string textLines(const LineChart& c, int columns) {
    constexpr int rows = 17;
    constexpr int labelWidth = 10;
    const int w = std::max(10, columns - labelWidth - 2);
    const std::size_t n = c.states.size();
    Scale xs;
    if (!c.x.empty()) {
        const auto [lo, hi] = std::minmax_element(c.x.begin(), c.x.end());
        xs = linearScale(*lo, *hi, 0, false);
        if (*hi > *lo) xs.lo = *lo, xs.hi = *hi;
    }
    auto col = [&](std::size_t i) {
        if (!c.x.empty()) return static_cast<int>(std::lround(std::clamp(xs.pos(c.x[i]), 0.0, 1.0) * (w - 1)));
        return n <= 1 ? w / 2 : static_cast<int>(std::lround(static_cast<double>(i) * (w - 1) / static_cast<double>(n - 1)));
    };
    std::string out;
    std::size_t seriesIndex = 0;
    for (const auto& panel : c.panels) {
        const Scale y = panelScale(panel, c.log, 0);
        std::vector<std::string> grid(rows, std::string(static_cast<std::size_t>(w), ' '));
        auto row = [&](double v) { return std::clamp(static_cast<int>(std::lround((1 - y.pos(v)) * (rows - 1))), 0, rows - 1); };
        auto put = [&](int r, int x, char ch) {
            char& cell = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)];
            if (cell == ' ' || cell == '.') cell = ch;
            else if (cell != ch) cell = '*';
        };
        for (const auto& s : panel.series) {
            const std::size_t si = seriesIndex++;
            const char ch = si < symbols.size() ? symbols[si] : '*';
            const auto& values = s.values;
            std::optional<std::size_t> last;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (!values[i]) continue;
                if (last) {
                    const int x0 = col(*last), x1 = col(i);
                    for (int x = x0 + 1; x < x1; ++x) {
                        const double t = static_cast<double>(x - x0) / (x1 - x0);
                        const double a = y.log ? std::log10(*values[*last]) : *values[*last];
                        const double b = y.log ? std::log10(*values[i]) : *values[i];
                        const double v = a + t * (b - a);
                        const int r = row(y.log ? std::pow(10.0, v) : v);
                        if (grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] == ' ')
                            grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] = '.';
                    }
                }
                last = i;
            }
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i]) put(row(*values[i]), col(i), ch);
        }
        // Round values at the rows nearest to them.
        std::vector<std::string> labels(rows);
        for (double t : y.ticks) labels[static_cast<std::size_t>(row(t))] = tickText(t, y);
        out += panel.yLabel + (c.log ? ", logarithmic" : "") + "\n";
        for (int r = 0; r < rows; ++r) {
            const std::string& label = labels[static_cast<std::size_t>(r)];
            out += std::string(static_cast<std::size_t>(std::max(0, labelWidth - static_cast<int>(label.size()))), ' ') +
                   label + " |" + grid[static_cast<std::size_t>(r)] + "\n";
        }
        out += std::string(labelWidth + 1, ' ') + "+" + std::string(static_cast<std::size_t>(w), '-') + "\n";
    }
    // State labels where they fit, a second line for those that do not.
    std::string lines[2] = {std::string(static_cast<std::size_t>(w + 12), ' '), std::string(static_cast<std::size_t>(w + 12), ' ')};
    int ends[2] = {-1, -1};
    for (std::size_t i = 0; i < n; ++i) {
        const int len = static_cast<int>(characters(c.states[i]));
        const int start = std::clamp(labelWidth + 2 + col(i) - len / 2, 0, std::max(0, w + labelWidth + 2 - len));
        for (int k = 0; k < 2; ++k) {
            if (start > ends[k] && static_cast<std::size_t>(start) + c.states[i].size() <= lines[k].size()) {
                lines[k].replace(static_cast<std::size_t>(start), c.states[i].size(), c.states[i]);
                ends[k] = start + len;
                break;
            }
        }
    }
    for (auto& l : lines) {
        l.erase(l.find_last_not_of(' ') + 1);
        if (!l.empty()) out += l + "\n";
    }
    if (!c.x.empty()) out += std::string(labelWidth + 2, ' ') + c.xLabel + ", to scale\n";
    // The legend, as many a line as fit.
    std::string legendLine;
    std::size_t si = 0;
    for (const auto& panel : c.panels)
        for (std::size_t k = 0; k < panel.series.size(); ++k, ++si) {
            const std::size_t total = seriesIndex;
            std::string entry = si < symbols.size() ? std::string(1, symbols[si]) + " " + panel.series[k].name
                                                    : "* " + std::to_string(total - si) + " more";
            if (!legendLine.empty() && static_cast<int>(characters(legendLine) + characters(entry)) + 3 > columns) {
                out += legendLine + "\n";
                legendLine.clear();
            }
            legendLine += (legendLine.empty() ? "" : "   ") + entry;
            if (si >= symbols.size()) goto done;
        }
done:
    if (!legendLine.empty()) out += legendLine + "\n";
    return out;
}

std::string textBars(const BarChart& c, int columns) {
    std::size_t nameWidth = 8;
    for (const auto& name : c.names) nameWidth = std::max(nameWidth, characters(name));
    const int w = std::max(10, columns - static_cast<int>(nameWidth) - 16);
    const char marks[] = {'#', '=', ':'};
    std::string out;
    for (const auto& p : c.panels) {
        const Scale y = panelScale(p, c.log, 0);
        double most = 0;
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
            out += padded(c.names[i], nameWidth) + " " + (v < 0 ? "(-)" : "") +
                   std::string(static_cast<std::size_t>(len), marks[p.what]) + " " + decimalText(static_cast<float>(v)) + "\n";
        }
    }
    if (c.leftOut > 0) out += "(" + thousands(c.leftOut) + " more specimens left out)\n";
    return out;
}

}  // namespace

std::string textChart(const Chart& chart, int columns) {
    if (const auto* lc = std::get_if<LineChart>(&chart)) return textLines(*lc, columns);
    return textBars(std::get<BarChart>(chart), columns);
}

}  // namespace susdata
