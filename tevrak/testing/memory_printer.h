#pragma once
// Test-only: a printer that keeps its lines.
#include <string>
#include <string_view>
#include <vector>

#include "tevrak/platform/printer.h"

namespace tevrak {

class MemoryPrinter : public Printer {
public:
    void printLine(std::string_view line) override { lines.emplace_back(line); }
    // Everything printed, each line ended by CR LF, as it reaches paper.
    std::string bytes() const;
    std::vector<std::string> lines;
};

}  // namespace tevrak
