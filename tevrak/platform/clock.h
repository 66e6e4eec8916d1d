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
