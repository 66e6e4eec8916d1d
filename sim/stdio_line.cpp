/*
 * Runs a bridge model over a pair of byte pipes: input_ gathers what the program sends, write_
 * takes the replies a byte at a time, and the end state of input_ is the one signal that stops the
 * model, whichever pipe failed.
 */
#include "sim/stdio_line.h"

#include <cstdio>

namespace tevrak::sim {

StdioLine::StdioLine(int programBaud, double secondsPerByte, bool verbose, PipeReader::Read read, Write write)
    : baud_(programBaud),
      secondsPerByte_(secondsPerByte),
      verbose_(verbose),
      write_(std::move(write)),
      input_(std::move(read)) {}

// The reading ends with the input, which the program closes first.
StdioLine::~StdioLine() { input_.letGo(); }

std::optional<char> StdioLine::receive(double timeoutSeconds) {
    if (!input_.waitFor(1, timeoutSeconds)) return std::nullopt;
    return input_.take(1).front();
}

bool StdioLine::send(std::string_view bytes) {
    for (char c : bytes) {
        if (secondsPerByte_ > 0 && !pause(secondsPerByte_)) return false;
        if (!write_(std::string_view(&c, 1))) {
            // Marks the line as ended although the input may still be open, so that stopping() and
            // pause() also tell the model to finish.
            input_.end();
            return false;
        }
    }
    return !stopping();
}

bool StdioLine::pause(double seconds) { return !input_.waitForEnd(seconds); }

bool StdioLine::stopping() const { return input_.ended(); }

void StdioLine::log(const std::string& text) {
    if (verbose_) std::fprintf(stderr, "bridgesim: %s\n", text.c_str());
}

void serveOnStandardIo(const SimOptions& options) {
    std::unique_ptr<BridgeModel> model = makeModel(options);
    const LineFormat f = model->format();
    // options.baud changes the pacing alone; the line still reports stdioBaud as the program's
    // speed.
    const int baud = options.baud.value_or(*options.stdioBaud);
    StdioLine line(*options.stdioBaud, options.pace ? double(f.bitsPerCharacter) / double(baud) : 0.0,
                   options.verbose);
    model->serve(line);
}

}  // namespace tevrak::sim
