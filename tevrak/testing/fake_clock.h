#pragma once
// Test-only: the program's clock, moved on by the test.
#include <atomic>

#include "tevrak/platform/clock.h"

namespace tevrak {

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

private:
    std::atomic<double> t_;
};

}  // namespace tevrak
