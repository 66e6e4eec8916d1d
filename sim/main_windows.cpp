// bridgesim.exe: a susceptibility bridge on standard input and output,
// which brolix.exe and tivan.exe start for a port set to SIM.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sim/stdio_line.h"

// Parses the options, builds the model they name and lets it serve the line; one try block spans
// all stages, so an OptionError from any of them ends with status 2, other standard exceptions
// with 1.
int main(int argc, char** argv) {
    using namespace tevrak::sim;
    SimOptions options;
    try {
        options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::fputs(helpText().c_str(), stdout);
            return 0;
        }
        // Comes after the help, so --help needs no --stdio.
        if (!options.stdioBaud) throw OptionError("this build has no pseudo-terminals: give --stdio BAUD");
        std::unique_ptr<BridgeModel> model = makeModel(options);
        const LineFormat f = model->format();
        // Sets only the seconds per byte (10 bits at 4800 baud: about 2.08 ms); the line is still
        // given the --stdio speed.
        const int baud = options.baud.value_or(*options.stdioBaud);
        StdioLine line(*options.stdioBaud, options.pace ? double(f.bitsPerCharacter) / double(baud) : 0.0,
                       options.verbose);
        model->serve(line);
    } catch (const OptionError& e) {
        std::fprintf(stderr, "bridgesim: %s\n(bridgesim --help tells the options)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bridgesim: %s\n", e.what());
        return 1;
    }
    return 0;
}
