/*
 * Draws the charts of plot.h with cairo, into a PNG, PDF or SVG. Both entry points hand a paint
 * function to drawFile, which makes the surface, runs the function on it and commits the output
 * once cairo reports no error. A paint function begins with startDrawing, then works from the
 * outside in: title, legend, tick labels and margins are measured first, and the panels share the
 * room that remains. The measuring helpers go by the font size set on the cairo context, so a size
 * must be set before a text is measured, and the same size used to draw it. Lengths are in points
 * with y growing downwards; the scales count upwards, hence the yOf functions that turn them over.
 */
#include "susdata/plot.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "susdata/numbers.h"
#include "susdata/output.h"
#include "susdata/series.h"
#include "tevrak/platform/errors.h"

#include "susdata/plot_scale.h"

namespace susdata {
namespace {

using namespace chart;

// Line widths in points.
constexpr double dataLine = 0.75, frameLine = 0.5, gridLine = 0.35;

// ---- drawing ----

struct Rgb {
    double r, g, b;
};

// Ten colours that stay apart on screen and paper.
const Rgb palette[] = {{0.12, 0.47, 0.71}, {1.00, 0.50, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                       {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50},
                       {0.74, 0.74, 0.13}, {0.09, 0.75, 0.81}};
// Must equal the number of entries in `palette`, as the colour index is taken modulo this. With
// five marker shapes it gives 50 distinct pairs of colour and shape before they repeat.
constexpr int paletteSize = 10;
constexpr int markerShapes = 5;

void setColour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// The advance, not the inked width, so blanks at the end count too. It holds for the font size set
// at the moment of the call.
double textWidth(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

// Text at (x, y), turned by `angle`, its anchor `ax` of the width (0 left,
// 1 right) and `ay` of the height (0 top, 1 baseline).
void showText(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay, double angle = 0) {
    // The font's own ascent and descent place the text, not those of the string, so labels on one
    // line share a baseline whatever their letters. With ascent 9 and descent 2 the baseline lies
    // 7 below y for ay = 0, 2.5 below for 0.5 and 2 above for 1, where descenders end at y.
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_save(cr);
    // The origin moves to the anchor before the turn, so the offsets below run along and across
    // the turned text and the anchor stays at (x, y) for any angle.
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -ax * textWidth(cr, s), -fe.descent + (1 - ay) * fe.ascent);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

// Text at (x, y) as showText has it, made smaller (down to 0.6 of `font`)
// where it is wider than `room`.
void showFitted(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay, double room, double font) {
    cairo_save(cr);
    const double w = textWidth(cr, s);
    // The width was measured at the current size, so `font` must be that size for the ratio to
    // hold. At font 9 a text 200 wide in a room of 150 is set at 6.75; one 400 wide would need 3.4
    // and stops at the floor of 5.4.
    if (w > room) cairo_set_font_size(cr, std::max(font * 0.6, font * room / w));
    showText(cr, s, x, y, ax, ay);
    cairo_restore(cr);
}

void marker(cairo_t* cr, int shape, double x, double y, double r) {
    // Takes the colour the caller has set. Shapes 0 to 3 are filled, while the cross of the
    // default case is stroked and so also depends on the caller's line width.
    switch (shape) {
        case 0: cairo_arc(cr, x, y, r, 0, 2 * M_PI); cairo_fill(cr); break;
        case 1: cairo_rectangle(cr, x - r, y - r, 2 * r, 2 * r); cairo_fill(cr); break;
        case 2:
            cairo_move_to(cr, x, y - r * 1.2);
            cairo_line_to(cr, x + r * 1.1, y + r * 0.8);
            cairo_line_to(cr, x - r * 1.1, y + r * 0.8);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case 3:
            cairo_move_to(cr, x, y - r * 1.3);
            cairo_line_to(cr, x + r, y);
            cairo_line_to(cr, x, y + r * 1.3);
            cairo_line_to(cr, x - r, y);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        default:
            cairo_move_to(cr, x - r, y - r);
            cairo_line_to(cr, x + r, y + r);
            cairo_move_to(cr, x + r, y - r);
            cairo_line_to(cr, x - r, y + r);
            cairo_stroke(cr);
            break;
    }
}


// Colours change first and shapes after each full round of the palette: series 23 gets colour 3
// and shape 2. Series 50 looks like series 0 again.
Rgb seriesColour(std::size_t i) { return palette[i % paletteSize]; }
int seriesShape(std::size_t i) { return static_cast<int>(i / paletteSize % markerShapes); }
Rgb barColour(BarChart::What w) { return palette[w == BarChart::bulk ? 0 : w == BarChart::mass ? 1 : 7]; }

// A white page and the font.
double startDrawing(cairo_t* cr, const Page& page) {
    // A new ARGB image surface is transparent, so without this fill a PNG would have no white
    // background.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double font = page.font;
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, font);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    return font;
}

// The widest tick label of the scales.
double tickTextWidth(cairo_t* cr, const std::vector<Scale>& scales) {
    double width = 0;
    for (const Scale& s : scales)
        for (double v : s.ticks) width = std::max(width, textWidth(cr, tickText(v, s)));
    // In the current font size, which must be the one valueGrid later draws with; the callers add
    // this width to their left margin.
    return width;
}

// A light line across the plot at each tick, labelled left of it unless
// `labelled` is false (a panel beside another).
void valueGrid(cairo_t* cr, const Scale& y, double left, double right, double font,
               const std::function<double(double)>& yOf, bool labelled = true) {
    cairo_set_line_width(cr, gridLine);
    for (double v : y.ticks) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, left, yOf(v));
        cairo_line_to(cr, right, yOf(v));
        cairo_stroke(cr);
        // A panel beside another still gets its grid lines, so that they run on across the
        // columns; just the numbers are left to the first column.
        if (!labelled) continue;
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, tickText(v, y), left - font * 0.4, yOf(v), 1, 0.5);
    }
}

// An axis title turned along `room`: the long one where it fits, else the
// short one, made smaller until it fits.
void axisTitle(cairo_t* cr, const std::string& text, const std::string& shorter, double x, double y, double room,
               double font) {
    // With font 9 and a room of 100, a long title 130 wide gives way to the short one; if that is
    // 120 wide it is set at 7.5 points. The size does not go below 5 points.
    std::string t = text;
    double size = font;
    if (textWidth(cr, t) > room) t = shorter;
    const double w = textWidth(cr, t);
    if (w > room) size = std::max(5.0, font * room / w);
    cairo_save(cr);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // A quarter turn to the left makes the text read upwards. After the turn x marks the top edge
    // of the letters and y the middle of the title.
    showText(cr, t, x, y, 0.5, 0, -M_PI / 2);
    cairo_restore(cr);
}

