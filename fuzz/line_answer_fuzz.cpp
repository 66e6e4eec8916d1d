// The line prompt's answer parser on any typed line.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tevrak/console/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks how many numbers are asked for, 1 to 4: 7 gives 7 % 4 + 1 = 4. The
    // other bytes are the typed line.
    int count = data[0] % 4 + 1;
    std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<float> values;
    // Only an accepted answer must hold exactly count values.
    if (tevrak::parseNumberAnswer(answer, count, &values) && static_cast<int>(values.size()) != count) __builtin_trap();
    std::string text;
    if (tevrak::parseTextAnswer(answer, &text) && text.find(',') != std::string::npos) __builtin_trap();
    return 0;
}
