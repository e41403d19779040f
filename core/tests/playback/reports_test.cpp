// "playback.update" and "playback.stop" through their rows: which reports reach the scrobbles,
// the Discord presence and the media controls, with which percent, and the argument failures.
#include "dispatch/command_table.h"
#include "playback/commands.h"
#include "player/settings.h"
#include "recording.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using Lines = std::vector<std::string>;

// An update of video with the title "Heat", or a stop (video empty).
struct Call {
    std::string video;
    std::int64_t position = 0;
    std::int64_t duration = 0;
    bool playing = true;
};

// releaseInfo is a number on purpose: the presence and the media controls are expected to show it
// as the text "1995".
Json update_args(const Call& c) {
    return {{"meta",
             {{"id", "tt0113277"},
              {"type", "movie"},
              {"name", "Heat"},
              {"releaseInfo", 1995},
              {"poster", "https://img.example/heat.jpg"}}},
            {"videoId", c.video},
            {"positionMs", c.position},
            {"durationMs", c.duration},
            {"playing", c.playing}};
}

// Sends commands through a real command table to a playback whose effects are recorded. The table
// can be rebuilt on another playback, which gives each scenario an empty slot.
class PlaybackReports : public ::testing::Test {
  protected:
    // Runs after the members below are built, so prefs and rec can be used here. dir stands before
    // prefs because the store is loaded from its path.
    PlaybackReports() { use(rec); }
    // The rows on r's playback.
    void use(test::RecordedPlayback& r) {
        // Filled first and then kept as a pointer to const. Replacing the whole table redirects
        // later calls to r's playback.
        auto table = std::make_shared<dispatch::CommandTable>();
        playback::register_commands(*table, {r.playback, prefs});
        table_ = table;
    }
    std::string call(const std::string& name, Json args) {
        // Waits for the command to finish and gives each request a new id. Success and failure
        // both come back as text: "null" for a plain success, otherwise the error.
        auto out =
            async::block_on(dispatch::dispatch(table_, {++id_, name, std::move(args), "default"}));
        return out ? out->dump() : out.error();
    }
    void run(const Call& c) {
        if (c.video.empty())
            EXPECT_EQ(
                call("playback.stop", {{"positionMs", c.position}, {"durationMs", c.duration}}),
                "null");
        else
            EXPECT_EQ(call("playback.update", update_args(c)), "null");
    }

    test::ScratchDir dir;
    std::shared_ptr<store::PrefsStore> prefs = store::load_prefs(dir.path() / "prefs.json");
    test::RecordedPlayback rec;

  private:
    std::shared_ptr<const dispatch::CommandTable> table_;
    std::int64_t id_ = 0;
};

// One run of calls with the full list expected at each of the three effects, so a surplus scrobble
// or presence fails the test as a lost one does.
struct Scenario {
    const char* name;
    std::vector<Call> calls;
    Lines scrobbles;
    Lines presences;
    Lines media;
};

TEST_F(PlaybackReports, OnlyReportsThatTellSomethingNewReachTheEffects) {
    const std::string shown = "show Heat|1995|https://img.example/heat.jpg|";
    // The percent is the position divided by the duration: 70001 of 100000 gives 70.001, and 45000
    // of 60000 gives 75. Without a duration video b gets no start, yet its stop goes out with 0.
    // The updates share one title and subtitle, so each scenario has a single full "show" at the
    // media controls, even where the video changes.
    const Scenario scenarios[] = {
        {"steady play: 30,000 ms apart moves the slot only, 30,001 acts; the media controls "
         "follow every position, in microseconds",
         {{"a", 10000, 100000}, {"a", 40000, 100000}, {"a", 70001, 100000}},
         {"start movie a 10", "start movie a 70.001"},
         {"show 1995", "show 1995"},
         {shown + "true", "playing true at 40000000 of 100000000",
          "playing true at 70001000 of 100000000"}},
        {"a pause at the same position",
         {{"a", 10000, 100000}, {"a", 10000, 100000, false}},
         {"start movie a 10", "pause movie a 10"},
         {"show 1995", "show Paused"},
         {shown + "true", "playing false at 10000000 of 100000000"}},
        {"another video stops the first, then starts; no duration, no scrobble",
         {{"a", 30000, 60000}, {"b", 0, 0}, {"c", 5000, 10000, false}},
         {"start movie a 50", "stop movie a 50", "stop movie b 0", "pause movie c 50"},
         {"show 1995", "show 1995", "show Paused"},
         {shown + "true", "playing true at 0 of 0", "playing false at 5000000 of 10000000"}},
        {"percent clamped at both ends",
         {{"a", 120000, 60000}, {"a", -5000, 60000}},
         {"start movie a 100", "start movie a 0"},
         {"show 1995", "show 1995"},
         {shown + "true", "playing true at 0 of 60000000"}},
        {"a stop takes its percent from its arguments",
         {{"a", 30000, 60000}, {"", 45000, 60000}},
         {"start movie a 50", "stop movie a 75"},
         {"show 1995", "clear"},
         {shown + "true", "clear"}},
        {"a stop without a duration takes the report's; a second stop does nothing",
         {{"a", 30000, 60000}, {"", 0, 0}, {"", 1000, 2000}},
         {"start movie a 50", "stop movie a 50"},
         {"show 1995", "clear"},
         {shown + "true", "clear"}},
        {"a stop before any update does nothing; the next update is a first",
         {{"", 1000, 2000}, {"a", 0, 60000}},
         {"start movie a 0"},
         {"show 1995"},
         {shown + "true"}},
    };
    for (const auto& s : scenarios) {
        // Names the scenario in any failure message from this round.
        SCOPED_TRACE(s.name);
        test::RecordedPlayback fresh; // nothing of the last scenario stays in the slot
        use(fresh);
        for (const auto& c : s.calls)
            run(c);
        // Puts the fixture's own playback back. The hooks of the fresh one point into `fresh`,
        // which ends with this round, so the table must not keep that playback alive.
        use(rec);
        EXPECT_EQ(fresh.scrobbles.take(), s.scrobbles);
        EXPECT_EQ(fresh.presences.take(), s.presences);
        // Media calls are made on their own thread, so this waits until the expected number has
        // arrived. Scrobbles and presences are there when the command returns.
        EXPECT_EQ(fresh.media_calls(s.media.size()), s.media);
    }
}