// Filled in two steps: the caller puts in the entries, then fitLegend or fitLegendBelow sets font,
// width and rows. Until one of them has returned true those stay 0, and neither legendHeight nor
// drawLegend has anything to work with.
struct Legend {
    struct Entry {
        std::string name;
        Rgb colour;
        int shape = 0;        // -1: a line alone, -2: a band, -3: an error bar, -4: nothing
    };
    std::vector<Entry> entries;
    double font = 0;          // smaller than the text's where that makes it fit
    double width = 0;         // of a column
    std::size_t rows = 0;     // of a column
    bool below = false;
};

// `lx` is the symbol's left edge and `ly` its middle. Symbols are at most 1.6 fonts wide, which
// leaves 0.4 before the name that drawLegend puts 2 fonts from the edge.
void legendSymbol(cairo_t* cr, const Legend::Entry& e, double lx, double ly, double font) {
    if (e.shape == -4) return;
    setColour(cr, e.colour);
    cairo_set_line_width(cr, dataLine);
    // As pale as an envelope of ±1 s.d., which it explains. The save and restore keep the
    // transparent colour from reaching what is drawn next.
    if (e.shape == -2) {
        cairo_save(cr);
        cairo_set_source_rgba(cr, e.colour.r, e.colour.g, e.colour.b, 0.25);
        cairo_rectangle(cr, lx, ly - font * 0.4, font * 1.6, font * 0.8);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // A stem 0.9 fonts high with a cap half a font wide at either end, like the bars drawLines
    // puts on the data.
    if (e.shape == -3) {
        cairo_move_to(cr, lx + font * 0.8, ly - font * 0.45);
        cairo_line_to(cr, lx + font * 0.8, ly + font * 0.45);
        for (double y : {ly - font * 0.45, ly + font * 0.45}) {
            cairo_move_to(cr, lx + font * 0.55, y);
            cairo_line_to(cr, lx + font * 1.05, y);
        }
        cairo_stroke(cr);
        return;
    }
    cairo_move_to(cr, lx, ly);
    cairo_line_to(cr, lx + font * 1.6, ly);
    cairo_stroke(cr);
    // A marker sits on the middle of the line; shape -1 ends with the line alone.
    if (e.shape >= 0) marker(cr, e.shape, lx + font * 0.8, ly, font * 0.22);
}

// Measured at the size being tried, not at the text's. The 2.4 fonts added are 2 for the symbol
// and its gap and 0.4 of space after the name.
double widestName(cairo_t* cr, const Legend& legend, double font) {
    cairo_save(cr);
    cairo_set_font_size(cr, font);
    double w = 0;
    for (const auto& e : legend.entries) w = std::max(w, textWidth(cr, e.name));
    cairo_restore(cr);
    return w + font * 2.4;
}

// Fits the legend into a column of `room` (high) and at most `widest` (wide)
// by making its text smaller, down to three quarters of the text's; false
// when even that does not fit, so that nothing is ever cut.
bool fitLegend(cairo_t* cr, Legend& legend, double font, double room, double widest) {
    // Six sizes are tried, from the full font down by 5% of it at a time. The 1e-9 keeps the last
    // one, three quarters, from being lost to the rounding of repeated subtraction. A failed fit
    // leaves the legend as it was.
    for (double f = font; f >= font * 0.75 - 1e-9; f -= font * 0.05) {
        const double w = widestName(cr, legend, f);
        if (w <= widest && static_cast<double>(legend.entries.size()) * f * 1.3 <= room) {
            legend.font = f;
            legend.width = w;
            legend.rows = legend.entries.size();
            return true;
        }
    }
    return false;
}

// Or in columns under the plot, at most `room` high.
bool fitLegendBelow(cairo_t* cr, Legend& legend, double font, double width, double room) {
    for (double f = font; f >= font * 0.75 - 1e-9; f -= font * 0.05) {
        // One font more than in a single column, as the gap between neighbouring columns.
        const double w = widestName(cr, legend, f) + f;
        const auto columns = static_cast<std::size_t>(std::max(1.0, std::floor(width / w)));
        // Rounded up, so that a last, shorter column takes the rest: 7 entries in 3 columns make
        // (7 + 2) / 3 = 3 rows.
        const std::size_t rows = (legend.entries.size() + columns - 1) / columns;
        if (static_cast<double>(rows) * f * 1.3 <= room) {
            legend.font = f;
            legend.width = w;
            legend.rows = rows;
            return true;
        }
    }
    return false;
}

// Meaningful after a successful fit; drawLines takes this height off the bottom of the page before
// it shares out the panels.
double legendHeight(const Legend& legend) { return static_cast<double>(legend.rows) * legend.font * 1.3; }

// The legend in a place of its own, right of or under the plot, so that it
// never covers data: column by column of `rows` entries.
void drawLegend(cairo_t* cr, const Legend& legend, double lx, double top) {
    cairo_save(cr);
    cairo_set_font_size(cr, legend.font);
    const double line = legend.font * 1.3;
    // Entry i stands in column i / rows at row i % rows: with 3 rows, entry 4 is second in the
    // second column. `rows` must be at least 1 when there are entries. The half line added centres
    // symbol and name in their row.
    for (std::size_t i = 0; i < legend.entries.size(); ++i) {
        const double x = lx + legend.width * static_cast<double>(i / legend.rows);
        const double ly = top + line * (static_cast<double>(i % legend.rows) + 0.5);
        legendSymbol(cr, legend.entries[i], x, ly, legend.font);
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, legend.entries[i].name, x + legend.font * 2, ly, 0, 0.5);
    }
    cairo_restore(cr);
}

// The x axis under a column of panels: NRM and round steps, or the labels.
struct XAxisText {
    // `at` and `labels` run in parallel and must be of one length. The positions ascend, as
    // fitLabels takes the gaps between neighbours.
    std::vector<double> at;  // 0..1
    std::vector<std::string> labels;
    bool ticks = false;
};

// Labels that do not fit side by side are turned and thinned out: how
// much room they take under the plot.
struct LabelFit {
    bool turned = false;
    std::size_t every = 1;
    double room = 0;
};

