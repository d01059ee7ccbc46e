/*
 * Checks elapsed time and the count of live timers kept in g_TimerSystemInit. Timers are placed in
 * a scope and released by it in turn, so the count is read before, inside and after nested blocks.
 * The count is global to the process; a timer left over from elsewhere would fail the first
 * assertion of these tests.
 */
#include <gtest/gtest.h>

#include "core/os/os.h"
#include "core/timer/timer_impl.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/timer/timer.h"

namespace tavik {
namespace {

TEST(Timer, StartsAtZeroAndNeverGoesBack) {
    LocalScope<1024> scope("timers");
    // A busy machine may preempt one reading; one of a few fresh timers suffices.
    double first = 1.0;
    for (int i = 0; i < 5 && first >= 0.001; ++i) {
        Timer* t = Timer::New(scope);
        first = t->Seconds();
        EXPECT_GE(first, 0.0);
    }
    EXPECT_LT(first, 0.001);

    Timer* t = Timer::New(scope);
    double last = t->Seconds();
    for (int i = 0; i < 10000; ++i) {
        const double now = t->Seconds();
        ASSERT_GE(now, last);
        last = now;
    }
    os::SleepMs(20);
    // Allows 1 ms less than the sleep for rounding between the two clocks.
    EXPECT_GE(t->Seconds() - last, 0.019);
    EXPECT_LT(t->Seconds(), 10.0);
}

TEST(Timer, ScopesReleaseTheLiveCount) {
    ASSERT_EQ(g_TimerSystemInit, 0);
    {
        LocalScope<1024> scope("timers");
        auto* a = static_cast<TimerImpl*>(Timer::New(scope));
        {
            // The inner scope releases only its own timer; the outer one must keep working after
            // it.
            Scope inner(scope, "inner");
            auto* b = static_cast<TimerImpl*>(Timer::New(inner));
            EXPECT_EQ(g_TimerSystemInit, 2);
            EXPECT_NE(a, b);
            EXPECT_GE(b->start, a->start);
            // The start ticks can be compared only because both timers use the same frequency.
            EXPECT_EQ(a->frequency, b->frequency);
            EXPECT_DOUBLE_EQ(a->secondsPerTick, 1.0 / static_cast<double>(a->frequency));
        }
        EXPECT_EQ(g_TimerSystemInit, 1);
        EXPECT_GE(a->Seconds(), 0.0);
    }
    EXPECT_EQ(g_TimerSystemInit, 0);
}

TEST(Timer, MisuseIsReported) {
    ASSERT_EQ(g_TimerSystemInit, 0);
    test::ExpectAssertions expect;
    Timer::Instance_Destruct(nullptr);
    EXPECT_TRUE(expect.Saw("p"));
    {
        TimerImpl onStack;
        EXPECT_EQ(g_TimerSystemInit, 1);
        // Releasing through this function does not run the destructor, so "false" is reported only
        // when the block ends.
        Timer::Instance_Destruct(&onStack);
        EXPECT_FALSE(expect.Saw("false"));
    }
    EXPECT_TRUE(expect.Saw("false"));  // a timer's destructor is never the way out
    EXPECT_EQ(g_TimerSystemInit, 0);
    // Raw storage, so no constructor has raised the count. The extra release must be reported and
    // the count must stay at 0 instead of going negative.
    alignas(TimerImpl) unsigned char released[sizeof(TimerImpl)];
    Timer::Instance_Destruct(released);  // one release too many
    EXPECT_TRUE(expect.Saw("g_TimerSystemInit"));
    EXPECT_EQ(g_TimerSystemInit, 0);
}

}  // namespace
}  // namespace tavik
