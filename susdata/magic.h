#pragma once
// The MagIC (data model 3) measurements and specimens tables of the records.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "susdata/records.h"
#include "susdata/treatment.h"

namespace susdata {

// What a magnetic state label says about the specimen's treatment.
struct Treatment {
    std::string temperature;  // K, as text; empty when not heated
    std::string acField;      // T, as text; empty when not demagnetized by AF
    std::string methodCodes;
    std::string description;  // the label, when it names no known treatment
};

Treatment treatmentOf(std::string_view state);

// The first two lines of the measurements table.
std::string magicHeader();

// The file's name without its folder and extension, as measurement names
// begin with it.
std::string fileStem(const std::string& file);

// The rows of one conversion. Measurement names are the file's stem, the
// specimen and the step (DEMAG1-P1-AF20), so that tables of several runs
// can be put together; each series (file, specimen, quantity) is one
// experiment.
class MagicTables {
public:
    // The measurements row of a record, with its line end; empty for a
    // record without a specimen name, which is told on `err` and counted.
    std::string measurement(const std::string& file, Kind kind, const Row& row, std::ostream& err);
    // The state labels that named no treatment, with their records.
    void tellUnread(std::ostream& err) const;
    // The specimens table: one row per specimen, its volume (m³) and mass
    // (kg) where a file gives them, its experiments and method codes.
    std::string specimensTable() const;
    std::int64_t skipped() const { return skipped_; }

private:
    struct Specimen {
        std::string name, volume, weight;
        std::vector<std::string> experiments;
        bool noTreatment = false, af = false, thermal = false;
    };
    std::string unique(const std::string& base, std::unordered_map<std::string, int>& used);

    long sequence_ = 0;
    std::int64_t skipped_ = 0;
    std::unordered_map<std::string, int> measurements_, experimentNames_;
    std::map<std::tuple<std::string, std::string, bool>, std::string> experiments_;
    std::unordered_map<std::string, std::size_t> specimenIndex_;
    std::vector<Specimen> specimens_;
    UnreadLabels unread_;
};

}  // namespace susdata
