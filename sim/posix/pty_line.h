#pragma once
// The bridge's end of a pseudo-terminal.
//
// The simulator keeps the master open and holds a descriptor of the slave
// itself, so that the program closing and reopening the port (its "COM1:")
// never hangs the line up: bytes the program has not read stay queued for
// it, and the master never reports a hang-up that a poll loop would spin
// on. Every wait is a ppoll() on the master and on a wake-up pipe that
// stop() writes to, which is safe from a signal handler; the waits also
// read the program's opens and closes, so that the port's exclusive flag
// is cleared as soon as no program has it open.
//
// The line has a speed both ways, as a UART's: a byte the bridge sends
// reaches the program when its slot on the line has passed, and a byte the
// program writes reaches the bridge one slot after the one before it, or
// after it was written if the line was idle. Every wait takes in what the
// program writes, so its bytes are timed from when they came, also while
// the bridge is busy sending or measuring.
#include <atomic>
#include <deque>
#include <string>

#include "tevrak/platform/host_fd.h"
#include "sim/bridge_model.h"

namespace tevrak::sim {

class PtyLine : public BridgeLine {
public:
    // Opens the pseudo-terminal; std::runtime_error when that fails.
    // linkPath: a symbolic link made to the device (empty: none); an
    // existing symbolic link there is replaced, any other file is an error.
    // secondsPerByte: the time of one character on the line (0: no pacing).
    PtyLine(const std::string& linkPath, double secondsPerByte, bool verbose);
    ~PtyLine() override;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    const std::string& devicePath() const { return device_; }

    // Reports the program's settings from now on; with `pace`, the line's
    // speed both ways becomes the one the program sets (at 10 bits a
    // character). std::runtime_error when packet mode cannot be had.
    void followProgram(bool pace);

    std::optional<char> receive(double timeoutSeconds) override;
    bool send(std::string_view bytes) override;
    bool pause(double seconds) override;
    bool stopping() const override { return stop_.load() || changed_; }
    void log(const std::string& text) override;

    // The program's opens and closes of the device are watched with
    // inotify; where that is not possible the port counts as open.
    bool portOpen() override;
    bool waitPortChange(double timeoutSeconds) override;
    std::size_t unreadBytes() override;
    void discardUnread() override;
    int portOpenings() override;

    int programBaud() override;
    void endWaitsOnSpeed(std::function<bool(int baud)> changes) override;
    bool speedChanged() const override { return changed_; }

    // Ends every wait; async-signal-safe.
    void stop();

private:
    // Blocks until `until` on the monotonic clock (negative: no limit), or
    // until the program's bytes, an open or a close come in, or, with
    // `writable`, until the master takes bytes again; false once stopping.
    bool waitUntil(double until, bool writable = false);

    // Takes what the program has written off the master, each byte with
    // the time its last bit reaches the bridge.
    void takeProgramBytes();

    // Reads the open and close events that have come; true when any did.
    bool takeOpenEvents();

    // The program has set the line: its speed is read again.
    void takeLineSettings();

    HostFd master_;
    HostFd slave_;
    HostFd wakeRead_, wakeWrite_;  // a signal's stop wakes the wait
    HostFd watch_;  // inotify on the device, none when not available
    int programOpens_ = 0;  // descriptions of the device open besides slave_
    int openings_ = 0;      // opens seen so far
    bool reportedOpen_ = false;  // what portOpen() last said
    std::atomic<bool> stop_{false};
    std::string device_;
    std::string link_;
    double secondsPerByte_;
    bool verbose_;
    double startTime_;
    struct Incoming {
        char byte;
        double arrives;
    };
    std::deque<Incoming> incoming_;
    double lastArrival_ = 0;

    bool packet_ = false;     // the master is in packet mode
    bool followPace_ = false;
    int baud_ = 0;            // the slave's speed as last read
    std::function<bool(int)> changes_;
    bool changed_ = false;    // a speed for which changes_ was true came
};

}  // namespace tevrak::sim
