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
#include <unordered_map>

#include "susdata/numbers.h"
#include "susdata/output.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {

const char* const bulkUnit = "bulk susceptibility (E-6 SI)";
const char* const massUnit = "mass susceptibility (E-9 m\u00B3/kg)";

BarChart barChartOf(const std::vector<Input>& inputs, std::ostream& err, std::int64_t& skipped) {
    BarChart c;
    bool seen[3] = {false, false, false};
    Row row;
    for (const Input& in : inputs) {
        DataFile data(in.name, in.kind, err);
        while (data.next(row)) {
            // What was calculated, else what was measured.
            BarChart::Bar bar{row.specimen, 0, BarChart::bulk};
            if (row.bulk) {
                bar.value = *row.bulk;
            } else if (row.massSusceptibility) {
                bar = {row.specimen, *row.massSusceptibility, BarChart::mass};
            } else if (row.total) {
                bar = {row.specimen, *row.total, BarChart::total};
            } else {
                continue;
            }
            seen[bar.what] = true;
            c.bars.push_back(std::move(bar));
        }
        skipped += data.skipped();
    }
    const char* const labels[] = {bulkUnit, massUnit, "total susceptibility (E-6, not calculated)"};
    for (int w = 0; w < 3; ++w) {
        if (!seen[w]) continue;
        if (!c.yLabel.empty()) c.yLabel += " / ";
        c.yLabel += labels[w];
    }
    return c;
}

LineChart lineChartOf(const std::vector<Input>& inputs, bool normalise, std::ostream& err, std::int64_t& skipped) {
    LineChart c;
    std::unordered_map<std::string, std::size_t> stateIndex, seriesIndex;
    bool anyBulk = false, anyMass = false;
    Row row;
    for (const Input& in : inputs) {
        DataFile data(in.name, in.kind, err);
        while (data.next(row)) {
            const auto st = stateIndex.try_emplace(row.state, c.states.size());
            if (st.second) c.states.push_back(row.state);
            const auto sp = seriesIndex.try_emplace(row.specimen, c.series.size());
            if (sp.second) c.series.push_back({row.specimen, {}});
            auto& values = c.series[sp.first->second].values;
            if (values.size() <= st.first->second) values.resize(st.first->second + 1);
            values[st.first->second] = row.susc[0];
            (row.bulkQuantity ? anyBulk : anyMass) = true;
        }
        skipped += data.skipped();
    }
    for (auto& s : c.series) s.values.resize(c.states.size());
    if (normalise) {
        std::vector<LineChart::Series> kept;
        for (auto& s : c.series) {
            const auto first = std::find_if(s.values.begin(), s.values.end(), [](const auto& v) { return v.has_value(); });
            if (**first == 0) {
                err << "susdata: " << s.name << ": the first value is 0, so it cannot be normalised; left out\n";
                continue;
            }
            const double k0 = **first;
            for (auto& v : s.values)
                if (v) *v /= k0;
            kept.push_back(std::move(s));
        }
        c.series = std::move(kept);
        c.yLabel = "k/k0 (susceptibility / its first value)";
    } else if (anyBulk && anyMass) {
        c.yLabel = std::string(bulkUnit) + " / " + massUnit;
    } else {
        c.yLabel = anyMass ? massUnit : bulkUnit;
    }
    return c;
}

// ---- scales ----

struct Scale {
    double lo = 0, hi = 1, step = 1;
};

// Round ticks (1, 2 or 5 times a power of ten) that take in lo..hi.
Scale niceScale(double lo, double hi) {
    if (!(hi > lo)) {
        const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    }
    const double raw = (hi - lo) / 6;
    const double mag = std::pow(10, std::floor(std::log10(raw)));
    const double norm = raw / mag;
    const double step = (norm < 1.5 ? 1 : norm < 3 ? 2 : norm < 7 ? 5 : 10) * mag;
    return {std::floor(lo / step + 1e-9) * step, std::ceil(hi / step - 1e-9) * step, step};
}

std::string tickText(double v, double step) {
    const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string t = buf;
    if (t.find_first_not_of("-0.") == std::string::npos) t = "0";
    return t;
}

