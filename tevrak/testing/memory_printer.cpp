/*
 * Builds the printed byte stream afresh from the kept lines.
 */
#include "tevrak/testing/memory_printer.h"

namespace tevrak {

std::string MemoryPrinter::bytes() const {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

}  // namespace tevrak
