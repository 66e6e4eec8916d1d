// Standard input and output; Windows has no pseudo-terminals.
#include "sim/line_host.h"

#include <windows.h>

namespace tevrak::sim {

std::size_t readStandardInput(char* buffer, std::size_t size) {
    DWORD n = 0;
    // A failed read gives 0, the same as the end of the input.
    return ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &n, nullptr) ? n : 0;
}

bool writeStandardOutput(std::string_view bytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // WriteFile may take fewer bytes than it was given, so the loop goes on with the rest. A write
    // that takes 0 bytes counts as failure, or the loop would not end.
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

// Throws whatever the options are.
int serveOnHostLine(const SimOptions&) {
    throw OptionError("this build has no pseudo-terminals: give --stdio BAUD");
}

}  // namespace tevrak::sim
