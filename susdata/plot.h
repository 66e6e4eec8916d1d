#pragma once
// Plots of the records: κ against the magnetic state for .SU1/.SU3, one
// bar per specimen for .SUS. One drawing code serves PNG, PDF and SVG;
// a text chart serves a terminal.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "susdata/records.h"

namespace susdata {

struct LineChart {
    struct Series {
        std::string name;
        std::vector<std::optional<double>> values;  // one per state
    };
    std::vector<std::string> states;  // in order of first appearance
    std::vector<Series> series;       // in order of first appearance
    std::string yLabel;
};

struct BarChart {
    enum What { bulk, mass, total };
    struct Bar {
        std::string name;
        double value;
        What what;
    };
    std::vector<Bar> bars;
    std::string yLabel;
};

using Chart = std::variant<LineChart, BarChart>;

// A bulk data block of the journal: its samples against their index, with
// the stored fit (A(1)·x1 + A(2)·x2 on the fit's design) and its drift
// A(2)·x2 over them.
struct BlockChart {
    std::string title;
    std::string source;  // "JOURNAL, line N"
    std::vector<double> samples;
    std::vector<double> fitted;  // empty without a fit
    std::vector<double> drift;
    std::string model;           // two-block or three-block
};

// Reads the files into a chart. A specimen measured twice in one state
// keeps its last value; with `normalise` each series is divided by its
// first value (a series that starts at 0 is left out with a warning).
// `skipped` receives the number of damaged records.
Chart chartOf(const std::vector<Input>& inputs, bool normalise, std::ostream& err, std::int64_t& skipped);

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
