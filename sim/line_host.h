#pragma once
// What bridgesim's line stands on, by host: its standard input and output
// (--stdio), and the host's own line for a program to open (a
// pseudo-terminal; Windows has none).
#include <cstddef>
#include <string_view>

#include "sim/options.h"

namespace tevrak::sim {

// Waits for bytes on standard input and puts at most `size` of them into
// `buffer`; 0 at its end or when it fails.
std::size_t readStandardInput(char* buffer, std::size_t size);
// Writes all of `bytes` to standard output; false once it is gone.
bool writeStandardOutput(std::string_view bytes);

// Serves the bridge of the options on the host's own line until it is
// ended, and gives the program's exit status; OptionError where the host
// has no such line.
int serveOnHostLine(const SimOptions& options);

}  // namespace tevrak::sim
