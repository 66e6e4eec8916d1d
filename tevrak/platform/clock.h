#pragma once
// Time of day for waits and limits: seconds with fractions on a monotonic
// clock, so that no wait breaks at midnight or when the wall clock is set.
#include <algorithm>
#include <atomic>
#include <optional>

namespace tevrak {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    // Blocks until now() has passed `time`; never spins.
    virtual void sleepUntil(double time) = 0;
    // A wait of `seconds` on this clock for a device outside the program (a
    // serial line) watches it for at most this many real seconds; a device
    // silent that long is taken as silent to the end of the wait.
    virtual double realWatchSeconds(double seconds) { return seconds; }
};

class MonotonicClock : public Clock {
public:
    double now() override;
    void sleepUntil(double time) override;
};

// The monotonic clock read coarsely (to a few milliseconds), for what reads
// the time often and needs no more.
class CoarseClock : public Clock {
public:
    double now() override;
    void sleepUntil(double time) override { MonotonicClock().sleepUntil(time); }
};

// The end of a timed wait, on the clock the wait is measured on. Every
// limit of the link, the serial port and the printer is one: a wait asks
// what remains and blocks that long in one call, never spins.
class Deadline {
public:
    // `seconds` from now; a negative value sets no limit.
    Deadline(Clock& clock, double seconds) : Deadline(clock, clock.now(), seconds) {}
    // `seconds` from `start` on the clock.
    Deadline(Clock& clock, double start, double seconds)
        : clock_(&clock), limited_(seconds >= 0), at_(start + (seconds >= 0 ? seconds : 0)) {}

    bool limited() const { return limited_; }
    // More than the time has gone by (the waits' "more than N seconds").
    bool passed() const { return limited_ && clock_->now() > at_; }
    // The moment itself has come.
    bool reached() const { return limited_ && clock_->now() >= at_; }
    // Seconds until the moment (0 or less once it has come); -1 without a limit.
    double remaining() const { return limited_ ? at_ - clock_->now() : -1; }
    // A wait of this long ends with passed() true.
    double remainingPastIt() const { return limited_ ? std::max(0.0, at_ - clock_->now()) + 0.001 : -1; }
    double at() const { return at_; }
    Clock& clock() const { return *clock_; }

private:
    Clock* clock_;
    bool limited_;
    double at_;
};

// A clock for tests: time passes only when something waits. A wait on a
// real device moves it on by the time the device was silent. Another
// thread of the test may read it.
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0) : t_(start) {}
    double now() override { return t_.load(); }
    void sleepUntil(double time) override {
        if (time > t_.load()) t_.store(time);
    }
    void advance(double seconds) { t_.store(t_.load() + seconds); }

    // A real device silent for `realSeconds` counts as silent for the whole
    // of a longer wait, so that a test need not wait out a long limit.
    void watchDevicesAtMost(double realSeconds) { watchLimit_ = realSeconds; }
    double realWatchSeconds(double seconds) override {
        return watchLimit_ ? std::min(seconds, *watchLimit_) : seconds;
    }

private:
    std::atomic<double> t_;
    std::optional<double> watchLimit_;
};

}  // namespace tevrak
