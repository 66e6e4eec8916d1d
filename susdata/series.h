#pragma once
// The measurements of .SU1 and .SU3 files as series: the values of one
// specimen and quantity in one file, over its magnetic states in the order
// of their treatment.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "susdata/records.h"
#include "susdata/treatment.h"

namespace susdata {

// The sample standard deviation of the three directions of a .SU3 record.
double directionsSd(const Row& row);
// Their anisotropy, (max - min) / mean; none when the mean is 0.
std::optional<double> anisotropyOf(const Row& row);

struct Point {
    std::string state;
    double value = 0;
    std::optional<double> sd;  // .SU3
    std::int64_t record = 0;
};

struct Series {
    std::string file;
    std::string specimen;
    bool bulk = true;
    // By treatment; a state measured twice keeps both, in the order measured.
    std::vector<Point> points;
};

struct SeriesSet {
    std::vector<Series> series;       // in order of first appearance
    std::vector<std::string> states;  // by treatment: NRM, AF by field, thermal by temperature, the others as they came
    bool anySd = false;
};

// Reads the files into series, each (file, specimen, quantity) a series of
// its own; a state measured twice in one series is told on `err`.
// `skipped` receives the number of damaged records.
SeriesSet readSeries(const std::vector<Input>& inputs, std::ostream& err, std::int64_t& skipped);

}  // namespace susdata
