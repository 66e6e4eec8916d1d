// bridgesim: a susceptibility bridge for trying the programs without an
// instrument, on a pseudo-terminal or on its standard input and output
// (which brolix.exe and tivan.exe start it on for a port set to SIM).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sim/line_host.h"
#include "sim/stdio_line.h"

namespace {

int usageFault(const tevrak::sim::OptionError& e) {
    std::fprintf(stderr, "bridgesim: %s\n(bridgesim --help tells the options)\n", e.what());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tevrak::sim;
    SimOptions options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const OptionError& e) {
        return usageFault(e);
    }
    if (options.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    try {
        if (!options.stdioBaud) return serveOnHostLine(options);
        serveOnStandardIo(options);
    } catch (const OptionError& e) {
        return usageFault(e);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridgesim: %s\n", e.what());
        return 1;
    }
    return 0;
}