template <class F>
void forEachValue(const Chart& chart, F f) {
    if (const auto* lc = std::get_if<LineChart>(&chart)) {
        for (const auto& s : lc->series)
            for (const auto& v : s.values)
                if (v) f(*v);
    } else {
        for (const auto& b : std::get<BarChart>(chart).bars) f(b.value);
    }
}

Scale valueScale(const Chart& chart) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    forEachValue(chart, [&](double v) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    });
    if (lo > hi) lo = hi = 0;
    // Bars stand on zero.
    if (std::holds_alternative<BarChart>(chart)) {
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
    }
    return niceScale(lo, hi);
}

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

// The widest tick label of the value axis.
double tickTextWidth(cairo_t* cr, const Scale& y) {
    double width = 0;
    for (double v = y.lo; v <= y.hi + y.step / 2; v += y.step) width = std::max(width, textWidth(cr, tickText(v, y.step)));
    return width;
}

// A light line across the plot at each tick of the value axis, labelled
// left of it.
template <class YOf>
void valueGrid(cairo_t* cr, const Scale& y, double left, double right, double font, const YOf& yOf) {
    for (double v = y.lo; v <= y.hi + y.step / 2; v += y.step) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, left, yOf(v));
        cairo_line_to(cr, right, yOf(v));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, tickText(v, y.step), left - font * 0.4, yOf(v), 1, 0.5);
    }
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

struct Legend {
    std::vector<std::string> names;
    std::vector<Rgb> colours;
    std::vector<int> shapes;  // -1: a filled box (bars)
};

Legend legendOf(const Chart& chart) {
    Legend l;
    if (const auto* lc = std::get_if<LineChart>(&chart)) {
        for (std::size_t i = 0; i < lc->series.size(); ++i) {
            l.names.push_back(lc->series[i].name.empty() ? "(no name)" : lc->series[i].name);
            l.colours.push_back(seriesColour(i));
            l.shapes.push_back(seriesShape(i));
        }
        return l;
    }
    bool seen[3] = {false, false, false};
    for (const auto& b : std::get<BarChart>(chart).bars) seen[b.what] = true;
    if (seen[0] + seen[1] + seen[2] < 2) return l;
    const char* const names[] = {"bulk (E-6 SI)", "mass (E-9 m\u00B3/kg)", "total (E-6)"};
    for (int w = 0; w < 3; ++w) {
        if (!seen[w]) continue;
        l.names.push_back(names[w]);
        l.colours.push_back(barColour(static_cast<BarChart::What>(w)));
        l.shapes.push_back(-1);
    }
    return l;
}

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