// Decides for a whole axis at once: one pair of labels that would touch turns them all. Expects
// the widths to be measured in the font the labels are drawn with.
LabelFit fitLabels(cairo_t* cr, const XAxisText& x, double width, double height, double font) {
    LabelFit f;
    double widest = 0, slot = width;
    std::vector<double> widths;
    for (const auto& s : x.labels) widths.push_back(textWidth(cr, s));
    for (double w : widths) widest = std::max(widest, w);
    for (std::size_t i = 1; i < x.at.size(); ++i) {
        const double gap = (x.at[i] - x.at[i - 1]) * width;
        slot = std::min(slot, gap);
        // Two labels centred on their positions each reach half their width into the gap; half a
        // font is kept free between them.
        if ((widths[i] + widths[i - 1]) / 2 + font * 0.5 > gap) f.turned = true;
    }
    // Labels with room between them may still stick out at the ends. The first may pass the left
    // edge by two fonts and the last the right edge by one before the labels are turned.
    if (!f.turned && !x.at.empty())
        f.turned = x.at.front() * width < widths.front() / 2 - font * 2 || (1 - x.at.back()) * width < widths.back() / 2 - font;
    // A label turned by 45° reaches down about 0.71 of its length, here taken as 0.72, plus a font
    // for its height and the gap. Very long labels count for at most a quarter of the page's
    // height, so that the plot keeps its room.
    f.room = f.turned ? std::min(widest, height * 0.25) * 0.72 + font : font * 1.2;
    // Turned labels need about 1.3 fonts of the axis each. With font 9 and positions 4 points
    // apart that is 11.7 / 4, rounded up to 3: the first, fourth and seventh labels are drawn, and
    // so on.
    if (f.turned) f.every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(font * 1.3 / slot)));
    return f;
}

void drawXLabels(cairo_t* cr, const XAxisText& x, const LabelFit& fit, double left, double right, double bottom,
                 double font) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, frameLine);
    // Steps over tick marks as well as labels, so a thinned axis has no mark without its text.
    for (std::size_t i = 0; i < x.labels.size(); i += fit.every) {
        const double px = left + x.at[i] * (right - left);
        if (x.ticks) {
            cairo_move_to(cr, px, bottom);
            cairo_line_to(cr, px, bottom + font * 0.25);
            cairo_stroke(cr);
        }
        // A turned label is anchored at its end and rises to the right, so its last letter points
        // at its position and the text lies to the left below it. An upright one is centred.
        if (fit.turned)
            showText(cr, x.labels[i], px, bottom + font * 0.4, 1, 0.5, -M_PI / 4);
        else
            showText(cr, x.labels[i], px, bottom + font * 0.3, 0.5, 0);
    }
}

void panelFrame(cairo_t* cr, const Scale& y, double left, double right, double ptop, double pbottom,
                const std::function<double(double)>& yOf) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, frameLine);
    cairo_rectangle(cr, left, ptop, right - left, pbottom - ptop);
    cairo_stroke(cr);
    // A line at zero where the scale runs from negative to positive values. A log scale has no
    // zero, and a zero at the scale's end lies on the frame already.
    if (!y.log && y.lo < 0 && y.hi > 0) {
        cairo_move_to(cr, left, yOf(0));
        cairo_line_to(cr, right, yOf(0));
        cairo_stroke(cr);
    }
}

// How many value ticks a panel of `height` holds with room between their
// labels.
double ticksIn(double height, double font) { return std::clamp(height / (font * 2.2), 2.0, 6.0); }

