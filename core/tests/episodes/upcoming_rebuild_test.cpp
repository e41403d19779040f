// The upcoming list's rebuild on a virtual clock: the still-valid entries first, then the
// looked-up ones; a failed series keeps its entry and the attempt is retried 20 s later; a
// refresh stops the rebuild it replaces; a series no longer followed drops out at once.
#include "episodes/rig.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::EpisodesRig;

void finish(EpisodesRig& rig, const std::string& series, const std::string& video) {
    library::ProgressInput in;
    in.title = {.id = series, .type = "series", .name = series};
    in.video_id = video;
    in.position_ms = 990;
    in.duration_ms = 1000;
    library::save_progress(rig.records(), "default", in);
}

Json cached(const std::string& series, const std::string& watched, const char* tag) {
    return {{"media", {{"id", series}}},
            {"video", {{"id", tag}}},
            {"airsAt", 1},
            {"updated", 1},
            {"watchedVideoId", watched}};
}

std::vector<std::string> video_ids(const Json& list) {
    std::vector<std::string> out;
    for (const auto& e : list)
        out.push_back(e["video"]["id"]);
    return out;
}

TEST(UpcomingRebuild, CachedFirstThenLookedUpAndRetried) {
    EpisodesRig rig;
    rig.serve_series("tt10", test::series_meta("tt10", "Ten",
                                               {test::episode("tt10:1:1", 1, 1, "2018-01-01"),
                                                test::episode("tt10:2:1", 2, 1, "2019-05-01")}));
    rig.fail_series("tt11");
    finish(rig, "tt10", "tt10:1:1");
    std::this_thread::sleep_for(2ms);
    finish(rig, "tt11", "tt11:1:1");
    {
        auto& up = *rig.services.upcoming;
        std::lock_guard guard(up.lock);
        up.state.by_series["tt10"] = cached("tt10", "tt10:1:1", "old-10");
        up.state.by_series["tt11"] = cached("tt11", "tt11:1:1", "old-11");
        up.state.by_series["gone"] = cached("gone", "x", "old-gone");
    }
    episodes::refresh_upcoming(rig.services, false);
    ASSERT_TRUE(rig.await_events("upcoming", 2));
    auto posts = rig.events("upcoming");
    // The candidates' order (newest progress first) among equal cached times.
    EXPECT_EQ(video_ids(posts[0]), (std::vector<std::string>{"old-11", "old-10"}));
    // tt10 looked up; tt11 failed and keeps its entry; newest "updated" first.
    EXPECT_EQ(video_ids(posts[1]), (std::vector<std::string>{"tt10:2:1", "old-11"}));
    EXPECT_EQ(posts[1][0]["airsAt"], time::rfc3339_ms("2019-05-01T00:00:00Z").value());
    EXPECT_EQ(rig.prefs().read([](const store::PrefsData& d) { return d.upcoming_cache; }).dump(),
              posts[1].dump());

    // A refresh during the 20-second wait stops that rebuild: one retry in all, not two.
    rig.clock().await_sleepers(2); // the retry wait and the hourly loop
    rig.serve_series("tt11", test::series_meta("tt11", "Eleven",
                                               {test::episode("tt11:1:1", 1, 1, "2018-01-01"),
                                                test::episode("tt11:1:2", 1, 2, "2031-01-01")}));
    const int asked = rig.addon.count("/meta/series/tt11.json");
    episodes::refresh_upcoming(rig.services, false);
    // Its still-valid list equals the last one posted, so the next post is its looked-up list.
    ASSERT_TRUE(rig.await_events("upcoming", 3));
    rig.clock().advance(20s);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rig.addon.count("/meta/series/tt11.json"), asked + 1);
    auto last = rig.events("upcoming").back();
    EXPECT_EQ(video_ids(last), (std::vector<std::string>{"tt11:1:2", "tt10:2:1"}));
}

TEST(UpcomingRebuild, SeriesNoLongerFollowedDropOutAtOnce) {
    EpisodesRig rig;
    rig.addon.delay_ms = 200;
    {
        auto& up = *rig.services.upcoming;
        std::lock_guard guard(up.lock);
        up.state.by_series["tt10"] = cached("tt10", "tt10:1:1", "old-10");
        up.state.list = {cached("tt10", "tt10:1:1", "old-10")};
    }
    episodes::refresh_upcoming(rig.services, false);
    ASSERT_TRUE(rig.await_events("upcoming", 1));
    EXPECT_EQ(rig.events("upcoming")[0], Json::array());
    ASSERT_TRUE(rig.await_events("upcoming", 1));
    // No candidates: the add-ons are loaded once, no retry, and an empty list where none was
    // kept leaves "prefs.json" unwritten.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(rig.prefs().read([](const store::PrefsData& d) { return d.upcoming_cache; }),
              Json(nullptr));
    EXPECT_FALSE(std::filesystem::exists(rig.dir / "prefs.json"));
    EXPECT_EQ(rig.clock().sleepers(), 1u); // the hourly loop only
}

TEST(NextEpisodeCommand, AnswersFromTheAddOn) {
    EpisodesRig rig;
    rig.serve_series("tt10", test::series_meta("tt10", "Ten",
                                               {test::episode("tt10:1:1", 1, 1, "2018-01-01"),
                                                test::episode("tt10:1:2", 1, 2, "TBA", "Two")}));
    auto next = rig.call("episodes.next", {{"metaId", "tt10"}, {"videoId", "tt10:1:1"}});
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)["id"], "tt10:1:2");
    EXPECT_EQ(rig.call("episodes.next", {{"metaId", "tt404"}, {"videoId", "a"}}).value(),
              Json(nullptr));
    EXPECT_EQ(rig.call("episodes.next", {{"metaId", "tt10"}}).error(), "missing videoId");
}

} // namespace
} // namespace vt