TEST_F(PlaybackReports, ArgumentFailuresStoreNothing) {
    // Each case breaks one thing in an otherwise valid update. A videoId of a single space counts
    // as missing.
    Json no_id = update_args({"a", 0, 60000});
    no_id["meta"].erase("id");
    Json no_video = update_args({"a", 0, 60000});
    no_video["videoId"] = " ";
    EXPECT_EQ(call("playback.update", {{"videoId", "a"}}), "missing meta");
    EXPECT_EQ(call("playback.update", no_id), "meta without id");
    EXPECT_EQ(call("playback.update", no_video), "missing videoId");
    EXPECT_EQ(call("playback.stop", Json::object()), "null"); // the slot is still empty
    // Had one of the refused updates been stored, the stop above would have sent a "stop" scrobble
    // and a "clear".
    EXPECT_TRUE(rec.scrobbles.take().empty());
    EXPECT_TRUE(rec.presences.take().empty());
}

TEST_F(PlaybackReports, TheSubtitleIsTheEpisodeLabelElseTheReleaseInfo) {
    Json episode = update_args({"tt0306414:1:2", 0, 0});
    episode["episodeLabel"] = "S1 E2 · The Detail";
    episode["meta"].erase("poster");
    episode["meta"]["id"] = "kitsu:1"; // no poster of its own and no IMDb id: no artwork
    // Sets the pair "Heat" and "1995" first, so the episode differs in its subtitle alone and
    // still causes a full update, with "-" where the artwork was.
    run({"a", 0, 0});
    EXPECT_EQ(call("playback.update", episode), "null");
    EXPECT_EQ(rec.media_calls(2), (Lines{"show Heat|1995|https://img.example/heat.jpg|true",
                                         "show Heat|S1 E2 · The Detail|-|true"}));
    EXPECT_EQ(rec.presences.take(), (Lines{"show 1995", "show S1 E2 · The Detail"}));
}

TEST_F(PlaybackReports, TheDiscordSettingDecidesThePresence) {
    using player::player_settings::set_setting;
    // Shares the playback and the store with the command rows, so the direct calls below see the
    // same slot and the same setting.
    const playback::Services services{rec.playback, prefs};
    ASSERT_TRUE(set_setting(*prefs, "discord", true));
    playback::setting_changed(services, "discord"); // nothing plays: nothing to show
    ASSERT_TRUE(set_setting(*prefs, "discord", false));
    // Stored while the setting is off, so no presence is shown, but the report stays in the slot
    // and can be shown later.
    run({"a", 0, 60000});
    playback::setting_changed(services, "discord"); // off: a shown presence goes
    ASSERT_TRUE(set_setting(*prefs, "discord", true));
    playback::setting_changed(services, "theme");
    playback::setting_changed(services, "discord");
    // The "clear" comes from the change to off, although nothing had been shown. "show 1995" comes
    // from the last call, which takes the stored report. The theme change and the first call, made
    // before any report, add nothing.
    EXPECT_EQ(rec.presences.take(), (Lines{"clear", "show 1995"}));
}

} // namespace
} // namespace vt
