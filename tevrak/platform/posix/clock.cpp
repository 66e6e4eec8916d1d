/*
 * Gives the kernel's monotonic time as seconds in a double, and sleeps until a moment on that same
 * scale.
 */
#include "tevrak/platform/clock.h"

#include <cerrno>
#include <ctime>

namespace tevrak {

double MonotonicClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double CoarseClock::now() {
    timespec ts{};
    // Cheaper to read, but it advances only with the kernel's tick.
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void MonotonicClock::sleepUntil(double time) {
    if (time <= now()) return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(time);
    // 12.25 becomes 12 s and 250000000 ns.
    ts.tv_nsec = static_cast<long>((time - static_cast<double>(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    // The deadline is absolute, so sleeping again after a signal adds no delay; any other error
    // ends the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

}  // namespace tevrak
