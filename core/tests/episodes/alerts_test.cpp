// The new-episode check over a completed calendar: the first run is silent, the 48-hour
// bounds, numeric-text times, the 400 kept ids, the setting off and on again, the labels.
#include "episodes/alerts.h"
#include "episodes/rig.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::EpisodesRig;

constexpr std::int64_t kHour = 3'600'000;

// Builds one calendar entry, S1:E3 "Pilot" by default. Keys in video_extra overwrite the defaults,
// and a null stays in as null; airs is Json so that a time can also be text.
Json entry(const std::string& id, Json airs, Json video_extra = Json::object(),
           Json series = {{"id", "tt1"}, {"name", "Show"}}) {
    Json video = {{"id", id}, {"season", 1}, {"episode", 3}, {"title", "Pilot"}};
    for (auto& [k, v] : video_extra.items())
        video[k] = v;
    return {{"kind", "episode"}, {"series", series}, {"video", video}, {"airsAt", airs}};
}

// Puts a finished calendar in place under the store's lock, without a build; each call replaces
// the one before.
void complete(EpisodesRig& rig, std::vector<Json> entries) {
    auto& store = *rig.services.calendar;
    std::lock_guard guard(store.lock);
    store.completed = Json{{"loading", false}, {"episodes", entries}};
}

std::vector<std::string> titles(EpisodesRig& rig) {
    std::vector<std::string> out;
    for (const auto& e : rig.events("newEpisode"))
        out.push_back(e["video"]["id"].get<std::string>() + " " + e["body"].get<std::string>());
    return out;
}

TEST(EpisodeAlerts, AnnouncesEachRecentEpisodeOnceAfterAFirstSilentCheck) {
    EpisodesRig rig;
    // Had this saved an empty list, the next check would no longer be the first and would announce
    // "old".
    episodes::check_new_episodes(rig.services); // no completed calendar: nothing is saved
    EXPECT_FALSE(episodes::read_alerted(rig.prefs()));

    const std::int64_t now = rig.now_ms();
    complete(rig, {entry("old", now - kHour)});
    episodes::check_new_episodes(rig.services);
    EXPECT_TRUE(rig.events("newEpisode").empty());
    EXPECT_EQ(episodes::read_alerted(rig.prefs()), (std::vector<std::string>{"old"}));

    // Five of the nine are announced. "old" is already recorded, "edge" at exactly 48 hours is too
    // old, "future" is one millisecond early, and the second "twice" repeats an id within the same
    // check. With episode null, number 7 takes its place; without a season or any number the label
    // is left out.
    complete(rig,
             {entry("old", now - kHour), entry("now", now), entry("edge", now - 48 * kHour),
              entry("future", now + 1), entry("text", std::to_string(now - 2 * kHour)),
              entry("twice", now - kHour, {{"episode", nullptr}, {"number", 7}}),
              entry("twice", now - kHour), entry("bare", now, {{"season", nullptr}}),
              entry("nameless", now, {{"title", nullptr}, {"episode", nullptr}}, {{"id", "x"}})});
    episodes::check_new_episodes(rig.services);
    EXPECT_EQ(titles(rig),
              (std::vector<std::string>{"now S1:E3 \u00B7 Pilot", "text S1:E3 \u00B7 Pilot",
                                        "twice S1:E7 \u00B7 Pilot", "bare Pilot", "nameless "}));
    auto events = rig.events("newEpisode");
    EXPECT_EQ(events[0]["title"], "New episode: Show");
    EXPECT_EQ(events[4]["title"], "New episode: ");
    // Position 1 is right after the opening brace.
    EXPECT_EQ(events[0].dump().find("\"series\""), 1u); // "series" leads the payload

    episodes::check_new_episodes(rig.services);
    EXPECT_EQ(rig.events("newEpisode").size(), 5u);
}

TEST(EpisodeAlerts, SettingOffRecordsSilentlyAndTheListKeeps400) {
    EpisodesRig rig;
    std::vector<std::string> many;
    for (int i = 0; i < 400; ++i)
        many.push_back("v" + std::to_string(i));
    // A saved list, v0 to v399, means the check below is not the silent first one, so the setting
    // alone keeps it quiet.
    episodes::save_alerted(rig.prefs(), many);
    const std::int64_t now = rig.now_ms();
    rig.alerts_on = false;
    complete(rig, {entry("off", now)});
    episodes::check_new_episodes(rig.services);
    EXPECT_TRUE(rig.events("newEpisode").empty());
    rig.alerts_on = true;
    complete(rig, {entry("off", now), entry("on", now)});
    episodes::check_new_episodes(rig.services);
    EXPECT_EQ(titles(rig), (std::vector<std::string>{"on S1:E3 \u00B7 Pilot"}));
    auto kept = episodes::read_alerted(rig.prefs()).value();
    ASSERT_EQ(kept.size(), 400u);
    // "off" and "on" were appended to a full list, and each pushed out the oldest id: v0, then v1.
    EXPECT_EQ(kept.front(), "v2");
    EXPECT_EQ(kept.back(), "on");
}

// An empty list differs from none at all: it marks the first check as done, so the silent run is
// not repeated.
TEST(EpisodeAlerts, FirstCheckWritesAnEmptyList) {
    EpisodesRig rig;
    complete(rig, {});
    episodes::check_new_episodes(rig.services);
    EXPECT_EQ(episodes::read_alerted(rig.prefs()), std::vector<std::string>{});
}

} // namespace
} // namespace vt
