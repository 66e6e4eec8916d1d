#pragma once
// The three kinds of data file, read record by record through the layouts
// brolix and tivan write them with, each record checked before it is used.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/host_fd.h"

namespace susdata {

enum class Kind { sus, su1, su3 };

// ASCII letters in upper case, others as they are.
std::string upperAscii(std::string_view text);

// The kind a file name's extension tells (.SUS, .SU1, .SU3, any case).
std::optional<Kind> kindOfName(const std::string& name);
const char* extensionOf(Kind kind);
int recordLengthOf(Kind kind);

// A data file named on the command line, with the kind its name tells.
struct Input {
    std::string name;
    Kind kind;
};

// One specimen record, its texts in UTF-8 without trailing blanks.
struct Row {
    std::int64_t record = 0;
    std::string specimen;
    // .SUS: a field holding the not-given marker is empty.
    std::optional<float> mass, volume, total, bulk, massSusceptibility;
    // .SU1, .SU3: `susc[0]` is the one susceptibility of a .SU1 record and
    // the mean of a .SU3 record, then the three directions.
    bool bulkQuantity = true;  // record type B, else M
    float volumeOrMass = 0;
    std::string state;
    float susc[4] = {0, 0, 0, 0};
};

// A data file read from the start, its damaged records skipped with a
// warning. Opened read-only; Failure naming the file and the system's
// reason when it cannot be read.
class DataFile {
public:
    DataFile(std::string name, Kind kind, std::ostream& warnings);
    ~DataFile();
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    const std::string& name() const { return name_; }
    Kind kind() const { return kind_; }
    // The nominal volume at the end of a .SUS header; none when the header
    // is missing or damaged.
    std::optional<float> nominalVolume() const { return nominalVolume_; }
    // The next specimen record that reads; false at the end of the file.
    bool next(Row& row);
    std::int64_t skipped() const { return skipped_; }

private:
    // The next record's bytes (shorter than a record only at the end).
    bool nextBytes(std::string_view& bytes);
    void warn(std::int64_t record, const std::string& why);
    bool readSpecimen(std::string_view bytes, Row& row, std::string& why) const;
    void readHeader();

    std::string name_;
    Kind kind_;
    std::ostream& warnings_;
    tevrak::HostFd fd_;  // closed also when the constructor fails
    std::size_t length_;
    std::vector<char> buf_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    std::int64_t record_ = 0;
    std::int64_t skipped_ = 0;
    std::optional<float> nominalVolume_;
};

// Fails unless the file can be opened for reading and is a regular file.
void checkReadable(const std::string& name);

}  // namespace susdata
