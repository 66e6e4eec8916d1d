#pragma once
// `susdata summary`: one row per series, what a researcher reads off a
// demagnetization first.
#include <string>
#include <vector>

#include "susdata/csv.h"
#include "susdata/series.h"

namespace susdata {

const std::vector<std::string>& summaryColumns();

// The cells of each series' row. First and last follow the order of
// treatment; a state measured twice counts once in `states`. A ratio or
// spread that no float holds is left empty and told on `overflows`.
std::vector<std::vector<Cell>> summaryRows(const SeriesSet& set, Overflows& overflows);

// The rows as an aligned table for a terminal: numbers to the right.
std::string alignedTable(const std::vector<std::string>& columns, const std::vector<std::vector<Cell>>& rows);

}  // namespace susdata
