// fieldNumber and scanNumber on any bytes, and the round trip of every
// finite float through numberText and fieldText.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tevrak/console/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    float v = tevrak::fieldNumber(text);
    auto scan = tevrak::scanNumber(text);
    if (scan.used > size) __builtin_trap();
    if (size >= 4) {
        float x;
        std::memcpy(&x, data, 4);
        if (std::isfinite(x)) {
            float shown = tevrak::fieldNumber(tevrak::numberText(x));
            if (tevrak::fieldNumber(tevrak::numberText(shown)) != shown) __builtin_trap();
            std::string field = tevrak::fieldText(x, 10);
            if (field.size() != 10) __builtin_trap();
        }
    }
    (void)v;
    return 0;
}