// The title over the plot; returns where the plot may start.
double drawTitle(cairo_t* cr, const std::string& title, double width, double font) {
    // Without a title just a small margin is kept; with one, two fonts.
    if (title.empty()) return font * 0.8;
    cairo_save(cr);
    cairo_set_font_size(cr, font * 1.1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    // The size passed is the 1.1 fonts set above, as showFitted scales down from the size the text
    // was measured in. A room of one font less than the page leaves half a font free on either
    // side.
    showFitted(cr, title, width / 2, font * 0.3, 0.5, 0, width - font, font * 1.1);
    cairo_restore(cr);
    return font * 2;
}

// Needs at least one axis and one panel, as the gaps are counted as their number less one. The
// layout is settled from the sides inwards, then each axis is drawn as a column with its panels
// one under the other.
void drawLines(cairo_t* cr, const LineChart& c, const Page& page) {
    const double font = page.font, width = page.width, height = page.height;
    const double top = drawTitle(cr, c.title, width, font);
    // Provisional scales, needed for the width of their tick labels. The left margin decides the
    // column width, that the turning of the x labels, that the panel height, and the height how
    // many ticks fit; the scales are taken again once it is known.
    std::vector<Scale> scales;
    for (const auto& p : c.panels) scales.push_back(panelScale(p, c.log, 0.06));

    // Every series named, or, past what a legend holds, all of them as
    // thin lines and the legend saying how many.
    std::size_t total = 0;
    for (const auto& p : c.panels) total += p.series.size();
    Legend legend;
    for (const auto& p : c.panels)
        for (const auto& s : p.series) {
            // The entry's place is the series' number counted through all panels. The drawing loop
            // counts the same way, so colours and shapes agree; entries that are not series must
            // therefore be added after this loop.
            const std::size_t k = legend.entries.size();
            legend.entries.push_back({s.name, seriesColour(k), c.groups ? -1 : seriesShape(k)});
        }
    if (c.groups) legend.entries.push_back({"\u00B11 s.d. of the group", palette[7], -2});
    if (c.spread) {
        legend.entries.push_back({"s.d. of the three directions", {0, 0, 0}, -3});
        legend.entries.push_back({"(anisotropy, not an error)", {0, 0, 0}, -4});
    }
    bool many = false;
    // First choice is a column at the right, at most 30% of the page wide; then columns under the
    // plot, at most 35% of its height. If neither holds all names, the series are drawn as thin
    // lines without markers or error bars.
    if (!fitLegend(cr, legend, font, height - top - font * 3, width * 0.3)) {
        legend.below = fitLegendBelow(cr, legend, font, width - font, height * 0.35);
        many = !legend.below;
    }
    if (many) {
        // Four lines of text take the place of the names. Just the first has a symbol; the others
        // have shape -4, which draws nothing.
        legend.entries = {{thousands(static_cast<std::int64_t>(total)) + " series,", palette[0], -1},
                          {"one line each;", {0, 0, 0}, -4},
                          {"--group draws", {0, 0, 0}, -4},
                          {"their means", {0, 0, 0}, -4}};
        fitLegend(cr, legend, font, height, width);
    }

    const double left = font * 2.6 + tickTextWidth(cr, scales);
    // A legend under the plot has a width too, that of one of its columns, so `below` must be
    // asked before any room is taken at the right.
    const double right = width - font * 0.8 - (legend.width > 0 && !legend.below ? legend.width + font * 0.6 : 0);
    const double below = legend.below ? legendHeight(legend) + font * 0.4 : 0;
    const double gap = font * 1.2;
    const double columnGap = font * 2.4;  // room for the labels at the ends
    const std::size_t columns = c.axes.size();
    // With 400 points between the margins, font 9 and two axes, one gap of 21.6 is taken off and
    // each column is 189.2 wide.
    const double columnWidth = (right - left - columnGap * static_cast<double>(columns - 1)) / static_cast<double>(columns);

    std::vector<XLayout> layouts;
    std::vector<XAxisText> texts;
    std::vector<LabelFit> fits;
    double labelRoom = 0;
    for (const auto& axis : c.axes) {
        // About one tick per 3.5 fonts of the column, between 2 and 6: at font 9 a column of 100
        // points asks for 3.2.
        const XLayout x = xLayoutOf(c, axis, std::clamp(columnWidth / (font * 3.5), 2.0, 6.0));
        XAxisText t;
        if (x.numeric) {
            t.ticks = true;
            if (x.nrm) {
                t.at.push_back(XLayout::nrmAt);
                t.labels.push_back("NRM");
            }
            for (double v : x.scale.ticks) {
                const std::string label = tickText(v, x.scale);
                // A tick so near NRM that their labels would touch goes
                // without its label.
                if (x.nrm && (x.of(v) - XLayout::nrmAt) * columnWidth <
                                 (textWidth(cr, "NRM") + textWidth(cr, label)) / 2 + font * 0.5)
                    continue;
                // One entry gives both the mark and the label in drawXLabels, so a tick passed
                // over above gets neither.
                t.at.push_back(x.of(v));
                t.labels.push_back(label);
            }
        } else {
            // One slot per state, in the order of axis.states, and no tick marks; the labels must
            // be gathered in that same order to match `x.at`.
            t.at = x.at;
            for (std::size_t i : axis.states) t.labels.push_back(c.states[i]);
        }
        fits.push_back(fitLabels(cr, t, columnWidth, height, font));
        // The largest need among the axes, so that the panels of all columns end at one height.
        labelRoom = std::max(labelRoom, fits.back().room);
        layouts.push_back(x);
        texts.push_back(std::move(t));
    }
    const double bottom = height - font * 1.5 - labelRoom - below;
    // With 300 points between top and bottom, font 9 and three panels, two gaps of 10.8 are taken
    // off and each panel is 92.8 high. ticksIn then asks for 92.8 / 19.8, about 4.7 ticks.
    const double panelHeight =
        (bottom - top - gap * static_cast<double>(scales.size() - 1)) / static_cast<double>(scales.size());
    for (std::size_t k = 0; k < scales.size(); ++k) scales[k] = panelScale(c.panels[k], c.log, 0.06, ticksIn(panelHeight, font));
    const double r = font * 0.22;

    for (std::size_t ax = 0; ax < columns; ++ax) {
        const LineChart::Axis& axis = c.axes[ax];
        // `cl` and `cr_` are the left and right edges of this column; `cr` without the underscore
        // remains the cairo context.
        const double cl = left + static_cast<double>(ax) * (columnWidth + columnGap), cr_ = cl + columnWidth;
        // Indexed by state, not by place on the axis. States of other axes keep 0 here, so the
        // loops below must go through axis.states.
        std::vector<double> xOf(c.states.size());
        for (std::size_t j = 0; j < axis.states.size(); ++j) xOf[axis.states[j]] = cl + layouts[ax].at[j] * columnWidth;
        // Starts anew for each axis and runs on through the panels, so a series has the same
        // colour and shape in each column as in the legend.
        std::size_t seriesIndex = 0;
        for (std::size_t k = 0; k < scales.size(); ++k) {
            const Scale& y = scales[k];
            const double ptop = top + static_cast<double>(k) * (panelHeight + gap), pbottom = ptop + panelHeight;
            // Turns the scale over: position 0 of the scale lies on the panel's bottom and 1 on
            // its top.
            const std::function<double(double)> yOf = [&](double v) { return pbottom - y.pos(v) * (pbottom - ptop); };
            valueGrid(cr, y, cl, cr_, font, yOf, ax == 0);
            if (ax == 0)
                axisTitle(cr, c.panels[k].yLabel, c.panels[k].shortLabel, font * 0.3, (ptop + pbottom) / 2, panelHeight, font);
            panelFrame(cr, y, cl, cr_, ptop, pbottom, yOf);
            // Specimens at one step a little apart, so that their error
            // bars do not pile up.
            const auto& series = c.panels[k].series;
            const double dodge = c.spread ? std::min(r * 0.9, columnWidth * 0.2 / static_cast<double>(std::max<std::size_t>(axis.states.size(), 1)) /
                                                                static_cast<double>(std::max<std::size_t>(series.size(), 1)))
                                          : 0;
            for (std::size_t si0 = 0; si0 < series.size(); ++si0) {
                const auto& s = series[si0];
                // Counted before the test that may skip the series; otherwise a series absent from
                // one axis would shift the colours of those after it.
                const std::size_t si = seriesIndex++;
                if (!seriesOnAxis(c, s, ax)) continue;
                // The series spread evenly about the true position. With a column of 189.2, 10
                // states and 4 series the dodge is 37.84 / 40 = 0.95, so they stand at -1.42,
                // -0.47, 0.47 and 1.42 points. All of them together stay within a fifth of a
                // state's share of the column.
                const double shift = dodge * (static_cast<double>(si0) - static_cast<double>(series.size() - 1) / 2);
                auto px = [&](std::size_t i) { return xOf[i] + shift; };
                const Rgb colour = seriesColour(si);
                if (c.groups) {
                    // The envelope of ±1 s.d., where the group has one.
                    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, 0.2);
                    std::vector<std::size_t> at;
                    for (std::size_t i : axis.states)
                        if (s.values[i] && s.sd[i]) at.push_back(i);
                    // A single state gives an envelope no width, so nothing is filled.
                    if (at.size() >= 2) {
                        // The outline goes along the upper edge from left to right, then back
                        // along the lower edge, and is closed into one area. It is filled before
                        // the line is drawn, so the mean lies on top.
                        for (std::size_t j = 0; j < at.size(); ++j) {
                            // On a log scale a sum of 0 or less has no position; the tiny positive
                            // value stands in for it.
                            const double yy = yOf(y.log ? std::max(*s.values[at[j]] + *s.sd[at[j]], 1e-300) : *s.values[at[j]] + *s.sd[at[j]]);
                            j == 0 ? cairo_move_to(cr, px(at[j]), yy) : cairo_line_to(cr, px(at[j]), yy);
                        }
                        for (std::size_t j = at.size(); j-- > 0;) {
                            const double v = *s.values[at[j]] - *s.sd[at[j]];
                            // Where mean less s.d. is 0 or less on a log scale, the edge runs
                            // along the panel's bottom. The min keeps a lower edge beyond the
                            // scale from leaving the panel.
                            cairo_line_to(cr, px(at[j]), y.log && v <= 0 ? pbottom : std::min(pbottom, yOf(v)));
                        }
                        cairo_close_path(cr);
                        cairo_fill(cr);
                    }
                }
                setColour(cr, colour);
                cairo_set_line_width(cr, many ? gridLine : dataLine);
                bool started = false;
                for (std::size_t i : axis.states) {
                    // A missing value does not break the line: with values at the first, second
                    // and fourth states it goes straight from the second to the fourth. `started`
                    // makes the first value present the beginning, wherever it stands.
                    if (!s.values[i]) continue;
                    started ? cairo_line_to(cr, px(i), yOf(*s.values[i])) : cairo_move_to(cr, px(i), yOf(*s.values[i]));
                    started = true;
                }
                cairo_stroke(cr);
                if (many) continue;
                if (c.spread) {
                    cairo_set_line_width(cr, gridLine * 1.4);
                    for (std::size_t i : axis.states) {
                        // A spread of 0 gets no bar, as its two caps would fall together on the
                        // marker.
                        if (!s.values[i] || !s.sd[i] || *s.sd[i] <= 0) continue;
                        const double v = *s.values[i], d = *s.sd[i];
                        const double ylo = y.log && v - d <= 0 ? pbottom : yOf(v - d), yhi = yOf(v + d);
                        cairo_move_to(cr, px(i), ylo);
                        cairo_line_to(cr, px(i), yhi);
                        cairo_move_to(cr, px(i) - r * 0.8, yhi);
                        cairo_line_to(cr, px(i) + r * 0.8, yhi);
                        // A bar whose lower end is 0 or less on a log scale runs to the panel's
                        // bottom without a cap there, which shows that it goes on beyond.
                        if (!(y.log && v - d <= 0)) {
                            cairo_move_to(cr, px(i) - r * 0.8, ylo);
                            cairo_line_to(cr, px(i) + r * 0.8, ylo);
                        }
                        cairo_stroke(cr);
                    }
                }
                // The error bars have set a thinner line, and the cross among the markers is
                // stroked with the width in force.
                cairo_set_line_width(cr, dataLine);
                if (!c.groups)
                    for (std::size_t i : axis.states)
                        if (s.values[i]) marker(cr, seriesShape(si), px(i), yOf(*s.values[i]), r);
            }
        }
        drawXLabels(cr, texts[ax], fits[ax], cl, cr_, bottom, font);
        cairo_save(cr);
        const double titleWidth = textWidth(cr, axis.label);
        // The title may reach into the gaps beside its column, by 0.4 of a gap on either side,
        // before its letters are made smaller, down to 0.6 of the font.
        if (titleWidth > columnWidth + columnGap * 0.8)
            cairo_set_font_size(cr, std::max(font * 0.6, font * (columnWidth + columnGap * 0.8) / titleWidth));
        showText(cr, axis.label, (cl + cr_) / 2, height - font * 0.4 - below, 0.5, 1);
        cairo_restore(cr);
    }
    if (legend.below)
        drawLegend(cr, legend, font * 0.5, height - below + font * 0.2);
    else if (!legend.entries.empty())
        drawLegend(cr, legend, right + font * 0.6, top);
}

