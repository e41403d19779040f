// A multi-producer queue with one receiver that awaits on the runtime. Senders are copyable
// handles sharing one sender count: when the last copy is gone the queue closes, and the
// receiver, once it has taken what was queued before, is told so. Pushing never waits.
//
// Optional limits (items, and a weight such as bytes) guard against a receiver that does not
// keep up: the push that would pass either limit overflows the queue, which drops what it holds,
// refuses every later push, and ends the receiver's wait at once.
#pragma once

#include "runtime/async.h"

#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vt::async {

struct QueueLimits {
    std::size_t items = std::numeric_limits<std::size_t>::max();
    std::size_t weight = std::numeric_limits<std::size_t>::max();
};

enum class Pushed { queued, closed, overflowed };

namespace detail {
template <class T> struct QueueState {
    std::mutex m;
    QueueLimits limits;                          // set at creation
    std::deque<std::pair<T, std::size_t>> items; // guarded by m
    std::size_t weight = 0;                      // guarded by m: the sum of the items' weights
    bool senders_gone = false;                   // guarded by m
    bool receiver_gone = false;                  // guarded by m
    bool overflowed = false;                     // guarded by m
    std::shared_ptr<Waiter> waiter;              // guarded by m: the receiver, while it waits
};

// Wakes the receiver (outside the lock) after a change it must see.
template <class T> void wake_receiver(std::unique_lock<std::mutex>& lock, QueueState<T>& s) {
    auto w = std::move(s.waiter);
    if (w) w->granted = true;
    lock.unlock();
    if (w) w->wake();
}

// Closes the queue when the last sender goes.
template <class T> struct SenderCount {
    std::shared_ptr<QueueState<T>> state;
    explicit SenderCount(std::shared_ptr<QueueState<T>> s) : state(std::move(s)) {}
    SenderCount(const SenderCount&) = delete;
    SenderCount& operator=(const SenderCount&) = delete;
    ~SenderCount() {
        std::unique_lock lock(state->m);
        state->senders_gone = true;
        wake_receiver(lock, *state);
    }
};
} // namespace detail

template <class T> class QueueSender {
  public:
    // Queues value; closed once the receiver is gone, overflowed once a limit was passed.
    Pushed push(T value, std::size_t weight = 0) const {
        auto& s = *count_->state;
        std::unique_lock lock(s.m);
        if (s.receiver_gone) return Pushed::closed;
        if (s.overflowed) return Pushed::overflowed;
        if (s.items.size() + 1 > s.limits.items || weight > s.limits.weight - s.weight) {
            s.overflowed = true;
            s.items.clear();
            s.weight = 0;
            detail::wake_receiver(lock, s);
            return Pushed::overflowed;
        }
        s.items.emplace_back(std::move(value), weight);
        s.weight += weight;
        detail::wake_receiver(lock, s);
        return Pushed::queued;
    }

    // Made by make_queue.
    explicit QueueSender(std::shared_ptr<detail::SenderCount<T>> c) : count_(std::move(c)) {}

  private:
    std::shared_ptr<detail::SenderCount<T>> count_;
};

template <class T> class QueueReceiver {
  public:
    QueueReceiver(QueueReceiver&&) noexcept = default;
    QueueReceiver& operator=(QueueReceiver&&) noexcept = default;
    ~QueueReceiver() {
        if (!s_) return;
        std::lock_guard lock(s_->m);
        s_->receiver_gone = true;
        s_->items.clear();
    }
    // The next value in the order queued; nothing once the queue is closed and empty, has
    // overflowed, or the token was cancelled. One receiver waits at a time.
    awaitable<std::optional<T>> next(CancelToken token = {}) { return take(s_, std::move(token)); }
    bool overflowed() const {
        std::lock_guard lock(s_->m);
        return s_->overflowed;
    }

    // Made by make_queue.
    explicit QueueReceiver(std::shared_ptr<detail::QueueState<T>> s) : s_(std::move(s)) {}

  private:
    static std::optional<std::optional<T>> ready(detail::QueueState<T>& s) {
        if (s.overflowed) return std::optional<T>();
        if (!s.items.empty()) {
            auto [value, weight] = std::move(s.items.front());
            s.items.pop_front();
            s.weight -= weight;
            return std::optional<T>(std::move(value));
        }
        if (s.senders_gone) return std::optional<T>();
        return std::nullopt;
    }

    static awaitable<std::optional<T>> take(std::shared_ptr<detail::QueueState<T>> s,
                                            CancelToken token) {
        for (;;) {
            {
                std::lock_guard lock(s->m);
                if (auto r = ready(*s)) co_return std::move(*r);
            }
            if (token.cancelled()) co_return std::nullopt;
            auto waiter = co_await detail::park_waiter(
                s, token, [](detail::QueueState<T>& st, const auto& w) {
                    if (st.overflowed || st.senders_gone || !st.items.empty()) return true;
                    st.waiter = w;
                    return false;
                });
            std::lock_guard lock(s->m);
            if (s->waiter == waiter) s->waiter.reset();
            if (token.cancelled()) co_return std::nullopt;
        }
    }

    std::shared_ptr<detail::QueueState<T>> s_;
};

template <class T> struct QueuePair {
    QueueSender<T> sender;
    QueueReceiver<T> receiver;
};

template <class T> QueuePair<T> make_queue(QueueLimits limits = {}) {
    auto s = std::make_shared<detail::QueueState<T>>();
    s->limits = limits;
    auto count = std::make_shared<detail::SenderCount<T>>(s);
    return {QueueSender<T>(std::move(count)), QueueReceiver<T>(s)};
}

} // namespace vt::async
