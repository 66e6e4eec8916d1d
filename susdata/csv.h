#pragma once
// The CSV form of the records (RFC 4180: commas, quotes where needed,
// CR LF line ends, UTF-8).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "susdata/records.h"

namespace susdata {

// The column names of a kind, as the header row and the worksheets have them.
const std::vector<std::string>& columnsOf(Kind kind);

// One cell of a row: a text, a number, or empty.
struct Cell {
    enum class Type { empty, text, number } type = Type::empty;
    std::string text;  // the text, or the number's decimal text
    float number = 0;
};

// The cells of a row under the columns of its kind. `cells` is reused.
void cellsOf(const std::string& file, Kind kind, const Row& row, std::optional<float> nominalVolume,
             std::vector<Cell>& cells);

// Appends the cells as one CSV line with its CR LF.
void appendCsvLine(const std::vector<Cell>& cells, std::string& line);
void appendCsvLine(const std::vector<std::string>& texts, std::string& line);

}  // namespace susdata
