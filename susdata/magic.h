#pragma once
// The MagIC (data model 3) measurements table of the records.
#include <optional>
#include <string>
#include <string_view>

#include "susdata/records.h"

namespace susdata {

// What a magnetic state label says about the specimen's treatment.
struct Treatment {
    std::string temperature;  // K, as text; empty when not heated
    std::string acField;      // T, as text; empty when not demagnetized by AF
    std::string methodCodes;
    std::string description;  // the label, when it names no known treatment
};

Treatment treatmentOf(std::string_view state);

// The first two lines of the table.
std::string magicHeader();
// One row (with its line end); `sequence` counts rows from 1.
std::string magicRow(Kind kind, const Row& row, long sequence);

}  // namespace susdata
