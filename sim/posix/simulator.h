#pragma once
// A bridge on a pseudo-terminal: the model of the options serving a PtyLine,
// in the calling thread (run) or in a thread of its own (start).
#include <memory>
#include <string>
#include <thread>

#include "sim/bridge_model.h"
#include "sim/options.h"
#include "sim/posix/pty_line.h"

namespace tevrak::sim {

class BridgeSimulator {
public:
    // std::runtime_error when the pseudo-terminal or the link cannot be made.
    explicit BridgeSimulator(const SimOptions& options);
    ~BridgeSimulator();  // stops and joins

    const std::string& devicePath() const { return device_; }
    BridgeModel& model() { return *model_; }

    void run();    // serves until stop()
    void start();  // serves in a thread
    void stop();   // async-signal-safe when run() is used
    // The cable pulled out: serving ends and the bridge's end of the line
    // closes, so that the program's end hangs up. Not from a signal handler.
    void unplug();

private:
    std::unique_ptr<BridgeModel> model_;
    std::unique_ptr<PtyLine> line_;
    std::string device_;
    std::thread thread_;
};

}  // namespace tevrak::sim
