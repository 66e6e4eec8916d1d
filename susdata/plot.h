#pragma once
// Plots of the records: κ against the magnetic state for .SU1/.SU3, one
// bar per specimen for .SUS. One drawing code serves PNG, PDF and SVG;
// a text chart serves a terminal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "susdata/groups.h"
#include "susdata/numbers.h"
#include "susdata/records.h"
#include "susdata/series.h"

namespace susdata {

// A chart's panels (one per quantity, or one for κ/κ₀) stand one above the
// other; its x axes (one per kind of treatment) side by side.
struct LineChart {
    struct Series {
        std::string name;
        std::vector<std::optional<double>> values;  // one per state; the later where measured twice
        // The spread of a .SU3 record's three directions, or of a group's
        // specimens (±1 s.d.).
        std::vector<std::optional<double>> sd;
    };
    struct Panel {
        std::string yLabel, shortLabel;
        std::vector<Series> series;
    };
    struct Axis {
        Step::Kind kind = Step::unknown;   // af or thermal: numeric; other: one slot per state
        std::string label;
        std::vector<std::size_t> states;  // NRM first, then by treatment
    };
    std::vector<std::string> states;  // by treatment, as the first record spells it
    std::vector<Step> steps;          // the treatment of each state
    std::vector<Axis> axes;
    std::vector<Panel> panels;
    std::string title;
    bool log = false;
    bool spread = false;  // error bars of the three directions
    bool groups = false;  // each series a group's mean with an envelope of ±1 s.d.
};

struct BarChart {
    enum What { bulk, mass, total };
    struct Panel {
        What what;
        std::string yLabel, shortLabel;
        std::vector<std::optional<double>> values;  // one per name
    };
    std::vector<std::string> names;  // specimens, in file order
    std::vector<Panel> panels;       // one per quantity shown
    std::string title;
    bool log = false;
};

// A file of more specimens than bars fit: a histogram per quantity.
struct Distribution {
    struct Panel {
        BarChart::What what;
        std::string xLabel;
        double lo = 0, width = 1;          // of the bins (log10 of the values when `log`)
        std::vector<std::int64_t> counts;  // per bin
        std::int64_t n = 0;
        double q1 = 0, median = 0, q3 = 0;
        std::int64_t leftOut = 0;  // values <= 0 on a log axis
    };
    std::vector<Panel> panels;
    std::int64_t specimens = 0;
    std::string title;
    bool log = false;
};

using Chart = std::variant<LineChart, BarChart, Distribution>;

struct PlotOptions {
    bool normalise = false;
    std::string reference;  // the step normalised by; empty: NRM
    bool log = false;       // values <= 0 are left out, and told
    bool spread = false;
    std::optional<BarChart::What> quantity;
    // Each series drawn as its specimen's site unless each specimen is its
    // own: groups as their means.
    Grouping grouping;
    std::string title;
    std::size_t maxBars = static_cast<std::size_t>(-1);  // beyond: a distribution
};

// The size of a picture: in points, and the pixels per inch of a PNG.
struct Page {
    double width = 0, height = 0;
    double dpi = 300;
    double font = 9;  // points
};

// The page `--size` names: "single" or "double" (one or two journal
// columns), or WxH in mm, cm or in ("85x60mm", "3.5x2.5in").
std::optional<Page> pageOfSize(const std::string& size);

// How many bars a page holds.
std::size_t barsThatFit(const Page& page);

// A bulk data block of the journal: its samples against their index, with
// the stored fit (A(1)·x1 + A(2)·x2 on the fit's design) and its drift
// A(2)·x2 over them.
struct BlockChart {
    std::string title;
    std::string source;  // "JOURNAL, line N"
    std::vector<double> samples;
    std::vector<double> fitted;  // empty without a fit
    std::vector<double> drift;
    // The mean level of the samples, which the fit's design (its rows sum
    // to zero) leaves out: the fit and drift are drawn on it.
    double level = 0;
    std::string model;           // two-block or three-block
};

// Reads the files into a chart. Each (file, specimen, quantity) is a
// series, labelled with the file's name when several files are read; a
// state is its treatment, whatever its spelling, and one measured twice
// shows the later value. With `normalise` each series is divided by its
// value at the reference step (a series without one, or 0 there, is left
// out with a warning). More specimens than `maxBars` make a distribution.
// `skipped` receives the number of damaged records. A value or spread that
// no float holds is left out and told on `overflows` (else on `err`).
Chart chartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err, std::int64_t& skipped,
              Overflows* overflows = nullptr);

enum class Format { png, pdf, svg };
// The format an output name's extension asks for.
std::optional<Format> formatOfName(const std::string& name);

// Writes the chart to `output` (replaced only when complete), a PNG with
// its pixels per inch recorded.
void drawChartFile(const Chart& chart, const std::string& output, Format format, const Page& page);

void drawBlockFile(const BlockChart& chart, const std::string& output, Format format, const Page& page);

// The chart as text lines for a terminal of `columns` characters.
std::string textChart(const Chart& chart, int columns);

}  // namespace susdata
