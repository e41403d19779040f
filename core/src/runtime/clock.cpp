#include "runtime/clock.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace vt::async {

namespace {

class SteadyClock final : public ClockSource {
  public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    awaitable<bool> sleep_for(Duration d, CancelToken token) const override {
        return detail::steady_sleep(d, std::move(token));
    }
};

} // namespace

const ClockSource& steady_clock() {
    static const SteadyClock c;
    return c;
}

const ClockSource& clock() {
    const ClockSource* c = detail::installed_clock();
    return c ? *c : steady_clock();
}

TimePoint now() {
    return clock().now();
}

namespace {
awaitable<void> cancel_after(Duration d, CancelToken limit, CancelToken own) {
    // Awaited into a named local: a co_await inside a condition can free its argument twice
    // with GCC 12.
    const bool passed = co_await sleep_for(d, std::move(own));
    if (passed) limit.cancel();
}
} // namespace

TaskHandle<void> start_limit(Duration d, CancelToken limit) {
    return spawn([d, limit](CancelToken own) { return cancel_after(d, limit, own); });
}

ScopedClock::ScopedClock(const ClockSource& c) : previous_(detail::install_clock(&c)) {}

ScopedClock::~ScopedClock() {
    detail::install_clock(previous_);
}

// ---- ManualClock

struct ManualClock::State {
    struct Sleep {
        std::shared_ptr<detail::Waiter> waiter;
        CancelToken token;
    };
    std::mutex m;
    std::condition_variable parked;
    TimePoint now{};                        // guarded by m
    std::multimap<TimePoint, Sleep> sleeps; // guarded by m

    // The sleeps still waiting for their time: a cancelled one counts no more, even before its
    // coroutine has resumed and taken it out. Under m.
    std::size_t waiting() const {
        return std::size_t(std::count_if(sleeps.begin(), sleeps.end(), [](const auto& e) {
            return !e.second.token.cancelled();
        }));
    }
};

ManualClock::ManualClock() : s_(std::make_shared<State>()) {}

TimePoint ManualClock::now() const {
    std::lock_guard lock(s_->m);
    return s_->now;
}

awaitable<bool> ManualClock::sleep_for(Duration d, CancelToken token) const {
    return sleep_on(s_, d, std::move(token));
}

awaitable<bool> ManualClock::sleep_on(std::shared_ptr<State> s, Duration d, CancelToken token) {
    if (token.cancelled()) co_return false;
    // The claim runs inside park_waiter while this frame waits, so it takes the token by
    // reference: a lambda handed to a coroutine loses what it holds by value with GCC 12.
    auto waiter = co_await detail::park_waiter(s, token, [d, &token](State& st, const auto& w) {
        if (d <= Duration::zero()) return w->granted = true;
        st.sleeps.emplace(st.now + d, State::Sleep{w, token});
        st.parked.notify_all();
        return false;
    });
    std::lock_guard lock(s->m);
    if (waiter->granted) co_return true;
    auto it = std::find_if(s->sleeps.begin(), s->sleeps.end(),
                           [&](const auto& entry) { return entry.second.waiter == waiter; });
    if (it != s->sleeps.end()) s->sleeps.erase(it);
    co_return false;
}

void ManualClock::advance(Duration d) {
    std::vector<std::shared_ptr<detail::Waiter>> due;
    {
        std::lock_guard lock(s_->m);
        s_->now += d;
        auto end = s_->sleeps.upper_bound(s_->now);
        for (auto it = s_->sleeps.begin(); it != end; ++it) {
            it->second.waiter->granted = true;
            due.push_back(it->second.waiter);
        }
        s_->sleeps.erase(s_->sleeps.begin(), end);
    }
    for (auto& w : due)
        w->wake();
}

std::size_t ManualClock::sleepers() const {
    std::lock_guard lock(s_->m);
    return s_->waiting();
}

bool ManualClock::await_sleepers(std::size_t n, std::chrono::milliseconds real_limit) const {
    std::unique_lock lock(s_->m);
    return s_->parked.wait_for(lock, real_limit, [&] { return s_->waiting() >= n; });
}

bool ManualClock::await_sleep_ending(TimePoint end, std::chrono::milliseconds real_limit) const {
    std::unique_lock lock(s_->m);
    return s_->parked.wait_for(lock, real_limit, [&] {
        auto [first, last] = s_->sleeps.equal_range(end);
        return std::any_of(first, last, [](const auto& e) { return !e.second.token.cancelled(); });
    });
}

} // namespace vt::async
