// The monotonic clock on Windows: the performance counter, and a waitable
// timer for the sleeps (high resolution where the system has it, so that a
// pause is not rounded up to the scheduler's 15.6 ms tick).
#include <windows.h>

#include "tevrak/platform/clock.h"

namespace tevrak {

namespace {

double counterSeconds() {
    static const double perSecond = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c{};
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / perSecond;
}

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

HANDLE sleepTimer() {
    thread_local HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
        if (!t) t = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        return t;
    }();
    return timer;
}

}  // namespace

double MonotonicClock::now() { return counterSeconds(); }

// The counter is cheap to read here: there is no coarser one to prefer.
double CoarseClock::now() { return counterSeconds(); }

void MonotonicClock::sleepUntil(double time) {
    for (double left = time - now(); left > 0; left = time - now()) {
        HANDLE timer = sleepTimer();
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>(left * 1e7) - 1;  // relative, in 100 ns
        if (timer && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer, INFINITE);
        } else {
            Sleep(static_cast<DWORD>(left * 1000) + 1);
        }
    }
}

}  // namespace tevrak