void draw(cairo_t* cr, const Chart& chart, double width, double height) {
    const double font = startDrawing(cr, width, height);

    const Scale y = valueScale(chart);
    const auto* lc = std::get_if<LineChart>(&chart);
    const auto* bc = std::get_if<BarChart>(&chart);
    std::vector<std::string> xLabels;
    if (lc) xLabels = lc->states;
    if (bc)
        for (const auto& b : bc->bars) xLabels.push_back(b.name);
    const std::string yLabel = lc ? lc->yLabel : bc->yLabel;

    const double tickWidth = tickTextWidth(cr, y);
    double labelWidth = 0;
    for (const auto& s : xLabels) labelWidth = std::max(labelWidth, textWidth(cr, s));
    const Legend legend = legendOf(chart);
    double legendWidth = 0;
    const bool legendBeside = lc != nullptr && !legend.names.empty();
    if (legendBeside) {
        for (const auto& n : legend.names) legendWidth = std::max(legendWidth, textWidth(cr, n));
        legendWidth = std::min(legendWidth + 3 * font, width * 0.3);
    }

    const double left = font * 2.5 + tickWidth;
    const double right = width - font - legendWidth;
    const double top = font * 1.5;
    const std::size_t n = std::max<std::size_t>(xLabels.size(), 1);
    const double slot = (right - left) / static_cast<double>(n);
    // Labels that do not fit side by side are turned and thinned out.
    const bool turned = labelWidth + font * 0.5 > slot;
    const double labelRoom = turned ? std::min(labelWidth, height * 0.25) * 0.72 + font : font * 1.2;
    const std::size_t every = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(font * 1.3 / slot)));
    const double bottom = height - font * 2.5 - labelRoom;
    auto yOf = [&](double v) { return bottom - (v - y.lo) / (y.hi - y.lo) * (bottom - top); };
    auto xOf = [&](std::size_t i) { return left + slot * (static_cast<double>(i) + 0.5); };

    // Grid, ticks and axes.
    cairo_set_line_width(cr, 1);
    valueGrid(cr, y, left, right, font, yOf);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);
    showText(cr, yLabel, font * 0.3, (top + bottom) / 2, 0.5, 0, -M_PI / 2);
    for (std::size_t i = 0; i < xLabels.size(); i += every) {
        if (turned)
            showText(cr, xLabels[i], xOf(i), bottom + font * 0.4, 1, 0.5, -M_PI / 4);
        else
            showText(cr, xLabels[i], xOf(i), bottom + font * 0.3, 0.5, 0);
    }
    showText(cr, lc ? "magnetic state" : "specimen", (left + right) / 2, height - font * 0.4, 0.5, 1);
    if (y.lo < 0 && y.hi > 0) {
        cairo_move_to(cr, left, yOf(0));
        cairo_line_to(cr, right, yOf(0));
        cairo_stroke(cr);
    }

    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    if (bc) {
        for (std::size_t i = 0; i < bc->bars.size(); ++i) {
            const double v = bc->bars[i].value;
            setColour(cr, barColour(bc->bars[i].what));
            const double y0 = yOf(0), y1 = yOf(v);
            cairo_rectangle(cr, xOf(i) - slot * 0.4, std::min(y0, y1), slot * 0.8, std::fabs(y1 - y0));
            cairo_fill(cr);
        }
    } else {
        const double r = std::max(2.0, font * 0.3);
        cairo_set_line_width(cr, std::max(1.0, font / 8));
        for (std::size_t s = 0; s < lc->series.size(); ++s) {
            const auto& values = lc->series[s].values;
            setColour(cr, seriesColour(s));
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
            for (std::size_t i = 0; i < values.size(); ++i)
                if (values[i]) marker(cr, seriesShape(s), xOf(i), yOf(*values[i]), r);
        }
    }
    cairo_restore(cr);

    // The legend: beside the lines, inside the plot for the kinds of bars.
    const double line = font * 1.35;
    double namesWidth = 0;
    for (const auto& name : legend.names) namesWidth = std::max(namesWidth, textWidth(cr, name));
    const double lx = legendBeside ? right + font : right - namesWidth - font * 3;
    const std::size_t room = static_cast<std::size_t>(std::max(1.0, (bottom - top) / line));
    const bool cut = legend.names.size() > room;
    const std::size_t shown = cut ? room - 1 : legend.names.size();
    if (!legendBeside && !legend.names.empty()) {
        // Over the bars, on a ground of its own.
        cairo_rectangle(cr, lx - font * 0.5, top + font * 0.2, namesWidth + font * 3, line * static_cast<double>(shown) + font * 0.3);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    for (std::size_t i = 0; i < shown; ++i) {
        const double ly = top + line * (static_cast<double>(i) + 0.5);
        setColour(cr, legend.colours[i]);
        if (legend.shapes[i] < 0) {
            cairo_rectangle(cr, lx, ly - font * 0.35, font * 0.7, font * 0.7);
            cairo_fill(cr);
        } else {
            cairo_move_to(cr, lx, ly);
            cairo_line_to(cr, lx + font * 1.6, ly);
            cairo_stroke(cr);
            marker(cr, legend.shapes[i], lx + font * 0.8, ly, std::max(2.0, font * 0.3));
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, legend.names[i], lx + font * 2, ly, 0, 0.5);
    }
    if (cut) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        showText(cr, "\u2026 and " + std::to_string(legend.names.size() - shown) + " more", lx,
                 top + line * (static_cast<double>(shown) + 0.5), 0, 0.5);
    }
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

