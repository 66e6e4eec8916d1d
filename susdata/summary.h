#pragma once
// `susdata summary`: one row per series, what a researcher reads off a
// demagnetization first.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "susdata/csv.h"
#include "susdata/numbers.h"
#include "susdata/records.h"

namespace susdata {

const std::vector<std::string>& summaryColumns();

// The series of the files, read record by record: a series keeps its
// first, extremes and last, not its records. First and last follow the
// order of treatment; a state is its treatment, whatever its spelling, and
// a state measured twice counts once in `states` (told on `err`, as are
// labels that name no treatment). `skipped` receives the number of
// damaged records. A ratio, spread or anisotropy of a row that no float
// holds is left empty and told on `overflows`, once.
class Summary {
public:
    Summary(const std::vector<Input>& inputs, std::ostream& err, std::int64_t& skipped, Overflows& overflows);
    ~Summary();
    std::size_t rows() const;
    // The cells of row `i` (a series, in order of first appearance); `cells` is reused.
    void row(std::size_t i, std::vector<Cell>& cells) const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

// The rows as an aligned table for a terminal: numbers to the right; when
// wider than lineWidth (0: no limit), the columns in blocks that fit it.
std::string alignedTable(const std::vector<std::string>& columns, const Summary& summary, std::size_t lineWidth);

}  // namespace susdata
