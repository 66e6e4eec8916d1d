// The printers that are the same on every host: lines kept in memory, and
// lines built with the old runtime's column rule.
#include "tevrak/platform/printer.h"

namespace tevrak {

std::string MemoryPrinter::bytes() const {
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

PrintLine& PrintLine::tab(int column) {
    auto col = static_cast<std::size_t>(column > 0 ? column : 1);
    if (line_.size() + 1 > col) {
        printer_.printLine(line_);
        line_.clear();
    }
    line_.append(col - 1 - line_.size(), ' ');
    return *this;
}

void PrintLine::end() {
    printer_.printLine(line_);
    line_.clear();
}

}  // namespace tevrak
