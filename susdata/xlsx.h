#pragma once
// The records as an Excel workbook: one worksheet per data file.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "susdata/numbers.h"
#include "susdata/output.h"
#include "susdata/records.h"

namespace susdata {

// The name of a file's worksheet: the file's own name as a cell shows it,
// with the characters Excel refuses replaced, cut to 31 characters and made unique in `used`.
std::string sheetName(const std::string& file, std::vector<std::string>& used);

// The paper the sheets print on.
enum class Paper { a4, letter };

// Writes the book (replacing an old one only when complete; "-" is
// `standardOutput`); the number of records skipped. A value no float
// holds is an empty cell, told on `overflows`.
std::int64_t writeXlsx(const std::vector<Input>& inputs, const std::string& output, std::ostream& err,
                       Overflows& overflows, Sink* standardOutput = nullptr, Paper paper = Paper::a4);

}  // namespace susdata
