#include "tevrak/platform/clock.h"

#include <gtest/gtest.h>

#include "tevrak/testing/fake_clock.h"

namespace tevrak {
namespace {

// "More than N seconds" (passed) and "N seconds" (reached) differ at the
// moment itself; a wait of remainingPastIt() ends past it.
TEST(Deadline, PassedReachedAndWhatRemains) {
    FakeClock clock(100);
    const Deadline d(clock, 2.5);
    EXPECT_DOUBLE_EQ(d.remaining(), 2.5);
    clock.advance(2.5);
    EXPECT_TRUE(d.reached());
    EXPECT_FALSE(d.passed());
    clock.sleepUntil(clock.now() + d.remainingPastIt());
    EXPECT_TRUE(d.passed());

    const Deadline fromStart(clock, 100, 1);  // counted from an earlier moment
    EXPECT_TRUE(fromStart.passed());
    EXPECT_LT(fromStart.remaining(), 0);

    const Deadline never(clock, -1);
    clock.advance(1e9);
    EXPECT_FALSE(never.limited());
    EXPECT_FALSE(never.passed());
    EXPECT_FALSE(never.reached());
    EXPECT_EQ(never.remaining(), -1);
}

}  // namespace
}  // namespace tevrak
