// A clock put in use for the test's life that runs ahead whenever a task sleeps on it, so the
// services' poll waits end at once; passed() says how much waiting the tasks asked for.
#pragma once

#include "runtime/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace vt::test {

class FastClock {
  public:
    FastClock()
        : scoped_(clock_), runner_([this] {
              while (!stop_) {
                  if (clock_.sleepers() > 0) {
                      // Counted first: the advance wakes the sleeper, and the test may read
                      // passed() before this thread runs again.
                      passed_ += step.count();
                      clock_.advance(step);
                  } else {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              }
          }) {}
    ~FastClock() {
        stop_ = true;
        runner_.join();
    }
    std::chrono::milliseconds passed() const { return std::chrono::milliseconds(passed_.load()); }

  private:
    static constexpr std::chrono::milliseconds step{50};
    async::ManualClock clock_;
    async::ScopedClock scoped_;
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> passed_{0};
    std::thread runner_;
};

} // namespace vt::test