// A journal's block: samples as dots, the fit and its drift as lines.
void drawBlock(cairo_t* cr, const BlockChart& chart, double width, double height) {
    const double font = startDrawing(cr, width, height);

    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const auto* values : {&chart.samples, &chart.fitted, &chart.drift})
        for (double v : *values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    if (lo > hi) lo = hi = 0;
    const Scale y = niceScale(lo, hi);
    const std::size_t count = std::max({chart.samples.size(), chart.fitted.size(), std::size_t{2}});
    const Scale x = niceScale(1, static_cast<double>(count));

    const double tickWidth = tickTextWidth(cr, y);
    const double left = font * 2.5 + tickWidth;
    const double right = width - font * 1.5;
    const double top = font * 3.2;
    const double bottom = height - font * 3.2;
    auto xOf = [&](double i) { return left + (i - x.lo) / (x.hi - x.lo) * (right - left); };
    auto yOf = [&](double v) { return bottom - (v - y.lo) / (y.hi - y.lo) * (bottom - top); };

    cairo_set_line_width(cr, 1);
    valueGrid(cr, y, left, right, font, yOf);
    for (double v = x.lo; v <= x.hi + x.step / 2; v += x.step) {
        cairo_move_to(cr, xOf(v), bottom);
        cairo_line_to(cr, xOf(v), bottom + font * 0.3);
        cairo_stroke(cr);
        showText(cr, tickText(v, x.step), xOf(v), bottom + font * 0.4, 0.5, 0);
    }
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);
    showText(cr, chart.title, (left + right) / 2, font * 0.5, 0.5, 0);
    showText(cr, chart.source, (left + right) / 2, font * 1.8, 0.5, 0);
    showText(cr, "counts (word \u2212 8192)", font * 0.3, (top + bottom) / 2, 0.5, 0, -M_PI / 2);
    showText(cr, "sample", (left + right) / 2, height - font * 0.4, 0.5, 1);

    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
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
    polyline(chart.fitted);
    const double dash = font * 0.5;
    cairo_set_dash(cr, &dash, 1, 0);
    setColour(cr, palette[7]);
    polyline(chart.drift);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_restore(cr);

    if (chart.fitted.empty()) return;
    // The legend, top right inside the plot.
    const std::string names[] = {"samples", chart.model + " fit", "drift"};
    double namesWidth = 0;
    for (const auto& n : names) namesWidth = std::max(namesWidth, textWidth(cr, n));
    const double line = font * 1.35;
    const double lx = right - namesWidth - font * 3;
    cairo_rectangle(cr, lx - font * 0.5, top + font * 0.2, namesWidth + font * 3, line * 3 + font * 0.3);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
        const double ly = top + line * (i + 0.5);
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
    }
}