void drawBars(cairo_t* cr, const BarChart& c, const Page& page) {
    const double font = page.font, width = page.width, height = page.height;
    const double top = drawTitle(cr, c.title, width, font);
    std::vector<Scale> scales;
    for (const auto& p : c.panels) scales.push_back(panelScale(p, c.log, 0.06));
    if (scales.empty()) scales.push_back(linearScale(0, 1, 0, false));
    const double left = font * 2.6 + tickTextWidth(cr, scales);
    const double right = width - font * 0.8;
    const double slot = (right - left) / static_cast<double>(std::max<std::size_t>(c.names.size(), 1));
    XAxisText x;
    // The middle of each slot as a fraction of the width: four names stand at 0.125, 0.375, 0.625
    // and 0.875. The bars below are centred on the same places.
    for (std::size_t i = 0; i < c.names.size(); ++i) x.at.push_back((static_cast<double>(i) + 0.5) / static_cast<double>(c.names.size()));
    x.labels = c.names;
    const LabelFit fit = fitLabels(cr, x, right - left, height, font);
    const double bottom = height - font * 1.5 - fit.room;
    const double gap = font * 1.2;
    const double panelHeight = (bottom - top - gap * static_cast<double>(scales.size() - 1)) / static_cast<double>(scales.size());
    // Taken again with the number of ticks the panel height allows, which was not known before the
    // labels were fitted.
    for (std::size_t k = 0; k < c.panels.size(); ++k) scales[k] = panelScale(c.panels[k], c.log, 0.06, ticksIn(panelHeight, font));
    for (std::size_t k = 0; k < c.panels.size(); ++k) {
        const Scale& y = scales[k];
        const double ptop = top + static_cast<double>(k) * (panelHeight + gap), pbottom = ptop + panelHeight;
        const std::function<double(double)> yOf = [&](double v) { return pbottom - y.pos(v) * (pbottom - ptop); };
        valueGrid(cr, y, left, right, font, yOf);
        const auto& p = c.panels[k];
        axisTitle(cr, p.yLabel, p.shortLabel, font * 0.3, (ptop + pbottom) / 2, panelHeight, font);
        setColour(cr, barColour(p.what));
        // Bars grow from zero, or from the end of the scale nearest to it when zero lies outside.
        // On a log scale they stand on the panel's bottom.
        const double base = y.log ? pbottom : yOf(std::clamp(0.0, y.lo, y.hi));
        // With very many specimens a bar keeps 0.3 points so that it can still be seen; neighbours
        // may then overlap.
        const double w = std::max(0.3, slot * 0.8);
        for (std::size_t i = 0; i < p.values.size(); ++i) {
            if (!p.values[i] || (y.log && *p.values[i] <= 0)) continue;
            const double y1 = yOf(*p.values[i]);
            // Starting at the upper of the two ends lets a negative value hang down from the base.
            // The least height of 0.3 leaves a thin line for a value equal to the base, so a
            // measured 0 differs from a missing value.
            cairo_rectangle(cr, left + slot * (static_cast<double>(i) + 0.5) - w / 2, std::min(base, y1), w,
                            std::max(0.3, std::fabs(y1 - base)));
            cairo_fill(cr);
        }
        // Drawn after the bars, so that the frame and the zero line stay visible over them.
        panelFrame(cr, y, left, right, ptop, pbottom, yOf);
    }
    drawXLabels(cr, x, fit, left, right, bottom, font);
    showText(cr, "Specimen", (left + right) / 2, height - font * 0.4, 0.5, 1);
}

