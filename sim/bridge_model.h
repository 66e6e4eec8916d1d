#pragma once
// A bridge model plays one instrument on a line. The line carries bytes
// both ways at the line's speed, and tells the model when the simulator is
// being stopped.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "sim/options.h"

namespace tevrak::sim {

class BridgeLine {
public:
    virtual ~BridgeLine() = default;
    // The next byte from the program once it has come over the line,
    // waiting at most timeoutSeconds (negative: until one comes); nullopt
    // on time-out or when stopping.
    virtual std::optional<char> receive(double timeoutSeconds) = 0;
    // Sends bytes at the line's pace, each one reaching the program at the
    // end of its slot; returns when the last has. False when stopped meanwhile.
    virtual bool send(std::string_view bytes) = 0;
    // Waits; false when stopped meanwhile.
    virtual bool pause(double seconds) = 0;
    virtual bool stopping() const = 0;
    // Verbose log, one line per event.
    virtual void log(const std::string& text) = 0;

    // Whether the program has the port open; a line that cannot tell says so.
    virtual bool portOpen() { return true; }
    // Waits until the port is no longer as portOpen() last said, at most
    // timeoutSeconds (negative: without a limit); false when stopped.
    virtual bool waitPortChange(double timeoutSeconds) { return pause(timeoutSeconds < 0 ? 3600.0 : timeoutSeconds); }
    // Bytes sent that the program has not read yet.
    virtual std::size_t unreadBytes() { return 0; }
    // Drops them, as a closed port loses what arrives.
    virtual void discardUnread() {}
    // How often the program has opened the port so far.
    virtual int portOpenings() { return 0; }

    // The speed the program last set on the line (0: not known).
    virtual int programBaud() { return 0; }
    // From now on, a speed set by the program for which `changes` is true
    // ends every wait and makes stopping() true, until the next call.
    virtual void endWaitsOnSpeed(std::function<bool(int baud)> changes) { (void)changes; }
    // Whether waits end for that reason rather than for a stop.
    virtual bool speedChanged() const { return false; }
};

// The next command the program sends: the characters up to a carriage
// return, blanks and line feeds left out; nullopt once the line is stopping.
std::optional<std::string> receiveCommand(BridgeLine& line);

// Serial format a model uses: what a byte costs on the line.
struct LineFormat {
    int baud = 4800;
    int bitsPerCharacter = 10;  // start, data, parity, stop
};

class BridgeModel {
public:
    virtual ~BridgeModel() = default;
    virtual std::string name() const = 0;
    virtual LineFormat format() const = 0;
    // Serves the line until it is stopped.
    virtual void serve(BridgeLine& line) = 0;
};

// The model that options.model names.
std::unique_ptr<BridgeModel> makeModel(const SimOptions& options);

}  // namespace tevrak::sim
