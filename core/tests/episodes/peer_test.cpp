// A whole started core with a real add-on (the stremio-addon-sdk peer under node) and the Trakt
// fake: "episodes.next" crosses the missing season, "upcoming" goes out cached and then rebuilt,
// "calendar" goes out loading and then final with Trakt's air time, and "calendar.json" is kept
// in the cache folder.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "runtime/time.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_lists.h"
#include "support/node_peer.h"
#include "support/started_core.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;

// Each captured text is an envelope: "t" equal to "e" marks an event, "n" is its name and "v" its
// value. The result keeps posting order and starts at the oldest text captured, so a later call
// returns the earlier values again.
std::vector<Json> events(const std::string& name) {
    std::vector<Json> out;
    for (const auto& text : Capture::instance().texts()) {
        Json message = Json::parse(text);
        if (message["t"] == "e" && message["n"] == name) out.push_back(message["v"]);
    }
    return out;
}

// Polls for about 30 s of real time (600 rounds of 50 ms) and gives back the oldest value that
// fits, even one posted before the call. The condition therefore has to tell the wanted state from
// earlier ones by its content. A timeout gives nullopt.
std::optional<Json> event(const std::string& name, const std::function<bool(const Json&)>& wanted) {
    for (int i = 0; i < 600; ++i) {
        for (const auto& v : events(name))
            if (wanted(v)) return v;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

Json call(const std::string& name, const Json& args = Json::object()) {
    return test::submit_value(name, args, std::chrono::seconds(15));
}

// Adding days on sys_days carries over month and year ends: -1 on 1 March gives the last day of
// February. "Today" depends on the zone in force, so TZ has to be set before the first call.
std::string day(int from_today) {
    using namespace std::chrono;
    auto today = time::local_day(wall_ms()).value();
    return time::format_day(time::Day(sys_days(today) + days(from_today)));
}

TEST(EpisodesPeer, NextUpcomingAndCalendarOnAStartedCore) {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    test::NodePeer peer(vt::test::tree_path(VT_EPISODES_PEER_SCRIPT));
    ASSERT_GT(peer.port(), 0) << "the episodes peer did not start";
    test::FakeLists trakt;
    trakt.require({{"trakt-api-version", "2"}});
    // At 02:30 UTC yesterday the episode is at least 21.5 hours old whenever the test runs, so it
    // counts as aired. The odd hour also shows later that the time came from Trakt and wasn't
    // filled in as midnight.
    const std::string aired = day(-1) + "T02:30:00.000Z";
    trakt.answer(
        "/shows/tt0100001/seasons/3?extended=full",
        Json::array({{{"season", 3}, {"number", 1}, {"title", "Return"}, {"first_aired", aired}}})
            .dump());
    test::ScratchDir dir;
    // The list the last run left: the core posts it before it rebuilds.
    const Json cached =
        Json::array({{{"media", {{"id", "tt0100001"}, {"type", "series"}, {"name", "Peer Show"}}},
                      {"video", {{"id", "cached"}}},
                      {"airsAt", 1},
                      {"updated", 1},
                      {"watchedVideoId", "tt0100001:1:10"}}});
    {
        // The preferences have to be on disk before the core starts, as it reads them from this
        // folder. flush_all writes out the pending save, and the block lets go of this handle
        // before the core opens the file.
        std::filesystem::create_directories(dir / "data");
        auto prefs = store::load_prefs(dir / "data" / "prefs.json");
        store::update_prefs(*prefs, [&](store::PrefsData& d) { d.upcoming_cache = cached; });
        save::flush_all();
    }
    // The poster is set before the start, otherwise the cached "upcoming" sent during the start
    // would not be captured.
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(dir / "data", dir / "cache", "0.3.12", {{"TRAKT", trakt.base()}});
    ASSERT_TRUE(event("upcoming", [&](const Json& v) { return v == cached; }));

    call("addons.install", {{"url", peer.base() + "/manifest.json"}});
    const Json show = {{"id", "tt0100001"}, {"type", "series"}, {"name", "Peer Show"}};
    // Episode 10 ends season 1 and season 2 is missing, so the answer has to be the first episode
    // of season 3.
    EXPECT_EQ(call("episodes.next", {{"metaId", "tt0100001"}, {"videoId", "tt0100001:1:10"}})["id"],
              "tt0100001:3:1");
    EXPECT_EQ(call("episodes.next", {{"metaId", "tt0100001"}, {"videoId", "tt0100001:3:1"}}),
              Json(nullptr)); // the next one is still to come
    EXPECT_EQ(call("episodes.next", {{"metaId", "tt0100002"}, {"videoId", "x"}}), Json(nullptr));

    call("library.add", {{"meta", show}});
    // 2990 of 3000 ms is over 99 %, which counts as finished, so the series gets an upcoming entry
    // for the episode after 1:10.
    call("progress.save", {{"meta", show},
                           {"videoId", "tt0100001:1:10"},
                           {"positionMs", 2990},
                           {"durationMs", 3000}});
    // The cached list also has one entry, but its video id is "cached", so only the rebuilt list
    // fits.
    auto rebuilt = event("upcoming", [](const Json& v) {
        return v.size() == 1 && v[0]["video"]["id"] == "tt0100001:3:1";
    });
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ((*rebuilt)[0]["watchedVideoId"], "tt0100001:1:10");

    // The series count tells this body from a calendar made while the library was still empty.
    auto final_body = event(
        "calendar", [](const Json& v) { return v["loading"] == false && v["seriesCount"] == 1; });
    ASSERT_TRUE(final_body);
    bool loading_first = false;
    for (const auto& v : events("calendar"))
        if (v["loading"] == true && v["seriesCount"] == 1) loading_first = true;
    EXPECT_TRUE(loading_first);
    const Json& entries = (*final_body)["episodes"];
    ASSERT_EQ(entries.size(), 12u); // ten of season 1, two dated of season 3; no special, no TBA
    const auto found = std::find_if(entries.begin(), entries.end(), [](const Json& e) {
        return e["video"]["id"] == "tt0100001:3:1";
    });
    ASSERT_NE(found, entries.end());
    EXPECT_EQ((*found)["timeKnown"], true);
    EXPECT_EQ((*found)["airsAt"], time::rfc3339_ms(aired).value());
    EXPECT_EQ(trakt.refused, 0);
    // Season 2 doesn't exist in the add-on's list, so Trakt must not be asked about it.
    EXPECT_EQ(trakt.count("/shows/tt0100001/seasons/2"), 0);
    // The file may be written after the event went out, so it gets up to 5 s (100 rounds of 50 ms)
    // to appear.
    for (int i = 0; i < 100 && !std::filesystem::exists(dir / "cache" / "calendar.json"); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(std::filesystem::exists(dir / "cache" / "calendar.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "calendar.json"));
    ASSERT_TRUE(test::first_update_check_ended());
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
