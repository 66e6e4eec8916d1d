// The Windows build has no plots: cairo is not among Debian's packages for
// Windows. The subcommand says so.
#include "susdata/plot.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {
[[noreturn]] void noPlots() {
    throw tevrak::Failure("plot: this build for Windows has no plots (they need cairo); use csv or magic");
}
}  // namespace

Chart chartOf(const std::vector<Input>&, const PlotOptions&, std::ostream&, std::int64_t&, Overflows*) { noPlots(); }
std::size_t barsThatFit(int) { noPlots(); }
std::optional<Format> formatOfName(const std::string&) { noPlots(); }
void drawChartFile(const Chart&, const std::string&, Format, int, int) { noPlots(); }
void drawBlockFile(const BlockChart&, const std::string&, Format, int, int) { noPlots(); }
std::string textChart(const Chart&, int) { noPlots(); }

}  // namespace susdata
