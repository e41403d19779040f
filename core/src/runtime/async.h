// The core's asynchronous toolkit: the runtime, cancellation, tasks, timers and the few
// synchronisation primitives every feature uses. All Asio types that features see come from here.
//
// Boost 1.74's Asio has no cancellation slots, awaitable operators or channels, so cancellation
// runs through CancelToken: every wait here takes one and ends early (with a "cancelled" result)
// once it is cancelled. Coroutines are free functions or members taking their arguments by value.
#pragma once

#include <utility> // before Asio: Boost 1.74's awaitable.hpp uses std::exchange without it

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vt {
namespace asio = boost::asio;
template <class T = void> using awaitable = asio::awaitable<T>;
} // namespace vt

namespace vt::async {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
using TimePoint = Clock::time_point;
// The time the toolkit's waits run on; the real one unless a test puts its own in use (clock.h).
class ClockSource;
using Executor = asio::any_io_executor;

// The process's runtime: 4 worker threads named "vantrel", created on first use, never destroyed.
Executor executor();

// Runs fn on the blocking pool (threads named "vantrel" too, started on demand).
void post_blocking(std::function<void()> fn);

// Runs fn on the blocking pool and resumes on the runtime with its result (or its exception).
template <class F> awaitable<std::invoke_result_t<F>> run_blocking(F fn);

// Runs fn on the runtime, not waiting for it.
void post(std::function<void()> fn);

// Runs body on a detached thread of its own (a long-lived reader or loop that must not hold a
// pool thread); false when the system has no thread to give.
bool start_detached(std::function<void()> body);

// Runs a on the runtime and waits for its result on this thread (rethrowing its exception).
// For tests and other non-runtime threads only: it blocks the caller.
template <class T> T block_on(awaitable<T> a);

// A shared flag with callbacks. Copies share one state; a default-made token is never cancelled
// unless cancel() is called on it or a copy.
class CancelToken {
  public:
    CancelToken();
    bool cancelled() const;
    void cancel();
    // Runs fn once when the token is cancelled (at once, on this thread, if it already is).
    // Returns an id for forget(); fn may run on any thread.
    std::uint64_t on_cancel(std::function<void()> fn) const;
    void forget(std::uint64_t id) const;
    // A token that is cancelled when this one is (and can be cancelled on its own).
    CancelToken child() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Waits d of the clock in use on the runtime; true when the whole time passed, false when the
// token was cancelled.
awaitable<bool> sleep_for(Duration d, CancelToken token = {});

// A value set once from any thread and awaited on the runtime.
template <class T> class Oneshot;

// A unit of work that can be aborted and awaited. The task gets its own CancelToken;
// abort() cancels it, and join() gives the result, or nothing when it was aborted or faulted.
template <class T> class TaskHandle;

// What join() gives: the task's value, or nothing when it was aborted or faulted; a task
// without a value (awaitable<void>) gives true when it ran to its end.
template <class T> using Joined = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

// Starts fn(token) on the runtime as a task of its own.
template <class F> auto spawn(F fn);

// Awaits task; nothing when d of real time passed first (the task's token is then
// cancelled).
template <class T> awaitable<Joined<T>> timeout(Duration d, TaskHandle<T> task);

// Awaits the first of tasks to end and aborts the others: its index and what it gave.
template <class T>
awaitable<std::pair<std::size_t, Joined<T>>> first_of(std::vector<TaskHandle<T>> tasks);

// A mutual-exclusion lock that suspends instead of blocking a runtime thread.
class Mutex {
  public:
    class Guard;
    Mutex();
    awaitable<Guard> lock();
    // The lock, or nothing when the token was cancelled first. Waiters are served in order.
    awaitable<std::optional<Guard>> lock(CancelToken token);
    // How many tasks wait for the lock now.
    std::size_t waiting() const;

  private:
    struct State;
    static awaitable<std::optional<Guard>> acquire(std::shared_ptr<State> s, CancelToken token);
    static awaitable<Guard> acquire_always(std::shared_ptr<State> s);
    std::shared_ptr<State> state_;
};

// One permit: notify() stores it (a second notify before a wait is absorbed), wait() takes it.
class Notify {
  public:
    Notify();
    void notify();
    // true when a permit was taken, false when the token was cancelled.
    awaitable<bool> wait(CancelToken token = {});

  private:
    struct State;
    static awaitable<bool> wait_on(std::shared_ptr<State> s, CancelToken token);
    std::shared_ptr<State> state_;
};

// A change counter one can await: bump() from any thread, changed() waits for a value above `seen`.
class Watch {
  public:
    Watch();
    std::uint64_t value() const;
    void bump();
    // The current value once it is above seen; nothing when the token was cancelled.
    awaitable<std::optional<std::uint64_t>> changed(std::uint64_t seen, CancelToken token = {});

  private:
    struct State;
    static awaitable<std::optional<std::uint64_t>>
    wait_above(std::shared_ptr<State> s, std::uint64_t seen, CancelToken token);
    std::shared_ptr<State> state_;
};

} // namespace vt::async

#include "runtime/async_impl.h"
