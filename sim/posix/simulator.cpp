/*
 * Builds a bridge's model and its line from the options, serves the line in the caller's thread or
 * in one of its own, and ends both in order.
 */
#include "sim/posix/simulator.h"

namespace tevrak::sim {

BridgeSimulator::BridgeSimulator(const SimOptions& options) : model_(makeModel(options)) {
    LineFormat f = model_->format();
    int baud = options.baud.value_or(f.baud);
    double secondsPerByte = options.pace ? double(f.bitsPerCharacter) / double(baud) : 0.0;
    line_ = std::make_unique<PtyLine>(options.linkPath, secondsPerByte, options.verbose);
    if (options.autoModel) line_->followProgram(options.pace && !options.baud);
    device_ = line_->devicePath();
}

BridgeSimulator::~BridgeSimulator() { unplug(); }

void BridgeSimulator::run() { model_->serve(*line_); }

void BridgeSimulator::start() {
    thread_ = std::thread([this] { model_->serve(*line_); });
}

void BridgeSimulator::stop() {
    if (line_) line_->stop();
}

void BridgeSimulator::unplug() {
    stop();
    if (thread_.joinable()) thread_.join();
    // Only after the join, since the serving thread uses the line until then. A later stop(), as
    // from the destructor, finds it null and does nothing.
    line_.reset();
}

}  // namespace tevrak::sim
