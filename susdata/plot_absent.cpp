// A build without cairo (Debian has none for Windows) draws no pictures.
// The charts and the text chart are there; a picture is refused.
#include "susdata/plot.h"
#include "tevrak/platform/errors.h"

namespace susdata {
namespace {
[[noreturn]] void noPictures() {
    throw tevrak::Failure("plot: this build for Windows draws no pictures (they need cairo); without -o the chart is "
                          "drawn as text, and csv or magic give the numbers");
}
}  // namespace

void drawChartFile(const Chart&, const std::string&, Format, const Page&) { noPictures(); }
void drawBlockFile(const BlockChart&, const std::string&, Format, const Page&) { noPictures(); }

}  // namespace susdata
