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

ScopedClock::ScopedClock(const ClockSource& c) : previous_(detail::install_clock(&c)) {}

ScopedClock::~ScopedClock() {
    detail::install_clock(previous_);
}

// ---- ManualClock

struct ManualClock::State {
    std::mutex m;
    std::condition_variable parked;
    TimePoint now{};                                                  // guarded by m
    std::multimap<TimePoint, std::shared_ptr<detail::Waiter>> sleeps; // guarded by m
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
    auto waiter = co_await detail::park_waiter(s, std::move(token), [d](State& st, const auto& w) {
        if (d <= Duration::zero()) return w->granted = true;
        st.sleeps.emplace(st.now + d, w);
        st.parked.notify_all();
        return false;
    });
    std::lock_guard lock(s->m);
    if (waiter->granted) co_return true;
    auto it = std::find_if(s->sleeps.begin(), s->sleeps.end(),
                           [&](const auto& entry) { return entry.second == waiter; });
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
            it->second->granted = true;
            due.push_back(it->second);
        }
        s_->sleeps.erase(s_->sleeps.begin(), end);
    }
    for (auto& w : due)
        w->wake();
}

std::size_t ManualClock::sleepers() const {
    std::lock_guard lock(s_->m);
    return s_->sleeps.size();
}

bool ManualClock::await_sleepers(std::size_t n, std::chrono::milliseconds real_limit) const {
    std::unique_lock lock(s_->m);
    return s_->parked.wait_for(lock, real_limit, [&] { return s_->sleeps.size() >= n; });
}

bool ManualClock::await_sleep_ending(TimePoint end, std::chrono::milliseconds real_limit) const {
    std::unique_lock lock(s_->m);
    return s_->parked.wait_for(lock, real_limit, [&] { return s_->sleeps.count(end) > 0; });
}

} // namespace vt::async
