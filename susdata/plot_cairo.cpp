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

const char* const bulkUnit = "bulk susceptibility (E-6 SI)";
const char* const massUnit = "mass susceptibility (E-9 m\u00B3/kg)";
const char* const totalUnit = "total susceptibility (E-6, not calculated)";
const char* const shortUnits[] = {"bulk (E-6 SI)", "mass (E-9 m\u00B3/kg)", "total (E-6)"};

// ---- drawing ----

struct Rgb {
    double r, g, b;
};

// Ten colours that stay apart on screen and paper.
const Rgb palette[] = {{0.12, 0.47, 0.71}, {1.00, 0.50, 0.05}, {0.17, 0.63, 0.17}, {0.84, 0.15, 0.16},
                       {0.58, 0.40, 0.74}, {0.55, 0.34, 0.29}, {0.89, 0.47, 0.76}, {0.50, 0.50, 0.50},
                       {0.74, 0.74, 0.13}, {0.09, 0.75, 0.81}};
constexpr int paletteSize = 10;
constexpr int markerShapes = 5;

void setColour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

double textWidth(cairo_t* cr, const std::string& s) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    return e.x_advance;
}

// Text at (x, y), turned by `angle`, its anchor `ax` of the width (0 left,
// 1 right) and `ay` of the height (0 top, 1 baseline).
void showText(cairo_t* cr, const std::string& s, double x, double y, double ax, double ay, double angle = 0) {
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, -ax * textWidth(cr, s), -fe.descent + (1 - ay) * fe.ascent);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

void marker(cairo_t* cr, int shape, double x, double y, double r) {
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


Rgb seriesColour(std::size_t i) { return palette[i % paletteSize]; }
int seriesShape(std::size_t i) { return static_cast<int>(i / paletteSize % markerShapes); }
Rgb barColour(BarChart::What w) { return palette[w == BarChart::bulk ? 0 : w == BarChart::mass ? 1 : 7]; }

// A white page and the font for its size; returns the font size.
double startDrawing(cairo_t* cr, double width, double height) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const double font = std::clamp(std::min(width, height) / 45, 8.0, 24.0);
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
    return width;
}

// A light line across the plot at each tick, labelled left of it.
void valueGrid(cairo_t* cr, const Scale& y, double left, double right, double font,
               const std::function<double(double)>& yOf) {
    cairo_set_line_width(cr, 1);
    for (double v : y.ticks) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, left, yOf(v));
        cairo_line_to(cr, right, yOf(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, tickText(v, y), left - font * 0.4, yOf(v), 1, 0.5);
    }
}

// An axis title turned along `room`: the long one where it fits, else the
// short one, made smaller until it fits.
void axisTitle(cairo_t* cr, const std::string& text, const std::string& shorter, double x, double y, double room,
               double font) {
    std::string t = text;
    double size = font;
    if (textWidth(cr, t) > room) t = shorter;
    const double w = textWidth(cr, t);
    if (w > room) size = std::max(5.0, font * room / w);
    cairo_save(cr);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0, 0, 0);
    showText(cr, t, x, y, 0.5, 0, -M_PI / 2);
    cairo_restore(cr);
}

struct Legend {
    std::vector<std::string> names;
    std::vector<Rgb> colours;
    std::vector<int> shapes;
};

// The legend in a column of its own right of the plot, so that it never
// covers data; what does not fit is counted.
void drawLegend(cairo_t* cr, const Legend& legend, double lx, double top, double bottom, double font) {
    const double line = font * 1.35;
    const std::size_t room = static_cast<std::size_t>(std::max(1.0, (bottom - top) / line));
    const bool cut = legend.names.size() > room;
    const std::size_t shown = cut ? room - 1 : legend.names.size();
    cairo_set_line_width(cr, std::max(1.0, font / 8));
    for (std::size_t i = 0; i < shown; ++i) {
        const double ly = top + line * (static_cast<double>(i) + 0.5);
        setColour(cr, legend.colours[i]);
        cairo_move_to(cr, lx, ly);
        cairo_line_to(cr, lx + font * 1.6, ly);
        cairo_stroke(cr);
        marker(cr, legend.shapes[i], lx + font * 0.8, ly, std::max(2.0, font * 0.3));
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, legend.names[i], lx + font * 2, ly, 0, 0.5);
    }
    if (cut) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, "\u2026 and " + std::to_string(legend.names.size() - shown) + " more", lx,
                 top + line * (static_cast<double>(shown) + 0.5), 0, 0.5);
    }
}

