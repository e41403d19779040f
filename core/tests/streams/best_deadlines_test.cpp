// The deadlines of best play's gathering on the virtual clock: the first phase of 10 s and each
// add-on's 30 s, over fake add-ons whose answers the test lets through. The time moves only when
// the test moves it, once the gathering waits where the test expects.
#include "best_rig.h"
#include "runtime/clock.h"
#include "streams/best_candidates.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vt;
using namespace std::chrono_literals;

namespace {

Json direct(const std::string& name) {
    return {{"streams",
             {{{"name", name},
               {"title", "The.Long.Way.2019.1080p.WEB-DL"},
               {"url", "http://media/" + name + ".mkv"}}}}};
}

Json torrents() {
    return {{"streams",
             {{{"name", "T"},
               {"title", "The.Long.Way.2019.1080p.WEB-DL"},
               {"infoHash", "0123456789abcdef0123456789abcdef01234567"}}}}};
}

std::vector<std::string> addons_of(const streams::play::BestCandidates& found) {
    std::vector<std::string> out;
    for (const auto& r : found.ranked)
        out.push_back(r.addonName);
    return out;
}

// One gathering over the rig's add-ons on a thread of its own, the clock in use a manual one.
class Gathering {
  public:
    explicit Gathering(test::BestRig& rig) {
        auto installed = addons::installed_addons(*rig.services.records, *rig.services.prefs);
        auto loaded = async::block_on(
            addons::resolve_all(rig.services.manifests.get(), std::move(installed)));
        media::MetaPreview title;
        title.id = "tt0111161";
        title.type = "movie";
        title.name = "The Long Way";
        first_phase_end_ = clock.now() + rig.play.limits.first_phase;
        found_ = std::async(std::launch::async, [&rig, loaded, title] {
            return async::block_on(streams::play::gather_best_candidates(
                rig.services, rig.play.limits, loaded, title, "tt0111161", {}));
        });
    }
    ~Gathering() {
        // A gathering that didn't end as it should is let run out before the clock goes.
        while (!ended() && found_.valid()) {
            clock.advance(30s);
            std::this_thread::yield();
        }
    }
    // Whether the gathering waits on exactly n deadlines.
    bool waits_on(std::size_t n) {
        return test::eventually([&] { return clock.sleepers() == n; });
    }
    // Whether the first phase's deadline waits, and n deadlines in all. The add-ons' limits
    // start before the phase's, so a count alone can be reached before the phase began.
    bool in_first_phase_with(std::size_t n) {
        return clock.await_sleep_ending(first_phase_end_, std::chrono::seconds(10)) && waits_on(n);
    }
    // Whether the gathering has ended (or its result was taken), without waiting.
    bool ended() {
        return !found_.valid() ||
               found_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    streams::play::BestCandidates found() { return found_.get(); }

    async::ManualClock clock;

  private:
    async::ScopedClock scoped_{clock};
    std::future<streams::play::BestCandidates> found_;
    async::TimePoint first_phase_end_;
};

} // namespace

TEST(BestDeadlines, TheFirstPhaseEndsAtItsDeadlineAndDropsTheSlowQuery) {
    test::BestRig rig;
    auto slow_turns = std::make_shared<test::Turns>();
    test::FakeAddon quick(direct("Quick"));
    test::FakeAddon slow(direct("Slow"), 200, slow_turns.get());
    rig.install({test::addon_entry(quick.base(), "Quick"), test::addon_entry(slow.base(), "Slow")});
    Gathering g(rig);
    ASSERT_TRUE(slow_turns->await_waiting(1));
    // The quick answer is in: the first phase and the slow add-on's limit are left.
    ASSERT_TRUE(g.in_first_phase_with(2));
    g.clock.advance(9s);
    EXPECT_FALSE(g.ended()) << "ended before the first phase did";
    g.clock.advance(1s);
    const auto found = g.found();
    EXPECT_EQ(addons_of(found), std::vector<std::string>{"Quick"});
    EXPECT_TRUE(g.waits_on(0)) << "the slow query outlived the gathering";
    slow_turns->open();
}

TEST(BestDeadlines, AfterTheFirstPhaseTheFirstAnswerThatRanksEndsIt) {
    test::BestRig rig;
    auto later_turns = std::make_shared<test::Turns>();
    auto slower_turns = std::make_shared<test::Turns>();
    test::FakeAddon empty(Json{{"streams", Json::array()}});
    test::FakeAddon later(direct("Later"), 200, later_turns.get());
    test::FakeAddon slower(direct("Slower"), 200, slower_turns.get());
    rig.install({test::addon_entry(empty.base(), "Empty"), test::addon_entry(later.base(), "Later"),
                 test::addon_entry(slower.base(), "Slower")});
    Gathering g(rig);
    ASSERT_TRUE(later_turns->await_waiting(1));
    ASSERT_TRUE(slower_turns->await_waiting(1));
    ASSERT_TRUE(g.in_first_phase_with(3)); // the first phase and the two silent add-ons' limits
    g.clock.advance(10s);
    // Nothing ranks at the end of the first phase: the gathering goes on.
    ASSERT_TRUE(g.waits_on(2));
    EXPECT_FALSE(g.ended());
    later_turns->allow();
    const auto found = g.found();
    EXPECT_EQ(addons_of(found), std::vector<std::string>{"Later"});
    slower_turns->open();
}

TEST(BestDeadlines, WhenNothingRanksEachAddonHasItsOwnLimitAndTheSilentOnesAreNamed) {
    test::BestRig rig;
    auto never_turns = std::make_shared<test::Turns>();
    test::FakeAddon torrent(torrents());
    test::FakeAddon failing(direct("Failing"), 500);
    test::FakeAddon never(direct("Never"), 200, never_turns.get());
    rig.install({test::addon_entry(torrent.base(), "Torrents"),
                 test::addon_entry(failing.base(), "Failing"),
                 test::addon_entry(never.base(), "Never")});
    Gathering g(rig);
    ASSERT_TRUE(never_turns->await_waiting(1));
    ASSERT_TRUE(g.in_first_phase_with(2)); // the first phase and the silent add-on's limit
    g.clock.advance(10s);
    ASSERT_TRUE(g.waits_on(1));
    g.clock.advance(19s);
    EXPECT_FALSE(g.ended());
    g.clock.advance(1s);
    const auto found = g.found();
    EXPECT_TRUE(found.ranked.empty());
    EXPECT_EQ(found.unanswered, std::vector<std::string>{"Never"});
    EXPECT_TRUE(found.torrentsOnly);
    never_turns->open();
}
