#pragma once
// The bridge's end of a line that is its standard input and output: the
// pipes of a Windows program whose port is set to SIM. The program's
// speed is the one it was started for; the line ends with its input.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "sim/bridge_model.h"

namespace tevrak::sim {

class StdioLine : public BridgeLine {
public:
    // secondsPerByte: the time of one character on the line (0: no pacing).
    StdioLine(int programBaud, double secondsPerByte, bool verbose);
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
    void readInput();

    int baud_;
    double secondsPerByte_;
    bool verbose_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<char> incoming_;
    bool ended_ = false;
    std::thread reader_;
};

}  // namespace tevrak::sim
