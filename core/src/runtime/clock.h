// The time the async toolkit reads and waits on. sleep_for goes through the clock in
// use: the steady clock with Asio's timers, unless a test has put a ManualClock in use, whose
// time moves only when the test advances it (a 60-second wait then ends without waiting a minute).
#pragma once

#include "runtime/async.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace vt::async {

class ClockSource {
  public:
    virtual ~ClockSource() = default;
    virtual TimePoint now() const = 0;
    // Waits d; true when the whole time passed, false when the token was cancelled.
    virtual awaitable<bool> sleep_for(Duration d, CancelToken token) const = 0;
};

// The real clock: std::chrono::steady_clock and Asio's timers.
const ClockSource& steady_clock();

// The clock in use, and its time.
const ClockSource& clock();
TimePoint now();

// Cancels limit once d of the clock in use has passed; aborting the handle stops it first.
TaskHandle<void> start_limit(Duration d, CancelToken limit);

// Awaits task; nothing when d of the clock in use passed first (the task is then aborted). For
// the limits a test moves on with a ManualClock; timeout() waits on real time.
template <class T> awaitable<Joined<T>> timeout_on_clock(Duration d, TaskHandle<T> task) {
    CancelToken limit;
    const auto over = limit.on_cancel([task] { task.abort(); });
    auto timer = start_limit(d, limit);
    auto joined = co_await task.join();
    timer.abort();
    limit.forget(over);
    co_return joined;
}

// Puts c in use for the whole process while this lives, then the clock used before. For tests:
// one at a time, made and destroyed on one thread, c outliving it and every sleep begun on it.
class ScopedClock {
  public:
    explicit ScopedClock(const ClockSource& c);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

  private:
    const ClockSource* previous_;
};

// A clock that stands still until advance(). A sleep ends once the time has moved on by its
// length from when it began; a sleep of zero or less ends at once.
class ManualClock final : public ClockSource {
  public:
    ManualClock();
    TimePoint now() const override;
    awaitable<bool> sleep_for(Duration d, CancelToken token) const override;
    // Moves the time on by d and wakes every sleep whose end is then reached.
    void advance(Duration d);
    // How many sleeps wait on this clock now; a cancelled one no longer counts.
    std::size_t sleepers() const;
    // Blocks this thread (never a runtime one) until n sleeps wait, at most real_limit of real
    // time; false when the limit came first. Lets a test advance only once its tasks are parked.
    bool await_sleepers(std::size_t n,
                        std::chrono::milliseconds real_limit = std::chrono::seconds(5)) const;
    // The same until a sleep that ends at `end` waits: a task has parked for that time.
    bool await_sleep_ending(TimePoint end,
                            std::chrono::milliseconds real_limit = std::chrono::seconds(5)) const;

  private:
    struct State;
    static awaitable<bool> sleep_on(std::shared_ptr<State> s, Duration d, CancelToken token);
    std::shared_ptr<State> s_;
};

} // namespace vt::async
