#pragma once
// Time of day for waits and limits: seconds with fractions on a monotonic
// clock, so that no wait breaks at midnight or when the wall clock is set.
namespace tevrak {

class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    // Blocks until now() has passed `time`; never spins.
    virtual void sleepUntil(double time) = 0;
};

class MonotonicClock : public Clock {
public:
    double now() override;
    void sleepUntil(double time) override;
};

// A clock for tests: time passes only when something waits.
class FakeClock : public Clock {
public:
    explicit FakeClock(double start = 1000.0) : t_(start) {}
    double now() override { return t_; }
    void sleepUntil(double time) override {
        if (time > t_) t_ = time;
    }
    void advance(double seconds) { t_ += seconds; }

private:
    double t_;
};

}  // namespace tevrak
