// susdata's reading of a measurement journal on any bytes: every line that
// passes is listed, re-fitted and drawn as a chart without an exception or
// a crash, its number cells read back to themselves, its CSV line is UTF-8
// without a control byte but its CR LF, and each line that does not pass
// is told once. Lines nested deep or longer than the reader takes need
// inputs of more than a megabyte (scripts/fuzz.sh gives this target room).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "susdata/csv.h"
#include "susdata/journal.h"
#include "susdata/output.h"
#include "susdata/text.h"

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
    std::string csv;
    std::int64_t lines = 0;
    const std::int64_t skipped = susdata::forEachJournalLine(in, "J", warnings, [&](const susdata::JournalLine& l) {
        ++lines;
        susdata::journalCells(l, cells);
        check(cells.size() == susdata::journalColumns().size());
        for (const susdata::Cell& c : cells)
            if (c.type == susdata::Cell::Type::number && c.text.find_first_not_of("-0123456789") != std::string::npos)
                check(std::strtof(c.text.c_str(), nullptr) == c.number);
        csv.clear();
        susdata::appendCsvLine(cells, csv);
        check(susdata::isUtf8(csv) && csv.ends_with("\r\n"));
        for (std::size_t i = 0; i + 2 < csv.size(); ++i)
            check(static_cast<unsigned char>(csv[i]) >= 0x20 && csv[i] != 0x7F);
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
