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

#include "susdata/numbers.h"
#include "susdata/records.h"

namespace susdata {

// A chart's panels share the x axis; each has one quantity and unit.
struct LineChart {
    struct Series {
        std::string name;
        std::vector<std::optional<double>> values;  // one per state; the later where measured twice
        std::vector<std::optional<double>> sd;      // the spread of a .SU3 record's three directions
    };
    struct Panel {
        std::string yLabel, shortLabel;
        std::vector<Series> series;
    };
    std::vector<std::string> states;  // by treatment
    // The treatment of each state (°C or mT, NRM at 0) when every state is
    // NRM or a step of one kind; empty for a categorical axis.
    std::vector<double> x;
    std::string xLabel;
    std::vector<Panel> panels;  // one per quantity (one for k/k0)
    bool log = false;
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
    std::int64_t leftOut = 0;        // specimens beyond what the picture holds
    bool log = false;
};

using Chart = std::variant<LineChart, BarChart>;

struct PlotOptions {
    bool normalise = false;
    bool log = false;  // values <= 0 are left out, and told
    std::size_t maxBars = static_cast<std::size_t>(-1);
};

// How many bars a picture of `width` holds.
std::size_t barsThatFit(int width);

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
// state measured twice shows the later value. With `normalise` each series
// is divided by its first value (a series that starts at 0 is left out with
// a warning). Bars beyond `maxBars` are counted, not kept. `skipped`
// receives the number of damaged records. A value or spread that no float
// holds is left out and told on `overflows` (else on `err`).
Chart chartOf(const std::vector<Input>& inputs, const PlotOptions& options, std::ostream& err, std::int64_t& skipped,
              Overflows* overflows = nullptr);

enum class Format { png, pdf, svg };
// The format an output name's extension asks for.
std::optional<Format> formatOfName(const std::string& name);

// Writes the chart to `output` (replaced only when complete); width and
// height in pixels for PNG, in points for PDF and SVG.
void drawChartFile(const Chart& chart, const std::string& output, Format format, int width, int height);

void drawBlockFile(const BlockChart& chart, const std::string& output, Format format, int width, int height);

// The chart as text lines for a terminal of `columns` characters.
std::string textChart(const Chart& chart, int columns);

}  // namespace susdata
