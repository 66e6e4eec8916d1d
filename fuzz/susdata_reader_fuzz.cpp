// susdata's reading of data files on any bytes, as each of the three kinds:
// nothing crashes, every row it gives has the texts and numbers a record
// can hold, and every number leaves as a text that reads back to itself.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "susdata/numbers.h"
#include "susdata/records.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void checkNumber(float v) {
    check(std::isfinite(v));
    const std::string text = susdata::decimalText(v);
    check(std::strtof(text.c_str(), nullptr) == v);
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

    std::FILE* f = std::fopen(scratchFile().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    for (susdata::Kind kind : {susdata::Kind::sus, susdata::Kind::su1, susdata::Kind::su3}) {
        std::ostringstream warnings;
        susdata::DataFile file(scratchFile(), kind, warnings);
        susdata::Row row;
        std::int64_t rows = 0;
        while (file.next(row)) {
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
    }
    return 0;
}
