// The toolkit's waits on a manual clock: long waits end when the test moves the time on, with no
// real waiting; "quickly" means well under the seconds the clock is moved.
#include "runtime/clock.h"

#include <gtest/gtest.h>

using namespace vt;
using namespace std::chrono_literals;
using async::CancelToken;

namespace {

// No clock is passed in: the sleep uses whichever one is installed at the time. True means that
// the time passed, false that the token ended it.
awaitable<bool> sleep_then(async::Duration d, CancelToken t) {
    co_return co_await async::sleep_for(d, t);
}

} // namespace

TEST(ManualClock, SixtySecondSleepEndsOnlyWhenTheTimeIsMovedOn) {
    async::ManualClock clock;
    // Declared after the clock and so destroyed before it, which takes the manual clock out of use
    // while it still exists.
    async::ScopedClock use(clock);
    auto start = std::chrono::steady_clock::now();
    auto began = async::now();

    auto sleeper = async::spawn([](CancelToken t) { return sleep_then(60s, t); });
    // The sleep must be registered before the time moves. One that began after the first advance
    // would end 59 seconds later than the test expects.
    ASSERT_TRUE(clock.await_sleepers(1));
    clock.advance(59s);
    EXPECT_FALSE(sleeper.done());
    EXPECT_EQ(clock.sleepers(), 1u);
    // 59 + 1 makes exactly 60, so reaching the end time is enough.
    clock.advance(1s);
    EXPECT_EQ(async::block_on(sleeper.join()), std::optional<bool>(true));
    EXPECT_EQ(async::now() - began, 60s);
    EXPECT_EQ(clock.sleepers(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ManualClock, CancelledOrEmptySleepsEndWithoutTheTimeMoving) {
    async::ManualClock clock;
    async::ScopedClock use(clock);

    auto sleeper = async::spawn([](CancelToken t) { return sleep_then(1h, t); });
    ASSERT_TRUE(clock.await_sleepers(1));
    CancelToken gone;
    auto cancelled = async::spawn([gone](CancelToken) { return sleep_then(1h, gone); });
    ASSERT_TRUE(clock.await_sleepers(2));
    gone.cancel();
    EXPECT_EQ(async::block_on(cancelled.join()), std::optional<bool>(false));
    EXPECT_EQ(clock.sleepers(), 1u) << "the cancelled sleep must leave the clock";

    // An empty sleep counts as elapsed, while an already cancelled one doesn't. Neither needs an
    // advance.
    EXPECT_TRUE(async::block_on(sleep_then(0s, {})));
    EXPECT_FALSE(async::block_on(sleep_then(1s, gone)));

    sleeper.abort();
    EXPECT_FALSE(async::block_on(sleeper.join()));
    // Waits for the count because the join can end before the aborted sleep has left the clock.
    EXPECT_TRUE(clock.await_sleepers(0));
}

TEST(ManualClock, TheRealClockIsBackOnceTheScopeEnds) {
    {
        async::ManualClock clock;
        async::ScopedClock use(clock);
        // Compares addresses, to tell which clock object is installed.
        EXPECT_EQ(&async::clock(), &clock);
    }
    EXPECT_EQ(&async::clock(), &async::steady_clock());
    EXPECT_TRUE(async::block_on(sleep_then(1ms, {})));
}
