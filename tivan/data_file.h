#pragma once
// The .SU1 and .SU3 data files: fixed-length text records, the column
// titles in record 1, one specimen a record from record 2 on.
#include <string>
#include <string_view>

namespace tivan {

struct Context;

// Record of a .SU1 file (one direction), 46 bytes.
struct SpecimenRecord1 {
    static constexpr int length = 46;
    std::string specimen;  // 14
    std::string t;         // 2
    std::string vm;        // 10
    std::string state;     // 8
    std::string susc;      // 10

    // The fields of a stored record; bytes missing at its end read as blanks.
    static SpecimenRecord1 fromBytes(std::string_view bytes);
    std::string text() const;  // the 44 field bytes
    std::string bytes() const { return text() + "\r\n"; }
};

// Record of a .SU3 file (three directions), 76 bytes.
struct SpecimenRecord3 {
    static constexpr int length = 76;
    std::string specimen;  // 14
    std::string t;         // 2
    std::string vm;        // 10
    std::string state;     // 8
    std::string mean;      // 10
    std::string susc1;     // 10
    std::string susc2;     // 10
    std::string susc3;     // 10

    static SpecimenRecord3 fromBytes(std::string_view bytes);
    std::string text() const;  // the 74 field bytes
    std::string bytes() const { return text() + "\r\n"; }
};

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