void draw(cairo_t* cr, const Chart& chart, double width, double height) {
    const double font = startDrawing(cr, width, height);
    const auto* lc = std::get_if<LineChart>(&chart);
    const auto* bc = std::get_if<BarChart>(&chart);
    const bool log = lc ? lc->log : bc->log;

    std::vector<Scale> scales;
    std::vector<std::pair<std::string, std::string>> titles;
    if (lc)
        for (const auto& p : lc->panels) {
            scales.push_back(panelScale(p, log, 0.06));
            titles.emplace_back(p.yLabel, p.shortLabel);
        }
    else
        for (const auto& p : bc->panels) {
            scales.push_back(panelScale(p, log, 0.06));
            titles.emplace_back(p.yLabel, p.shortLabel);
        }
    if (scales.empty()) {
        scales.push_back(linearScale(0, 1, 0, false));
        titles.emplace_back(bulkUnit, shortUnits[0]);
    }

    Legend legend;
    if (lc) {
        std::size_t k = 0;
        for (const auto& p : lc->panels)
            for (const auto& s : p.series) {
                legend.names.push_back(s.name);
                legend.colours.push_back(seriesColour(k));
                legend.shapes.push_back(seriesShape(k++));
            }
    }
    double legendWidth = 0;
    if (!legend.names.empty()) {
        for (const auto& n : legend.names) legendWidth = std::max(legendWidth, textWidth(cr, n));
        legendWidth = std::min(legendWidth + 3 * font, width * 0.3);
    }

    // The x axis: states or specimens in slots, or the treatment itself.
    const bool numeric = lc && !lc->x.empty();
    std::vector<std::string> xLabels;
    std::vector<double> xTicks;
    Scale xs;
    if (numeric) {
        const auto [lo, hi] = std::minmax_element(lc->x.begin(), lc->x.end());
        xs = linearScale(*lo, *hi, 0.04, false);
        const bool nrm = std::any_of(lc->states.begin(), lc->states.end(),
                                     [](const std::string& s) { return stepOf(s).kind == Step::nrm; });
        for (double t : xs.ticks) {
            xTicks.push_back(t);
            xLabels.push_back(t == 0 && nrm ? "NRM" : tickText(t, xs));
        }
    } else if (lc) {
        xLabels = lc->states;
    } else {
        xLabels = bc->names;
    }
    double labelWidth = 0;
    for (const auto& s : xLabels) labelWidth = std::max(labelWidth, textWidth(cr, s));

    const double left = font * 2.4 + tickTextWidth(cr, scales);
    const double right = width - font * 1.2 - legendWidth;
    const double top = font;
    const std::size_t n = std::max<std::size_t>(numeric ? 1 : xLabels.size(), 1);
    const double slot = (right - left) / static_cast<double>(n);
    auto xOf = [&](std::size_t i) {
        return numeric ? left + xs.pos(lc->x[i]) * (right - left) : left + slot * (static_cast<double>(i) + 0.5);
    };
    // Labels that do not fit side by side are turned and thinned out.
    const double labelSlot = numeric ? (right - left) / static_cast<double>(std::max<std::size_t>(xTicks.size(), 1)) : slot;
    const bool turned = labelWidth + font * 0.5 > labelSlot;
    const double labelRoom = turned ? std::min(labelWidth, height * 0.25) * 0.72 + font : font * 1.2;
    const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(font * 1.3 / labelSlot)));
    const double bottom = height - font * 2.5 - labelRoom;
    const double gap = font * 1.2;
    const double panelHeight = (bottom - top - gap * static_cast<double>(scales.size() - 1)) / static_cast<double>(scales.size());

    std::size_t seriesIndex = 0;
    for (std::size_t k = 0; k < scales.size(); ++k) {
        const Scale& y = scales[k];
        const double ptop = top + static_cast<double>(k) * (panelHeight + gap), pbottom = ptop + panelHeight;
        const std::function<double(double)> yOf = [&](double v) { return pbottom - y.pos(v) * (pbottom - ptop); };
        valueGrid(cr, y, left, right, font, yOf);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, left, ptop, right - left, pbottom - ptop);
        cairo_stroke(cr);
        if (!y.log && y.lo < 0 && y.hi > 0) {
            cairo_move_to(cr, left, yOf(0));
            cairo_line_to(cr, right, yOf(0));
            cairo_stroke(cr);
        }
        axisTitle(cr, titles[k].first, titles[k].second, font * 0.3, (ptop + pbottom) / 2, panelHeight, font);
        if (bc) {
            if (k >= bc->panels.size()) continue;
            const auto& p = bc->panels[k];
            setColour(cr, barColour(p.what));
            const double base = y.log ? pbottom : yOf(std::clamp(0.0, y.lo, y.hi));
            const double w = std::max(1.0, slot * 0.8);
            for (std::size_t i = 0; i < p.values.size(); ++i) {
                if (!p.values[i] || (y.log && *p.values[i] <= 0)) continue;
                const double y1 = yOf(*p.values[i]);
                cairo_rectangle(cr, xOf(i) - w / 2, std::min(base, y1), w, std::max(0.5, std::fabs(y1 - base)));
                cairo_fill(cr);
            }
            continue;
        }
        if (k >= lc->panels.size()) continue;
        const double r = std::max(2.0, font * 0.3);
        for (const auto& s : lc->panels[k].series) {
            const std::size_t si = seriesIndex++;
            const auto& values = s.values;
            setColour(cr, seriesColour(si));
            cairo_set_line_width(cr, std::max(1.0, font / 8));
            bool started = false;
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (!values[i]) continue;
                if (started)
                    cairo_line_to(cr, xOf(i), yOf(*values[i]));
                else
                    cairo_move_to(cr, xOf(i), yOf(*values[i]));
                started = true;
            }
            cairo_stroke(cr);
            // The spread of the three directions.
            cairo_set_line_width(cr, 1);
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (!values[i] || !s.sd[i] || *s.sd[i] <= 0) continue;
                const double v = *values[i], d = *s.sd[i];
                const double ylo = y.log && v - d <= 0 ? pbottom : yOf(v - d), yhi = yOf(v + d);
                cairo_move_to(cr, xOf(i), ylo);
                cairo_line_to(cr, xOf(i), yhi);
                cairo_move_to(cr, xOf(i) - r * 0.8, yhi);
                cairo_line_to(cr, xOf(i) + r * 0.8, yhi);
                if (!(y.log && v - d <= 0)) {
                    cairo_move_to(cr, xOf(i) - r * 0.8, ylo);
                    cairo_line_to(cr, xOf(i) + r * 0.8, ylo);
                }
                cairo_stroke(cr);
            }
            cairo_set_line_width(cr, std::max(1.0, font / 8));
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i]) marker(cr, seriesShape(si), xOf(i), yOf(*values[i]), r);
        }
    }

    // The x axis under the last panel.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    for (std::size_t i = 0; i < xLabels.size(); i += every) {
        const double x = numeric ? left + xs.pos(xTicks[i]) * (right - left) : xOf(i);
        if (numeric) {
            cairo_move_to(cr, x, bottom);
            cairo_line_to(cr, x, bottom + font * 0.25);
            cairo_stroke(cr);
        }
        if (turned)
            showText(cr, xLabels[i], x, bottom + font * 0.4, 1, 0.5, -M_PI / 4);
        else
            showText(cr, xLabels[i], x, bottom + font * 0.3, 0.5, 0);
    }
    std::string xTitle = lc ? lc->xLabel : "specimen";
    if (bc && bc->leftOut > 0) {
        const std::int64_t shown = static_cast<std::int64_t>(bc->names.size());
        xTitle += " (the first " + thousands(shown) + " of " + thousands(shown + bc->leftOut) + "; " +
                  thousands(bc->leftOut) + " left out, more than the picture holds)";
    }
    showText(cr, xTitle, (left + right) / 2, height - font * 0.4, 0.5, 1);
    if (!legend.names.empty()) drawLegend(cr, legend, right + font, top, bottom, font);
}

