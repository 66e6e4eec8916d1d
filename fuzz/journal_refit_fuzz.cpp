// susdata's reading of a measurement journal on any bytes: every line that
// passes is listed, re-fitted and drawn as a chart without an exception or
// a crash, its number cells read back to themselves, and each line that
// does not pass is told once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "susdata/journal.h"
#include "susdata/output.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream warnings;
    susdata::StringSink out;
    susdata::Refit refit;
    std::vector<susdata::Cell> cells;
    std::int64_t lines = 0;
    const std::int64_t skipped = susdata::forEachJournalLine(in, "J", warnings, [&](const susdata::JournalLine& l) {
        ++lines;
        susdata::journalCells(l, cells);
        check(cells.size() == susdata::journalColumns().size());
        for (const susdata::Cell& c : cells)
            if (c.type == susdata::Cell::Type::number && c.text.find_first_not_of("-0123456789") != std::string::npos)
                check(std::strtof(c.text.c_str(), nullptr) == c.number);
        refit.line(l, out);
        if (susdata::hasBlock(l)) {
            const susdata::BlockChart chart = susdata::blockChartOf(l);
            check(chart.samples.size() <= 400 && (chart.fitted.empty() || chart.fitted.size() == 400));
        }
    });
    check(refit.differing() <= refit.blocks() && refit.blocks() <= lines);
    std::int64_t told = 0;
    for (char c : warnings.str()) told += c == '\n';
    check(told == skipped);
    return 0;
}
