// The queue of the async toolkit: order, closing when the last sender goes, the receiver gone,
// and the limits that overflow it.
#include "runtime/async_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vt::async {
namespace {

// Owns the receiver in its coroutine frame, since the parameter is taken by value. The first empty
// next() ends the loop, and whatever was collected until then is returned.
awaitable<std::vector<std::string>> drain(QueueReceiver<std::string> rx) {
    std::vector<std::string> got;
    while (auto v = co_await rx.next())
        got.push_back(*v);
    co_return got;
}

TEST(AsyncQueue, TheReceiverTakesEverythingQueuedThenEndsWhenTheLastSenderGoes) {
    auto q = make_queue<std::string>();
    // A receiver captured by value would be const inside this non-mutable lambda, so std::move
    // could not move it out. The shared_ptr gives non-const access.
    auto done = spawn([rx = std::make_shared<QueueReceiver<std::string>>(std::move(q.receiver))](
                          CancelToken) { return drain(std::move(*rx)); });
    {
        auto copy = q.sender;
        EXPECT_EQ(copy.push("a"), Pushed::queued);
        EXPECT_EQ(q.sender.push("b"), Pushed::queued);
        q.sender = copy; // one copy still alive after the original is overwritten
    }
    // The copy died with the block, but q.sender still counts as a sender, so drain must still be
    // waiting.
    EXPECT_FALSE(done.done());
    q.sender.push("c");
    { auto gone = std::move(q.sender); }
    auto got = block_on(done.join());
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AsyncQueue, PushingAfterTheReceiverIsGoneSaysClosed) {
    auto q = make_queue<std::string>();
    { auto rx = std::move(q.receiver); }
    EXPECT_EQ(q.sender.push("x"), Pushed::closed);
}

TEST(AsyncQueue, PassingALimitDropsWhatIsHeldAndEndsTheWait) {
    // The first pair trips on the item count: two fit, the third is over. The second trips on
    // weight: 5 + 5 = 10 still fits, 11 does not.
    for (auto limits : {QueueLimits{2, 1000}, QueueLimits{100, 10}}) {
        auto q = make_queue<std::string>(limits);
        EXPECT_EQ(q.sender.push("12345", 5), Pushed::queued);
        EXPECT_EQ(q.sender.push("12345", 5), Pushed::queued);
        EXPECT_EQ(q.sender.push("1", 1), Pushed::overflowed);
        // Overflow is final: a later push reports it again.
        EXPECT_EQ(q.sender.push("1", 1), Pushed::overflowed);
        EXPECT_FALSE(block_on(q.receiver.next()).has_value());
        EXPECT_TRUE(q.receiver.overflowed());
    }
    // Taking items frees their weight.
    auto q = make_queue<std::string>({100, 10});
    // Weight 10 fills the limit alone, so "b" fits only if next() gave that weight back.
    q.sender.push("a", 10);
    EXPECT_EQ(*block_on(q.receiver.next()), "a");
    EXPECT_EQ(q.sender.push("b", 10), Pushed::queued);
}

TEST(AsyncQueue, ACancelledWaitEndsWithNothing) {
    auto q = make_queue<std::string>();
    CancelToken token;
    token.cancel();
    // The token is cancelled before the wait starts. The receiver must stay usable afterwards with
    // another token.
    EXPECT_FALSE(block_on(q.receiver.next(token)).has_value());
    q.sender.push("still here");
    EXPECT_EQ(*block_on(q.receiver.next()), "still here");
}

} // namespace
} // namespace vt::async
