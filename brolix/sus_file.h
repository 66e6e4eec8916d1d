#pragma once
// The .SUS data file: 66-byte records that are also 64-character text
// lines, a header first, then one record per specimen. Numbers are stored
// as text; a field beginning with "0" holds no value.
#include <cstdint>
#include <string>
#include <string_view>

#include "brolix/program_state.h"
#include "tevrak/records/data_records.h"

namespace brolix {

using tevrak::records::isNotGiven;
using tevrak::records::notGivenMarker;
using tevrak::records::SusHeaderRecord;
using tevrak::records::SusSpecimenRecord;
using tevrak::records::susRecordLength;
inline constexpr std::size_t nameWidth = tevrak::records::susSpecimenLayout.fields[0].width;
inline constexpr std::size_t numberWidth = tevrak::records::susSpecimenLayout.fields[1].width;

// The text of a number field: the number's short decimal text, padded to
// 10 characters; a text that would not fit is shortened so that it still
// reads back to the same value where 10 characters allow it.
std::string numberField(float x);

// The file step that every operation runs first. Items 1 and 2 ask for a
// new name and path, create the file with its header or ask whether to
// append or overwrite, and return with the file closed; items 3 to 6 pick
// an existing file in the directory browser and return with it open.
void chooseDataFile(ProgramState& st);
// Main-menu items 3 and 4 write the file they pick: the file step locks it.
bool writesPickedFile(const ProgramState& st);
// Lets the data file's lock go when the operation that took it returns,
// whichever way it leaves.
class DataFileLockUntilReturn {
public:
    explicit DataFileLockUntilReturn(ProgramState& st) : st_(st) {}
    ~DataFileLockUntilReturn();
    DataFileLockUntilReturn(const DataFileLockUntilReturn&) = delete;
    DataFileLockUntilReturn& operator=(const DataFileLockUntilReturn&) = delete;

private:
    ProgramState& st_;
};

// Opens dataFileSpec as the data file (channel 2), created when missing;
// read-only, a missing file is "File not found".
void openDataFile(ProgramState& st, tevrak::RandomFile::Access access = tevrak::RandomFile::Access::readWrite);
void closeDataFile(ProgramState& st);

// recordCount rounded to a whole number, an exact half to the even one.
int wholeRecordCount(float recordCount);

std::string readRecord(ProgramState& st, int k);
SusSpecimenRecord readSpecimenRecord(ProgramState& st, int k);
void writeSpecimenRecord(ProgramState& st, int k, const SusSpecimenRecord& rec);

// The numbering and flushing rules of the measurements: a named specimen
// takes the next record number before it is measured; its record is then
// stored at that number, and every tenth record stored closes and reopens
// the file so that it is on the disk; a specimen given up returns its
// number for the next one.
void takeNextRecordNumber(ProgramState& st);
void storeSpecimenRecord(ProgramState& st, const SusSpecimenRecord& rec);
void giveUpSpecimen(ProgramState& st);

}  // namespace brolix
