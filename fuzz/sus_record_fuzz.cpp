// The .SUS record readers on any 66 bytes, and the calculation's view of
// the fields: nothing crashes, and every record written back is 66 bytes
// ending in CR LF.
#include <cstdint>
#include <string>
#include <string_view>

#include "brolix/sus_file.h"
#include "tevrak/console/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto rec = brolix::SusSpecimenRecord::fromBytes(bytes);
    std::string back = rec.toBytes();
    if (back.size() != 66 || back.substr(64) != "\r\n") __builtin_trap();
    for (const std::string* f : {&rec.mass, &rec.volume, &rec.total, &rec.bulk, &rec.massSusceptibility}) {
        (void)brolix::isNotGiven(*f);
        (void)tevrak::fieldNumber(*f);
    }
    auto head = brolix::SusHeaderRecord::fromBytes(bytes);
    if (head.toBytes().size() != 66) __builtin_trap();
    (void)head.nominalVolume();
    return 0;
}
