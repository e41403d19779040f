// The Discord activity of a report: the state line by label and playing, the assets, and the
// timestamps around the moment of building.
#include "playback/activity.h"
#include "runtime/wall_clock.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using playback::play::PlaybackReport;

// Ten minutes into an hour-long video, the figures behind the timestamps below. The release info
// is JSON because it may be a number or a text.
PlaybackReport report(std::optional<std::string> label, bool playing,
                      std::optional<Json> release = std::nullopt) {
    PlaybackReport r;
    r.meta.id = "kitsu:1";
    r.meta.name = "Cowboy Bebop";
    r.meta.releaseInfo = std::move(release);
    r.videoId = "kitsu:1:1";
    r.episodeLabel = std::move(label);
    r.positionMs = 600000;
    r.durationMs = 3600000;
    r.playing = playing;
    return r;
}

// The episode label comes first, then the release info, then "Movie" when that is blank or absent.
// Pausing adds to a label but takes the place of everything else, so a paused film from 2019 shows
// only "Paused".
TEST(DiscordActivity, TheStateLine) {
    const struct {
        PlaybackReport report;
        const char* state;
    } cases[] = {
        {report("S1 E1", true), "S1 E1"},
        {report("S1 E1", false), "S1 E1 · Paused"},
        {report(std::nullopt, true, Json(2019)), "2019"},
        {report(std::nullopt, true, Json("2019–2021")), "2019–2021"},
        {report(std::nullopt, true, Json(" ")), "Movie"},
        {report(std::nullopt, true), "Movie"},
        {report(std::nullopt, false, Json(2019)), "Paused"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playback::discord::build_activity(c.report, 0)["state"], c.state) << c.state;
}

// The start is now less the position, 1700000000000 - 600000 = 1699999400000, and the end is the
// start plus the length of 3600000, 1700003000000.
TEST(DiscordActivity, WholeObjectsWithAndWithoutTimestamps) {
    const std::int64_t now = 1'700'000'000'000;
    EXPECT_EQ(json::dump(playback::discord::build_activity(report("S1 E1", true), now)),
              R"({"type":3,"details":"Cowboy Bebop","state":"S1 E1",)"
              R"("assets":{"large_text":"Cowboy Bebop"},)"
              R"("timestamps":{"start":1699999400000,"end":1700003000000}})");
    // A paused video carries no timestamps, since a clock counting from them would run on. The
    // poster, once set, adds large_image.
    auto paused = report("S1 E1", false);
    paused.meta.poster = "https://img.example/bebop.jpg";
    EXPECT_EQ(
        json::dump(playback::discord::build_activity(paused, now)),
        R"({"type":3,"details":"Cowboy Bebop","state":"S1 E1 · Paused",)"
        R"("assets":{"large_text":"Cowboy Bebop","large_image":"https://img.example/bebop.jpg"}})");
    // Without a length there is no end to give, and the start is left out with it even while
    // playing.
    auto unknown_length = report("S1 E1", true);
    unknown_length.durationMs = 0;
    EXPECT_FALSE(playback::discord::build_activity(unknown_length, now).contains("timestamps"));
}

// Leaves out the moment, so the builder takes it from the clock. That moment lies between the two
// readings, so the start is checked as a range and only the distance to the end exactly.
TEST(DiscordActivity, TimestampsReadTheSystemClock) {
    const std::int64_t before = wall_ms();
    const Json activity = playback::discord::build_activity(report("S1 E1", true));
    const std::int64_t after = wall_ms();
    const auto start = activity["timestamps"]["start"].get<std::int64_t>();
    EXPECT_EQ(activity["timestamps"]["end"].get<std::int64_t>() - start, 3600000);
    EXPECT_GE(start, before - 600000);
    EXPECT_LE(start, after - 600000);
}

} // namespace
} // namespace vt
