#pragma once
// The measurement journal of brolix and tivan (docs/journal.md) read back:
// its lines checked, listed as CSV, their blocks re-fitted and drawn.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "susdata/csv.h"
#include "susdata/output.h"
#include "susdata/plot.h"
#include "tevrak/journal/journal_schema.h"
#include "tevrak/link/block_fit.h"
#include "tevrak/models/bridge_models.h"

namespace susdata {

// The bridges' families, by what their `raw` holds.
using Family = tevrak::BridgeFamily;

// A line of a journal that has the shape docs/journal.md gives it.
struct JournalLine {
    const std::string* journal = nullptr;  // the file's name
    long number = 0;                       // from 1
    const tevrak::journal::JournalLine* line = nullptr;  // as the journal's schema reads it
    Family family = Family::qmb5;
};

// Every journal line of the files, in order. A line that is not whole, not
// JSON or not of the format is skipped with a warning on `err` and counted
// in the returned number. Failure when a file cannot be read.
std::int64_t forEachJournalLine(const std::vector<std::string>& journals, std::ostream& err,
                                const std::function<void(const JournalLine&)>& use);
// The same for one journal read from `in`.
std::int64_t forEachJournalLine(std::istream& in, const std::string& journal, std::ostream& err,
                                const std::function<void(const JournalLine&)>& use);

// The CSV of `susdata journal`: the columns, and the cells of a line.
const std::vector<std::string>& journalColumns();
void journalCells(const JournalLine& line, std::vector<Cell>& cells);

// `susdata refit`: each line of a QMB-5 family block fitted again from its
// words; each reading that differs is told on `out`, one line each.
class Refit {
public:
    // Lines of other kinds and lines without a block are passed over.
    void line(const JournalLine& line, Sink& out);
    std::int64_t blocks() const { return blocks_; }
    std::int64_t differing() const { return differing_; }

private:
    tevrak::BlockFits fits_;  // its matrices are built once
    std::int64_t blocks_ = 0;
    std::int64_t differing_ = 0;
};

// Whether a line holds a QMB-5 family block (words, at least a range word).
bool hasBlock(const JournalLine& line);
// The block of such a line as a chart.
BlockChart blockChartOf(const JournalLine& line);

// The n-th QMB-5 family block of the journals (from 1), as a chart;
// Failure when there are fewer. `skipped` receives the damaged lines.
BlockChart blockChartOf(const std::vector<std::string>& journals, std::int64_t n, std::ostream& err,
                        std::int64_t& skipped);

}  // namespace susdata
