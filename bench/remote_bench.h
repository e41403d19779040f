#pragma once
// What the remote layer's benches share: a clock that moves only when the bench steps it, a
// poster that only counts, and the median and 95th percentile of a run's figures.
#include "runtime/clock.h"

#include <vantrel_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vt::bench {

// Time that moves only when the benchmark steps it, read without a lock (ManualClock takes one).
class SteppedClock final : public async::ClockSource {
  public:
    async::TimePoint now() const override { return t; }
    awaitable<bool> sleep_for(async::Duration, async::CancelToken) const override {
        co_return true;
    }
    async::TimePoint t{};
};

// The messages posted so far; the poster takes every message and keeps none.
inline std::size_t posted = 0;
inline bool count_post(std::int64_t, const vt_message* m) {
    posted += m->text[0] != 0;
    return true;
}

struct Figures {
    double median, p95;
};
inline Figures figures(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[t.size() * 95 / 100]};
}

} // namespace vt::bench
