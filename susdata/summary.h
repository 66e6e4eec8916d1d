#pragma once
// `susdata summary`: one row per series, what a researcher reads off a
// demagnetization first.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "susdata/csv.h"
#include "susdata/records.h"

namespace susdata {

const std::vector<std::string>& summaryColumns();

// The cells of each series' row, the files read record by record: a
// series keeps its first, extremes and last, not its records. First and
// last follow the order of treatment; a state is its treatment, whatever
// its spelling, and a state measured twice counts once in `states` (told
// on `err`, as are labels that name no treatment). `skipped` receives
// the number of damaged records.
std::vector<std::vector<Cell>> summaryOf(const std::vector<Input>& inputs, std::ostream& err, std::int64_t& skipped);

// The rows as an aligned table for a terminal: numbers to the right.
std::string alignedTable(const std::vector<std::string>& columns, const std::vector<std::vector<Cell>>& rows);

}  // namespace susdata
