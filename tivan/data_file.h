#pragma once
// The .SU1 and .SU3 data files: fixed-length text records, the column
// titles in record 1, one specimen a record from record 2 on.
#include <string>
#include <string_view>

#include "tevrak/records/data_records.h"

namespace tivan {

struct Context;

using tevrak::records::SpecimenRecord1;
using tevrak::records::SpecimenRecord3;

// Engineering text with 4 digits below 1, else the value rounded to tenths
// as a short decimal text.
std::string susceptibilityText(float value);

void fillTitleRecords(Context& cx);

// Record length and extension of the directions option.
int dataRecordLength(const Context& cx);

// Asks for name and path, opens or creates the file and, for a file that
// holds records, asks whether to append, overwrite or close the file (which
// ends the program). A file that cannot be opened is reported and the
// questions are asked again.
void openDataFile(Context& cx);

// Writes the filled record of the directions option as record
// cx.recordNumber, the file opened and closed around it.
void storeSpecimenRecord(Context& cx);

}  // namespace tivan
