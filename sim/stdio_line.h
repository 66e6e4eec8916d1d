#pragma once
// The bridge's end of a line that is its standard input and output: the
// pipes of the program that started it (brolix.exe and tivan.exe do for a
// port set to SIM). The program's speed is the one it was started for; the
// line ends with its input.
#include <functional>
#include <string_view>

#include "sim/bridge_model.h"
#include "sim/line_host.h"
#include "tevrak/platform/pipe_reader.h"

namespace tevrak::sim {

class StdioLine : public BridgeLine {
public:
    // Writes all of the bytes; false once the line is gone.
    using Write = std::function<bool(std::string_view bytes)>;

    // secondsPerByte: the time of one character on the line (0: no pacing).
    // read and write: the line's two ways, standard input and output
    // unless a test gives others.
    StdioLine(int programBaud, double secondsPerByte, bool verbose, PipeReader::Read read = readStandardInput,
              Write write = writeStandardOutput);
    ~StdioLine() override;
    StdioLine(const StdioLine&) = delete;
    StdioLine& operator=(const StdioLine&) = delete;

    std::optional<char> receive(double timeoutSeconds) override;
    bool send(std::string_view bytes) override;
    bool pause(double seconds) override;
    bool stopping() const override;
    void log(const std::string& text) override;
    int programBaud() override { return baud_; }
    // One opening of the port: the program starts a bridge for each.
    int portOpenings() override { return 1; }

private:
    int baud_;
    double secondsPerByte_;
    bool verbose_;
    Write write_;
    PipeReader input_;
};

// Serves the bridge of the options on standard input and output (--stdio)
// until the input ends or the output is gone.
void serveOnStandardIo(const SimOptions& options);

}  // namespace tevrak::sim