// ---- the text chart ----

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
    const Scale y = valueScale(c);
    constexpr int rows = 17;  // quarters fall on rows
    constexpr int labelWidth = 10;
    const int w = std::max(10, columns - labelWidth - 2);
    std::vector<std::string> grid(rows, std::string(static_cast<std::size_t>(w), ' '));
    const std::size_t n = c.states.size();
    auto col = [&](std::size_t i) {
        return n <= 1 ? w / 2 : static_cast<int>(std::lround(static_cast<double>(i) * (w - 1) / static_cast<double>(n - 1)));
    };
    auto row = [&](double v) { return static_cast<int>(std::lround((y.hi - v) / (y.hi - y.lo) * (rows - 1))); };
    auto put = [&](int r, int x, char ch, bool over) {
        char& cell = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)];
        if (cell == ' ' || cell == '.') cell = ch;
        else if (over && cell != ch) cell = '*';
    };
    for (std::size_t s = 0; s < c.series.size(); ++s) {
        const char ch = s < symbols.size() ? symbols[s] : '*';
        const auto& values = c.series[s].values;
        std::optional<std::size_t> last;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!values[i]) continue;
            if (last) {
                const int x0 = col(*last), x1 = col(i);
                for (int x = x0 + 1; x < x1; ++x) {
                    const double t = static_cast<double>(x - x0) / (x1 - x0);
                    const int r = row(*values[*last] + t * (*values[i] - *values[*last]));
                    if (grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] == ' ')
                        grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] = '.';
                }
            }
            last = i;
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            if (values[i]) put(row(*values[i]), col(i), ch, true);
    }
    std::string out = c.yLabel + "\n";
    for (int r = 0; r < rows; ++r) {
        std::string label;
        if (r % ((rows - 1) / 4) == 0) label = tickText(y.hi - (y.hi - y.lo) * r / (rows - 1), y.step / 10);
        out += std::string(static_cast<std::size_t>(std::max(0, labelWidth - static_cast<int>(label.size()))), ' ') + label +
               " |" + grid[static_cast<std::size_t>(r)] + "\n";
    }
    out += std::string(labelWidth + 1, ' ') + "+" + std::string(static_cast<std::size_t>(w), '-') + "\n";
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
    // The legend, as many a line as fit.
    std::string legendLine;
    for (std::size_t s = 0; s < c.series.size(); ++s) {
        std::string entry = s < symbols.size() ? std::string(1, symbols[s]) + " " + c.series[s].name
                                               : "* " + std::to_string(c.series.size() - s) + " more";
        if (!legendLine.empty() && static_cast<int>(characters(legendLine) + characters(entry)) + 3 > columns) {
            out += legendLine + "\n";
            legendLine.clear();
        }
        legendLine += (legendLine.empty() ? "" : "   ") + entry;
        if (s >= symbols.size()) break;
    }
    if (!legendLine.empty()) out += legendLine + "\n";
    return out;
}

std::string textBars(const BarChart& c, int columns) {
    double most = 0;
    std::size_t nameWidth = 8;
    for (const auto& b : c.bars) {
        most = std::max(most, std::fabs(b.value));
        nameWidth = std::max(nameWidth, characters(b.name));
    }
    const int w = std::max(10, columns - static_cast<int>(nameWidth) - 16);
    const char marks[] = {'#', '=', ':'};
    std::string out = c.yLabel + "\n";
    bool seen[3] = {false, false, false};
    for (const auto& b : c.bars) seen[b.what] = true;
    if (seen[0] + seen[1] + seen[2] > 1) out += "# bulk   = mass   : total, not calculated\n";
    for (const auto& b : c.bars) {
        const int len = most > 0 ? static_cast<int>(std::lround(std::fabs(b.value) / most * w)) : 0;
        out += padded(b.name, nameWidth) + " " + (b.value < 0 ? "(-)" : "") +
               std::string(static_cast<std::size_t>(len), marks[b.what]) + " " + decimalText(static_cast<float>(b.value)) + "\n";
    }
    return out;
}

}  // namespace

Chart chartOf(const std::vector<Input>& inputs, bool normalise, std::ostream& err, std::int64_t& skipped) {
    skipped = 0;
    if (inputs.front().kind == Kind::sus) return barChartOf(inputs, err, skipped);
    return lineChartOf(inputs, normalise, err, skipped);
}

std::optional<Format> formatOfName(const std::string& name) {
    const std::string ext = upperAscii(std::filesystem::path(name).extension().string());
    if (ext == ".PNG") return Format::png;
    if (ext == ".PDF") return Format::pdf;
    if (ext == ".SVG") return Format::svg;
    return std::nullopt;
}

void drawChartFile(const Chart& chart, const std::string& output, Format format, int width, int height) {
    drawFile(output, format, width, height, [&](cairo_t* cr) { draw(cr, chart, width, height); });
}

void drawBlockFile(const BlockChart& chart, const std::string& output, Format format, int width, int height) {
    drawFile(output, format, width, height, [&](cairo_t* cr) { drawBlock(cr, chart, width, height); });
}

std::string textChart(const Chart& chart, int columns) {
    if (const auto* lc = std::get_if<LineChart>(&chart)) return textLines(*lc, columns);
    return textBars(std::get<BarChart>(chart), columns);
}

}  // namespace susdata
