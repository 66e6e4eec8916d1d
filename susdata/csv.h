#pragma once
// The CSV form of the records (RFC 4180: commas, quotes where needed,
// CR LF line ends, UTF-8). A text cell that a spreadsheet would run as a
// formula gets a leading apostrophe, unless the cells are asked for raw.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "susdata/numbers.h"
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

// A text cell; the text as cellText() gives it.
void setText(Cell& cell, std::string_view text);

// The columns of .SU1 and .SU3 files in one table: those of both.
const std::vector<std::string>& seriesColumns();

// The cells of a row under the columns of its kind, or with `bothKinds`
// under seriesColumns(), empty where its kind has none. `cells` is reused.
// A susc_sd that no float holds is left empty and told on `overflows`.
void cellsOf(const std::string& file, Kind kind, const Row& row, std::optional<float> nominalVolume,
             std::vector<Cell>& cells, Overflows& overflows, bool bothKinds = false);

// Whether a spreadsheet would take the text as a formula: it begins with
// = + - @ (or TAB, CR) and is not a number.
bool runsAsFormula(std::string_view text);

// Appends the cells as one CSV line with its CR LF; with `raw` a text that
// runsAsFormula() is left as it is.
enum class Formulas { guarded, raw };
void appendCsvLine(const std::vector<Cell>& cells, std::string& line, Formulas formulas = Formulas::guarded);
void appendCsvLine(const std::vector<std::string>& texts, std::string& line);

// One cell as a CSV field.
std::string csvField(const Cell& cell, Formulas formulas);
// The line of a .SUS row, as cellsOf() and appendCsvLine() make it, without
// cells: the file and nominal volume fields given as csvField() makes them.
void appendSusCsvLine(std::string_view fileField, const Row& row, std::string_view nominalField, std::string& line,
                      Formulas formulas, std::string& scratch);

}  // namespace susdata
