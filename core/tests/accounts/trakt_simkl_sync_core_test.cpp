// The Trakt and SIMKL syncs and pushes in a started core, on accounts already in "prefs.json":
// the loops' first runs and "trakt.sync"/"simkl.sync" import into records.json, and playback,
// watched marks and library changes reach both fakes.
#include "dispatch/bridge.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "store/save.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_scrobbler_library.h"
#include "support/reply.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The core in this test runs on real time, so waiting means polling: the first check is immediate,
// then up to 400 rounds of 50 ms give a condition about 20 seconds before the answer is false.
bool eventually(const std::function<bool()>& ok) {
    for (int i = 0; i < 400; ++i) {
        if (ok()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The value of a record as records.json holds it on disk, or null.
Json on_disk(const fs::path& file, const std::string& key) {
    // The error code form keeps a file system error from throwing. A file not saved yet gives
    // null, so callers can start polling before the first save.
    std::error_code ec;
    if (!fs::exists(file, ec)) return nullptr;
    // The file is read anew on each call, so a poll sees the latest save; one that can't be read
    // gives null and the poll goes on.
    auto stored = store::read_store_file(test::slurp(file));
    if (!stored) return nullptr;
    // A deleted record, or one without a value, counts as absent even though its key is still in
    // the file.
    for (const auto& record : stored->records)
        if (record.key == key && record.value && !record.deleted) return *record.value;
    return nullptr;
}

// The body is compared as text, so member order and number format matter. Callers ask for a count
// of 1, which a push sent twice fails as well.
std::size_t posted(const test::FakeService& fake, const std::string& path,
                   const std::string& body) {
    std::size_t n = 0;
    for (const auto& seen : fake.log())
        if (seen.method == "POST" && seen.path == path && seen.body == body) ++n;
    return n;
}

// A command that answers before its work ends: a success whose value is null (an unknown
// method's failure has no "v" either, so the success itself is checked).
bool answered_null(const std::string& name) {
    // The order of the tests matters: "v" is looked up only once it is known to be there.
    const Json r = test::reply(name, Json::object());
    return r.is_object() && r.value("ok", false) && r.contains("v") && r["v"].is_null();
}

TEST(TraktSimklSyncInCore, ImportsAndPushesThroughTheCommands) {
    test::TraktLibrary trakt;
    test::SimklLibrary simkl;
    ::setenv("VANTREL_TRAKT_CLIENT_ID", test::FakeTrakt::kClientId, 1);
    ::setenv("VANTREL_SIMKL_CLIENT_ID", test::FakeSimkl::kClientId, 1);
    test::ScratchDir dir;
    const fs::path data = dir / "data";
    fs::create_directories(data);
    {
        // The accounts are written through a prefs store of the test's own, whose handle is
        // dropped at the end of this block, before the core starts on the same directory.
        auto [access, refresh] = trakt.issue();
        simkl.accept("simkl-core-token");
        auto prefs = store::load_prefs(data / "prefs.json");
        store::update_prefs(*prefs, [&](store::PrefsData& d) {
            d.trakt = Json{{"default",
                            {{"access", access},
                             {"refresh", refresh},
                             {"expires", wall_ms() + 30LL * 86'400'000}}}};
            d.simkl = Json{{"default", {{"access", "simkl-core-token"}}}};
        });
        // start_core gets only the data directory, so the accounts have to be in the file by then.
        store::flush_all();
    }
    // Both watches exist before the core starts and no command asks for them, so their import
    // proves that the loops run by themselves.
    trakt.watch_movie("tt0111161", "The Shawshank Redemption", 1994, "2026-06-01T12:00:00.000Z");
    simkl.watch_episode("shows", "tt0903747", 1, 2, "2026-06-01T12:00:00Z");

    // Set before the start, so that what the core posts from its first moment on reaches Capture.
    bridge::set_poster(&test::Capture::post);
    bridge::set_port(3);
    test::start_core(data, dir / "cache", "0.3.12",
                     {{"TRAKT", trakt.base()}, {"SIMKL", simkl.base()}});
    const fs::path records = data / "records.json";

    // The loops' first runs.
    EXPECT_TRUE(eventually([&] {
        // on_disk gives null until the record is saved, so is_object doubles as the test for
        // presence. An episode's key is show:season:episode, here season 1, episode 2.
        return on_disk(records, "profiles/default/progress/tt0111161").is_object() &&
               on_disk(records, "profiles/default/progress/tt0903747:1:2").is_object();
    }));
    const Json film = on_disk(records, "profiles/default/progress/tt0111161");
    EXPECT_EQ(film["position"], 1);
    EXPECT_EQ(film["media"]["name"], "The Shawshank Redemption");

    // The commands answer before the work ends, and the work lands.
    ASSERT_TRUE(eventually(
        [&] { return test::reply("trakt.state", Json::object())["v"]["syncing"] == false; }));
    // Added only after the first run has ended: a sync asked for during a run ends at once, and
    // this film would then wait for a later run.
    trakt.watch_movie("tt0068646", "The Godfather", 1972, "2026-06-02T12:00:00.000Z");
    EXPECT_TRUE(answered_null("trakt.sync"));
    EXPECT_TRUE(eventually(
        [&] { return on_disk(records, "profiles/default/progress/tt0068646").is_object(); }));
    ASSERT_TRUE(eventually(
        [&] { return test::reply("simkl.state", Json::object())["v"]["syncing"] == false; }));
    // The first run left pulledAt at its own start, and the next asks only for changes since a
    // minute before that. Stamping the new item an hour ahead puts it inside that window.
    simkl.clock(wall_ms() + 3'600'000);
    // A plan-to-watch title becomes a library entry and not progress, so the library key is the
    // one polled below.
    simkl.put_item("movies", "tt0133093", "The Matrix", "plantowatch");
    EXPECT_TRUE(answered_null("simkl.sync"));
    EXPECT_TRUE(eventually(
        [&] { return on_disk(records, "profiles/default/library/tt0133093").is_object(); }));

    // Playback, a watched mark and a library change reach both services.
    const Json meta = {{"id", "tt0137523"}, {"type", "movie"}, {"name", "Fight Club"}};
    EXPECT_EQ(test::reply("playback.update", Json{{"meta", meta},
                                                  {"videoId", "tt0137523"},
                                                  {"positionMs", 60'000},
                                                  {"durationMs", 8'000'000},
                                                  {"playing", true}})["ok"],
              true);
    // Progress is a percentage: 60'000 of 8'000'000 ms is 0.75.
    const std::string scrobble = R"({"movie":{"ids":{"imdb":"tt0137523"}},"progress":0.75})";
    EXPECT_TRUE(eventually([&] {
        return posted(trakt, "/scrobble/start", scrobble) == 1 &&
               posted(simkl, "/scrobble/start", scrobble) == 1;
    }));
    EXPECT_EQ(
        test::reply("progress.markWatched", Json{{"meta", meta}, {"videoId", "tt0137523"}})["ok"],
        true);
    EXPECT_EQ(test::reply("library.add", Json{{"meta", meta}})["ok"], true);
    // The replies above don't wait for the pushes, so the fakes are polled. Trakt is checked by
    // what its fake now holds, SIMKL by the exact bodies, in which the empty "shows" list is sent
    // too.
    EXPECT_TRUE(eventually([&] {
        return trakt.watched("tt0137523") && trakt.listed("tt0137523") &&
               posted(simkl, "/sync/history",
                      R"({"movies":[{"ids":{"imdb":"tt0137523"}}],"shows":[]})") == 1 &&
               posted(simkl, "/sync/add-to-list",
                      R"({"movies":[{"to":"plantowatch","ids":{"imdb":"tt0137523"}}],)"
                      R"("shows":[]})") == 1;
    }));
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