struct StreamTarget {
    Sink* sink;
    std::string error;
};

cairo_status_t writeChunk(void* closure, const unsigned char* data, unsigned int length) {
    auto* target = static_cast<StreamTarget*>(closure);
    try {
        target->sink->write(std::string_view(reinterpret_cast<const char*>(data), length));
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

// One cairo drawing to PNG, PDF or SVG, written to `output` when complete.
void drawFile(const std::string& output, Format format, int width, int height, const std::function<void(cairo_t*)>& paint) {
    OutputFile file(output);
    StreamTarget target{&file.sink(), {}};
    std::unique_ptr<cairo_surface_t, SurfaceFree> surface;
    switch (format) {
        case Format::png: surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)); break;
        case Format::pdf: surface.reset(cairo_pdf_surface_create_for_stream(writeChunk, &target, width, height)); break;
        case Format::svg: surface.reset(cairo_svg_surface_create_for_stream(writeChunk, &target, width, height)); break;
    }
    {
        std::unique_ptr<cairo_t, ContextFree> cr(cairo_create(surface.get()));
        paint(cr.get());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            throw tevrak::Failure(output + ": " + cairo_status_to_string(cairo_status(cr.get())));
    }
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (format == Format::png) status = cairo_surface_write_to_png_stream(surface.get(), writeChunk, &target);
    cairo_surface_finish(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface.get());
    if (!target.error.empty()) throw tevrak::Failure(target.error);
    if (status != CAIRO_STATUS_SUCCESS) throw tevrak::Failure(output + ": " + cairo_status_to_string(status));
    file.commit();
}