// A histogram per quantity, its median and quartiles marked and written.
void drawDistribution(cairo_t* cr, const Distribution& d, const Page& page) {
    const double font = page.font, width = page.width, height = page.height;
    double top = drawTitle(cr, d.title, width, font);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showFitted(cr, thousands(d.specimens) + " specimens: their distribution", width / 2, top, 0.5, 0, width - font, font);
    top += font * 1.4;
    // At least 1, as the number divides the height below and one less than it counts the gaps.
    const std::size_t n = std::max<std::size_t>(d.panels.size(), 1);
    // Each panel: its numbers over it, its value axis and title under it.
    const double over = font * 1.4, under = font * 2.8, gap = font * 0.6;
    const double panelHeight = (height - top - (over + under) * static_cast<double>(n) - gap * static_cast<double>(n - 1)) /
                               static_cast<double>(n);
    std::vector<Scale> ys;
    for (const auto& p : d.panels) {
        // Starts at 1 so that a panel whose counts are all 0 still gets a scale of some height.
        std::int64_t most = 1;
        for (auto k : p.counts) most = std::max(most, k);
        ys.push_back(linearScale(0, static_cast<double>(most), 0.1, true, ticksIn(panelHeight, font)));
    }
    const double left = font * 2.6 + tickTextWidth(cr, ys);
    const double right = width - font * 0.8;
    for (std::size_t k = 0; k < d.panels.size(); ++k) {
        const auto& p = d.panels[k];
        const Scale& y = ys[k];
        const double ptop = top + over + static_cast<double>(k) * (over + panelHeight + under + gap), pbottom = ptop + panelHeight;
        const std::function<double(double)> yOf = [&](double v) { return pbottom - y.pos(v) * (pbottom - ptop); };
        // The bins' edges in their units (log10 of the values on a log axis).
        const double lo = p.lo, hi = p.lo + p.width * static_cast<double>(std::max<std::size_t>(p.counts.size(), 1));
        const double ticks = std::clamp((right - left) / (font * 3.5), 2.0, 6.0);
        // Serves for the ticks and their texts alone. The scale is built from real values, so on a
        // log axis the bin edges, held as log10, are raised to powers of ten first.
        const Scale xs = d.log ? logScale(std::pow(10, lo), std::pow(10, hi), 0) : linearScale(lo, hi, 0, false, ticks);
        // Places by the bins' own units, so the first bin begins at the left edge of the panel and
        // the last ends at the right one.
        auto xOf = [&](double v) { return left + (v - lo) / (hi - lo) * (right - left); };
        // Quartiles and median are real values, not log10. With bins from -5 to -3 a median of
        // 1e-4 becomes -4 and stands halfway across.
        auto xOfValue = [&](double v) { return xOf(d.log ? std::log10(v) : v); };
        valueGrid(cr, y, left, right, font, yOf);
        setColour(cr, barColour(p.what));
        for (std::size_t i = 0; i < p.counts.size(); ++i) {
            if (p.counts[i] == 0) continue;
            const double a = xOf(lo + p.width * static_cast<double>(i)), b = xOf(lo + p.width * static_cast<double>(i + 1));
            cairo_rectangle(cr, a, yOf(static_cast<double>(p.counts[i])), b - a, pbottom - yOf(static_cast<double>(p.counts[i])));
            cairo_fill(cr);
        }
        // The median solid, the quartiles dashed.
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, dataLine);
        const double dash = font * 0.3;
        for (double q : {p.q1, p.median, p.q3}) {
            // On a log axis a value of 0 or less has no place, so its line is left out.
            if (d.log && q <= 0) continue;
            // A dash count of 0 means a solid line to cairo. A quartile equal to the median is
            // drawn solid as well, on the same spot.
            cairo_set_dash(cr, &dash, q == p.median ? 0 : 1, 0);
            cairo_move_to(cr, xOfValue(q), ptop);
            cairo_line_to(cr, xOfValue(q), pbottom);
            cairo_stroke(cr);
        }
        // The dash stays set on the context until changed; without this the frame would be dashed
        // after the last quartile.
        cairo_set_dash(cr, nullptr, 0, 0);
        panelFrame(cr, y, left, right, ptop, pbottom, yOf);
        cairo_set_source_rgb(cr, 0, 0, 0);
        showFitted(cr,
                   "N = " + thousands(p.n) + ", median " + decimalText(static_cast<float>(p.median)) + ", quartiles " +
                       decimalText(static_cast<float>(p.q1)) + " and " + decimalText(static_cast<float>(p.q3)),
                   left, ptop - font * 0.3, 0, 1, right - left, font);
        XAxisText t;
        t.ticks = true;
        for (double v : xs.ticks) {
            const double at = d.log ? std::log10(v) : v;
            // A tick outside the bins would land beside the panel. The 1e-9 keeps one that
            // rounding has put just past an edge.
            if (at < lo - 1e-9 || at > hi + 1e-9) continue;
            t.at.push_back((at - lo) / (hi - lo));
            t.labels.push_back(tickText(v, xs));
        }
        // A default LabelFit draws the labels upright and none left out, which fits the fixed room
        // `under` below each panel.
        drawXLabels(cr, t, LabelFit{}, left, right, pbottom, font);
        showFitted(cr, p.xLabel + (p.leftOut > 0 ? " (" + thousands(p.leftOut) + " \u2264 0 left out)" : ""),
                   (left + right) / 2, pbottom + under - font * 0.2, 0.5, 1, width - font, font);
        axisTitle(cr, "Specimens", "N", font * 0.3, (ptop + pbottom) / 2, pbottom - ptop, font);
    }
}

