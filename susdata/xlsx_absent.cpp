// A build without libxlsxwriter (Debian has none for Windows) writes no
// workbooks. The subcommand says so.
#include "susdata/xlsx.h"
#include "tevrak/platform/errors.h"

namespace susdata {

std::string sheetName(const std::string& file, std::vector<std::string>&) { return file; }

std::int64_t writeXlsx(const std::vector<Input>&, const std::string&, std::ostream&, Overflows&, Sink*, Paper) {
    throw tevrak::Failure("xlsx: this build for Windows has no Excel workbooks (they need libxlsxwriter); use csv");
}

}  // namespace susdata
