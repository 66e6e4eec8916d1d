#pragma once
// The MagIC (data model 3) tables of the records: measurements, then
// specimens, samples, sites and locations.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "susdata/groups.h"
#include "susdata/names.h"
#include "susdata/output.h"
#include "susdata/records.h"
#include "susdata/treatment.h"

namespace susdata {

// What a magnetic state label says about the specimen's treatment.
struct Treatment {
    std::string temperature;  // K, as text; empty when not heated
    std::string acField;      // T, as text; empty when not demagnetized by AF
    std::string methodCodes;
    std::string description;  // the label as typed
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
// experiment. What is kept is what keeps the names unique and the
// specimens' rows: the names packed, no record.
class MagicTables {
public:
    explicit MagicTables(Grouping grouping = {});
    // Room for about `records` records of files whose stems are at most
    // `stem` bytes long, made at once.
    void reserve(std::size_t records, std::size_t stem);
    // Appends the measurements row of a record, with its line end, to
    // `out`; false for a record without a specimen name (told on `err` and
    // counted) and for a .SUS record without a value (told by tell()).
    bool measurement(const std::string& file, Kind kind, const Row& row, std::ostream& err, std::string& out);
    // The state labels that named no treatment, the .SUS records without a
    // value, the specimens a groups file does not name.
    void tell(std::ostream& err);
    // The specimens table: one row per specimen, its sample, its volume
    // (m³) and mass (kg) where a file gives them, its experiments and
    // method codes.
    void writeSpecimens(Sink& out) const;
    // The samples, sites and locations tables: each sample with its site
    // and specimens, each site with its location and samples, the
    // location with its sites. What the files cannot know (lithology,
    // place, age) is left for the researcher to fill in.
    void writeSamples(Sink& out) const;
    void writeSites(Sink& out, const std::string& location) const;
    void writeLocations(Sink& out, const std::string& location) const;
    std::int64_t skipped() const { return skipped_; }

private:
    struct Specimen;
    // An experiment's name is its base (file stem and specimen) with -LP-X
    // and, for the n-th experiment of one base, -n.
    struct Experiment {
        std::uint32_t base, n, series, next;
    };
    void startFile(const std::string& file);
    std::uint32_t measurementName(std::string_view base);
    Experiment experimentOf(std::uint32_t specimen, bool mass);
    void appendExperiment(std::string& out, const Experiment& e) const;
    void given(std::uint32_t specimen, bool volume, float value, const std::string& file, const Row& row,
               std::ostream& err);

    Grouping grouping_;
    long sequence_ = 0;
    std::int64_t skipped_ = 0;
    std::string file_;                      // the file being read
    std::uint32_t fileIndex_ = 0;
    std::string stem_;                      // its stem as names have it
    // Measurement names and experiments' bases, each with the count of its
    // uses as either: one table, as a .SUS record's two are one name.
    NameTable names_;
    NameTable specimens_;                   // each with its Specimen
    std::vector<Experiment> more_;          // the experiments of a specimen after its first
    UnreadLabels unread_;
    struct NoValue {
        std::string file;
        std::vector<std::int64_t> records;  // the first few
        std::int64_t count = 0;
    };
    std::vector<NoValue> noValue_;
    std::string name_, scratch_;
};

}  // namespace susdata