// The page must be painted white before anything else is drawn, as the fill covers what is there.
// What is neither a line chart nor a distribution can only be a bar chart.
void draw(cairo_t* cr, const Chart& chart, const Page& page) {
    startDrawing(cr, page);
    if (const auto* lc = std::get_if<LineChart>(&chart)) return drawLines(cr, *lc, page);
    if (const auto* d = std::get_if<Distribution>(&chart)) return drawDistribution(cr, *d, page);
    drawBars(cr, std::get<BarChart>(chart), page);
}

// What writeChunk needs from one call to the next. The sink belongs to the OutputFile in drawFile.
// `error` carries a failure's text past cairo, and pixelsPerMetre is above 0 just while a PNG's
// head is still awaited.
struct StreamTarget {
    Sink* sink;
    std::string error;
    // A PNG's pixels per metre, told in a pHYs chunk after its header.
    std::uint32_t pixelsPerMetre = 0;
    std::string head;  // the signature and header, held until the pHYs goes after them
};

// The CRC-32 that PNG puts after each chunk, worked out bit by bit. `0u - (c & 1)` is all ones
// when the lowest bit is set and 0 otherwise, so the polynomial is mixed in without a branch. The
// text "123456789" gives 0xCBF43926.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Highest byte first, as PNG stores its numbers: 9 becomes the bytes 0, 0, 0, 9.
void putBigEndian(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

std::string physChunk(std::uint32_t pixelsPerMetre) {
    std::string body = "pHYs";
    putBigEndian(body, pixelsPerMetre);
    putBigEndian(body, pixelsPerMetre);
    body += '\1';  // the metre
    std::string chunk;
    // The length counts the data alone, two numbers of 4 bytes and the unit byte, and not the
    // type. The checksum covers type and data, which is why both are gathered in `body`. The whole
    // chunk is 21 bytes.
    putBigEndian(chunk, 9);
    chunk += body;
    putBigEndian(chunk, crc32(body));
    return chunk;
}

// Cairo calls this with the output in pieces of any size. A Failure must not travel up through
// cairo's C code, so its text is kept in the target and a write error returned; drawFile throws it
// again.
cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* target = static_cast<StreamTarget*>(closure);
    try {
        std::string_view bytes(reinterpret_cast<const char*>(data), length);
        if (target->pixelsPerMetre > 0) {
            // The signature (8 bytes) and IHDR (25) come first.
            constexpr std::size_t headSize = 33;
            // Takes no more than the head still lacks. With pieces of 8 and 40 bytes the first is
            // held back whole; the second gives 25 to the head and leaves 15, which are written
            // after the pHYs chunk.
            const std::size_t take = std::min(bytes.size(), headSize - target->head.size());
            target->head.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (target->head.size() < headSize) return CAIRO_STATUS_SUCCESS;
            target->sink->write(target->head + physChunk(target->pixelsPerMetre));
            // Marks the head as written, so that later pieces go straight to the sink. PDF and SVG
            // pass that way from the start, as drawFile leaves the number at 0 for them.
            target->pixelsPerMetre = 0;
        }
        target->sink->write(bytes);
        return CAIRO_STATUS_SUCCESS;
    } catch (const tevrak::Failure& f) {
        target->error = f.what();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextFree {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// One cairo drawing to PNG, PDF or SVG, written to `output` when complete;
// drawn in points, a PNG at the page's pixels per inch.
void drawFile(const std::string& output, Format format, const Page& page, const std::function<void(cairo_t*)>& paint) {
    // Nothing takes the output's place until the commit at the end; each throw below leaves before
    // it.
    OutputFile file(output);
    // Declared before the surface so that it outlives it: PDF and SVG surfaces keep its address
    // and may still write when they are finished or destroyed.
    StreamTarget target{&file.sink(), {}, 0, {}};
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface;
    // A point is 1/72 inch, so 300 pixels per inch make 4.17 pixels a point. A page 85 mm wide,
    // 240.9 points, becomes 1004 pixels.
    const double scale = page.dpi / 72;
    switch (format) {
        case Format::png:
            surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::lround(page.width * scale)),
                                                     static_cast<int>(std::lround(page.height * scale))));
            // Pixels per inch over the 0.0254 metres of an inch: 300 gives 11811.
            target.pixelsPerMetre = static_cast<std::uint32_t>(std::lround(page.dpi / 0.0254));
            break;
        case Format::pdf: surface.reset(cairo_pdf_surface_create_for_stream(writeChunk, &target, page.width, page.height)); break;
        case Format::svg: surface.reset(cairo_svg_surface_create_for_stream(writeChunk, &target, page.width, page.height)); break;
    }
    {
        std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
        // Lets the paint functions work in points for a PNG too. The PDF and SVG surfaces have
        // points as their unit already.
        if (format == Format::png) cairo_scale(cr.get(), scale, scale);
        paint(cr.get());
        // Cairo's drawing calls return no status; the context keeps an error once it has one, so a
        // single look after the painting covers them all.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            throw tevrak::Failure(output + ": " + cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    // The PNG is written before the surface is finished, as a finished surface can no longer be
    // read.
    if (format == Format::png) status = cairo_surface_write_to_png_stream(surface.get(), writeChunk, &target);
    // PDF and SVG may send their last bytes through writeChunk here, so the surface's status and
    // target.error are looked at afterwards.
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
    // Comes before cairo's status because it says what went wrong; cairo itself would report just
    // a write error.
    if (!target.error.empty()) throw tevrak::Failure(target.error);
    if (status != CAIRO_STATUS_SUCCESS) throw tevrak::Failure(output + ": " + cairo_status_to_string(status));
    file.commit();
}

// A journal's block: samples as dots, the fit and its drift as lines on the
// level of the samples.
void drawBlock(cairo_t* cr, const BlockChart& chart, const Page& page) {
    const double font = startDrawing(cr, page), width = page.width, height = page.height;
    std::vector<double> fitted = chart.fitted, drift = chart.drift;
    // Copies are raised, as the chart is constant. Without the level the fit and drift would lie
    // about zero, away from the samples.
    for (double& v : fitted) v += chart.level;
    for (double& v : drift) v += chart.level;

    std::vector<double> all = chart.samples;
    all.insert(all.end(), fitted.begin(), fitted.end());
    all.insert(all.end(), drift.begin(), drift.end());
    // One scale taken from samples, fit and drift together, so that all three can be compared in
    // the same plot.
    const Scale y = scaleOf(all, all, false, false, 0.05);
    // At least 2, so that the axis from 1 to `count` has some length even with one sample or none.
    const std::size_t count = std::max({chart.samples.size(), fitted.size(), std::size_t{2}});
    const Scale x = linearScale(1, static_cast<double>(count), 0.01, false);

    const double left = font * 2.4 + tickTextWidth(cr, {y});
    const double right = width - font * 1.2;
    // The title's parts (three blanks apart) on as many lines as the page's
    // width needs, then the source, then the legend: in a row, or a line each.
    std::vector<std::string> lines;
    // Splits at three blanks and joins the parts again as long as the line fits the page. For "A
    // BC" the parts begin at 0 and 4; the next start, 9, lies past the end and stops the loop. An
    // empty title gives one empty line.
    for (std::size_t at = 0; at <= chart.title.size();) {
        const std::size_t end = std::min(chart.title.find("   ", at), chart.title.size());
        const std::string part = chart.title.substr(at, end - at);
        if (!lines.empty() && textWidth(cr, lines.back() + "   " + part) <= width - font)
            lines.back() += "   " + part;
        else
            lines.push_back(part);
        at = end + 3;
    }
    lines.push_back(chart.source);
    const std::string names[] = {"samples", chart.model + " fit on the mean level " + decimalText(static_cast<float>(chart.level)),
                                 "drift"};
    double row = 0;
    // Counts the same 3.5 fonts and name width per entry as the legend loop at the end moves on
    // by; the two must change together.
    for (const auto& n : names) row += font * 3.5 + textWidth(cr, n);
    const bool legendRow = left + row <= width;
    const int legendLines = chart.fitted.empty() ? 0 : legendRow ? 1 : 3;
    // With font 9, a title on one line, the source and the legend in a row this is 9 · (3 + 1.3 +
    // 0.6) = 44.1 points.
    const double top = font * (1.5 * static_cast<double>(lines.size()) + 1.3 * legendLines + 0.6);
    const double bottom = height - font * 3.2;
    auto xOf = [&](double i) { return left + x.pos(i) * (right - left); };
    const std::function<double(double)> yOf = [&](double v) { return bottom - y.pos(v) * (bottom - top); };

    valueGrid(cr, y, left, right, font, yOf);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (double v : x.ticks) {
        cairo_move_to(cr, xOf(v), bottom);
        cairo_line_to(cr, xOf(v), bottom + font * 0.3);
        cairo_stroke(cr);
        showText(cr, tickText(v, x), xOf(v), bottom + font * 0.4, 0.5, 0);
    }
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);
    for (std::size_t i = 0; i < lines.size(); ++i)
        showText(cr, lines[i], width / 2, font * (0.3 + 1.5 * static_cast<double>(i)), 0.5, 0);
    axisTitle(cr, "counts (word \u2212 8192)", "counts", font * 0.3, (top + bottom) / 2, bottom - top, font);
    showText(cr, "sample", (left + right) / 2, height - font * 0.4, 0.5, 1);

    setColour(cr, palette[0]);
    // About a third of the distance between samples, so that neighbouring dots stay apart where
    // there is room, within 1 point and a quarter of the font. std::clamp needs its bounds in
    // order, so the font must be at least 4 points.
    const double r = std::clamp((right - left) / static_cast<double>(count) * 0.35, 1.0, font * 0.25);
    for (std::size_t i = 0; i < chart.samples.size(); ++i)
        marker(cr, 0, xOf(static_cast<double>(i + 1)), yOf(chart.samples[i]), r);
    // Sample numbers begin at 1, hence i + 1. An empty list leaves an empty path and draws
    // nothing, so a chart without a fit needs no test here.
    auto polyline = [&](const std::vector<double>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double px = xOf(static_cast<double>(i + 1)), py = yOf(values[i]);
            if (i == 0)
                cairo_move_to(cr, px, py);
            else
                cairo_line_to(cr, px, py);
        }
        cairo_stroke(cr);
    };
    cairo_set_line_width(cr, dataLine);
    setColour(cr, palette[3]);
    polyline(fitted);
    const double dash = font * 0.5;
    cairo_set_dash(cr, &dash, 1, 0);
    setColour(cr, palette[7]);
    polyline(drift);
    cairo_set_dash(cr, nullptr, 0, 0);

    if (chart.fitted.empty()) return;
    // The legend above the plot, where it covers nothing.
    double lx = legendRow ? left : font * 0.5;
    double ly = top - font * (legendRow ? 1.1 : 3.7);
    for (int i = 0; i < 3; ++i) {
        // The colours used above for samples, fit and drift, in the order of `names`.
        setColour(cr, palette[i == 0 ? 0 : i == 1 ? 3 : 7]);
        if (i == 0) {
            marker(cr, 0, lx + font * 0.8, ly, std::max(2.0, font * 0.2));
        } else {
            cairo_set_line_width(cr, dataLine);
            if (i == 2) cairo_set_dash(cr, &dash, 1, 0);
            cairo_move_to(cr, lx, ly);
            cairo_line_to(cr, lx + font * 1.6, ly);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, names[i], lx + font * 2, ly, 0, 0.5);
        if (legendRow)
            lx += font * 3.5 + textWidth(cr, names[i]);
        else
            ly += font * 1.3;
    }
}

}  // namespace

void drawChartFile(const Chart& chart, const std::string& output, Format format, const Page& page) {
    // drawFile calls the function before it returns, so the references it captures are still good.
    drawFile(output, format, page, [&](cairo_t* cr) { draw(cr, chart, page); });
}

void drawBlockFile(const BlockChart& chart, const std::string& output, Format format, const Page& page) {
    // drawBlock paints the white page and sets the font itself, as drawFile leaves both to the
    // function it is given.
    drawFile(output, format, page, [&](cairo_t* cr) { drawBlock(cr, chart, page); });
}

}  // namespace susdata