// A journal's block: samples as dots, the fit and its drift as lines on the
// level of the samples.
void drawBlock(cairo_t* cr, const BlockChart& chart, double width, double height) {
    const double font = startDrawing(cr, width, height);
    std::vector<double> fitted = chart.fitted, drift = chart.drift;
    for (double& v : fitted) v += chart.level;
    for (double& v : drift) v += chart.level;

    std::vector<double> all = chart.samples;
    all.insert(all.end(), fitted.begin(), fitted.end());
    all.insert(all.end(), drift.begin(), drift.end());
    const Scale y = scaleOf(all, all, false, false, 0.05);
    const std::size_t count = std::max({chart.samples.size(), fitted.size(), std::size_t{2}});
    const Scale x = linearScale(1, static_cast<double>(count), 0.01, false);

    const double left = font * 2.4 + tickTextWidth(cr, {y});
    const double right = width - font * 1.2;
    const double top = font * 4.8;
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
    showText(cr, chart.title, (left + right) / 2, font * 0.3, 0.5, 0);
    showText(cr, chart.source, (left + right) / 2, font * 1.8, 0.5, 0);
    axisTitle(cr, "counts (word \u2212 8192)", "counts", font * 0.3, (top + bottom) / 2, bottom - top, font);
    showText(cr, "sample", (left + right) / 2, height - font * 0.4, 0.5, 1);

    setColour(cr, palette[0]);
    const double r = std::clamp((right - left) / static_cast<double>(count) * 0.35, 1.0, font * 0.25);
    for (std::size_t i = 0; i < chart.samples.size(); ++i)
        marker(cr, 0, xOf(static_cast<double>(i + 1)), yOf(chart.samples[i]), r);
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
    cairo_set_line_width(cr, std::max(1.0, font / 8));
    setColour(cr, palette[3]);
    polyline(fitted);
    const double dash = font * 0.5;
    cairo_set_dash(cr, &dash, 1, 0);
    setColour(cr, palette[7]);
    polyline(drift);
    cairo_set_dash(cr, nullptr, 0, 0);

    if (chart.fitted.empty()) return;
    // The legend in a row above the plot, where it covers nothing.
    const std::string names[] = {"samples", chart.model + " fit on the mean level " + decimalText(static_cast<float>(chart.level)),
                                 "drift"};
    double lx = left;
    const double ly = top - font * 1.1;
    for (int i = 0; i < 3; ++i) {
        setColour(cr, palette[i == 0 ? 0 : i == 1 ? 3 : 7]);
        if (i == 0) {
            marker(cr, 0, lx + font * 0.8, ly, std::max(2.0, font * 0.2));
        } else {
            cairo_set_line_width(cr, std::max(1.0, font / 8));
            if (i == 2) cairo_set_dash(cr, &dash, 1, 0);
            cairo_move_to(cr, lx, ly);
            cairo_line_to(cr, lx + font * 1.6, ly);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, names[i], lx + font * 2, ly, 0, 0.5);
        lx += font * 3.5 + textWidth(cr, names[i]);
    }
}

}  // namespace

void drawChartFile(const Chart& chart, const std::string& output, Format format, int width, int height) {
    drawFile(output, format, width, height, [&](cairo_t* cr) { draw(cr, chart, width, height); });
}

void drawBlockFile(const BlockChart& chart, const std::string& output, Format format, int width, int height) {
    drawFile(output, format, width, height, [&](cairo_t* cr) { drawBlock(cr, chart, width, height); });
}

}  // namespace susdata
