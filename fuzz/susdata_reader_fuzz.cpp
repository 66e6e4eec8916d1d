// susdata's reading of data files on any bytes, as each of the three kinds:
// nothing crashes, every row it gives has the texts and numbers a record
// can hold, and every number leaves as a text that reads back to itself,
// those computed from the rows (spreads, ratios) too or not at all. The
// formatter also takes the first bytes as a float and a double of any bits.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "susdata/csv.h"
#include "susdata/numbers.h"
#include "susdata/records.h"
#include "susdata/summary.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void checkNumber(float v) {
    check(std::isfinite(v));
    const std::string text = susdata::decimalText(v);
    check(std::strtof(text.c_str(), nullptr) == v);
}

// Whatever the bits, a text; a finite value's reads back to it.
void checkAnyBits(const std::uint8_t* data, std::size_t size) {
    double d = 0;
    float f = 0;
    std::memcpy(&d, data, std::min(size, sizeof d));
    std::memcpy(&f, data, std::min(size, sizeof f));
    const std::string dt = susdata::decimalText(d);
    check(std::isfinite(d) ? std::strtod(dt.c_str(), nullptr) == d : dt == "inf" || dt == "-inf" || dt == "nan");
    const std::string ft = susdata::decimalText(f);
    check(std::isfinite(f) ? std::strtof(ft.c_str(), nullptr) == f : ft == "inf" || ft == "-inf" || ft == "nan");
    for (int shift : {-3, -6, -9}) check(!susdata::decimalText(f, shift).empty());
    check(susdata::labelText(d) == (susdata::finiteFloat(d) ? susdata::decimalText(static_cast<float>(d)) : dt));
}

// The cells the outputs write: numbers that read back, no infinity.
void checkCells(const std::vector<susdata::Cell>& cells) {
    for (const susdata::Cell& c : cells)
        if (c.type == susdata::Cell::Type::number) checkNumber(std::strtof(c.text.c_str(), nullptr));
}

const std::string& scratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/tevrak-susfuzz.XXXXXX";
        int fd = ::mkstemp(name);
        ::close(fd);
        std::atexit([] { ::unlink(scratchFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (auto v = susdata::readNumberField(std::string_view(bytes).substr(0, 16))) checkNumber(*v);
    checkAnyBits(data, size);

    std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    for (susdata::Kind kind : {susdata::Kind::sus, susdata::Kind::su1, susdata::Kind::su3}) {
        std::ostringstream warnings;
        susdata::Overflows overflows(warnings);
        std::vector<susdata::Cell> cells;
        susdata::DataFile file(scratchFile(), kind, warnings);
        susdata::Row row;
        std::int64_t rows = 0;
        while (file.next(row)) {
            susdata::cellsOf(scratchFile(), kind, row, file.nominalVolume(), cells, overflows);
            checkCells(cells);
            ++rows;
            check(row.record >= 2);
            check(row.specimen.find('\n') == std::string::npos && row.state.find('\n') == std::string::npos);
            for (const auto* x : {&row.mass, &row.volume, &row.total, &row.bulk, &row.massSusceptibility})
                if (*x) checkNumber(**x);
            if (kind != susdata::Kind::sus) {
                checkNumber(row.volumeOrMass);
                for (float s : row.susc) checkNumber(s);
            }
        }
        check(rows + file.skipped() <= static_cast<std::int64_t>(bytes.size()) / susdata::recordLengthOf(kind) + 1);
        if (kind != susdata::Kind::sus && rows > 0) {
            std::int64_t skipped = 0;
            const susdata::Summary summary({{scratchFile(), kind}}, warnings, skipped, overflows);
            for (std::size_t i = 0; i < summary.rows(); ++i) {
                summary.row(i, cells);
                checkCells(cells);
            }
        }
    }
    return 0;
}
