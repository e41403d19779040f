// A whole started core on scratch folders after a large library import while nothing can be
// reached: the passes that the 50,000 "library.add" start (the calendar's over every title,
// films included) leave the core idle within seconds, and a trivial command then costs what it
// costs on an empty store.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "names/integrations.h"
#include "names/library.h"
#include "support/core_rig.h"
#include "support/reply_ids.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

namespace vt {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::int64_t next_id = 1;

// One "integrations.info" from its sending to its reply, in microseconds.
double trivial_call_us() {
    const std::int64_t id = next_id++;
    const auto start = Clock::now();
    dispatch::submit(id, names::cmd::integrations_info, "{}");
    EXPECT_TRUE(test::ReplyIds::await(id));
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median_call_us(int calls) {
    std::vector<double> took;
    for (int i = 0; i < calls; ++i)
        took.push_back(trivial_call_us());
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

// The middle of three medians of 100 calls: what a call costs on this machine as it is now.
double typical_call_us() {
    double m[3] = {median_call_us(100), median_call_us(100), median_call_us(100)};
    std::sort(std::begin(m), std::end(m));
    return m[1];
}

// The lowest median of batches of 50 calls, measured until one is within bound or until has
// passed. On a machine shared with other work (CI runs many tests at once) a burst of other
// processes raises a batch or two by tens of microseconds; work of the core's own that is still
// running raises every batch.
double lowest_call_us(double bound, Clock::time_point until) {
    double best = median_call_us(50);
    while (best > bound && Clock::now() < until)
        best = std::min(best, median_call_us(50));
    return best;
}

double process_cpu_s() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The share of one core the process used over the next `span`.
double cpu_share(std::chrono::milliseconds span) {
    const double before = process_cpu_s();
    std::this_thread::sleep_for(span);
    return (process_cpu_s() - before) / (double(span.count()) / 1000.0);
}

TEST(EpisodesImport, AfterFiftyThousandAddsTheCoreIsSoonIdle) {
    ::setenv("VANTREL_MDNS", "off", 1);
    test::ScratchDir dir;
    bridge::set_poster(&test::ReplyIds::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12");
    // Start-up's own work (the first passes, the update check) settles first.
    for (int i = 0; i < 20 && cpu_share(500ms) > 0.05; ++i) {
    }
    const double empty_us = typical_call_us();

    constexpr int kTitles = 50'000;
    constexpr int kInFlight = 256;
    const std::int64_t first = next_id;
    for (int i = 0; i < kTitles; ++i) {
        // Films with IMDb ids, as the account services' libraries carry them, and every service
        // at a closed port: the calendar asks Trakt about each, and nothing answers.
        const Json meta = {{"id", fmt::format("tt{:07}", i)},
                           {"type", "movie"},
                           {"name", fmt::format("Title {}", i)}};
        dispatch::submit(next_id++, names::cmd::library_add,
                         json::dump(Json{{"meta", meta}}).c_str());
        if (i >= kInFlight) {
            ASSERT_TRUE(test::ReplyIds::await(first + i - kInFlight));
        }
    }
    for (std::int64_t id = next_id - kInFlight; id < next_id; ++id)
        ASSERT_TRUE(test::ReplyIds::await(id));
    const auto last_add = Clock::now();

    // Within 3 s of the last add: idle, and a trivial command as cheap as before. The share is
    // read first, so that the calls' own time on a loaded machine can't push it past the 3 s.
    std::this_thread::sleep_until(last_add + 2s);
    const double share = cpu_share(500ms);
    EXPECT_LT(Clock::now() - last_add, 3s);
    // A few microseconds of slack: on an idle core the call costs tens of them, and the
    // machine's own noise is of that order.
    const double bound = empty_us * 1.25 + 20.0;
    const double busy_us = lowest_call_us(bound, last_add + 3500ms);
    EXPECT_LE(busy_us, bound) << "empty store: " << empty_us << " us";
    EXPECT_LT(share, 0.25) << "of one core, 2.5 s after the last add";
}

} // namespace
} // namespace vt
