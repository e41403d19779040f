// The "livetv." rows and the refresh against the fake provider: adding and removing sources, the
// state object, the events of a pass, folding, the cache's age, failures and the stored list
// read back by python.
#include "livetv/guide.h"
#include "livetv/refresh.h"
#include "livetv/sources.h"
#include "livetv_rig.h"
#include "runtime/clock.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace vt::livetv {
namespace {

using namespace test;

// An unknown method also gets the "not ready" answer, so readiness is checked before the name is
// looked up. The second argument of Rows leaves the state out.
TEST(LiveTvRows, NothingAnswersBeforeTheState) {
    Rows rows({}, false);
    EXPECT_EQ(rows.call("livetv.state"), "Live TV isn't ready");
    EXPECT_EQ(rows.call("livetv.refresh"), "Live TV isn't ready");
    EXPECT_EQ(rows.call("livetv.frob"), "Live TV isn't ready");
    Rows ready;
    EXPECT_EQ(ready.call("livetv.frob"), "unknown method livetv.frob");
    EXPECT_EQ(ready.call("livetv.removeSource"), "missing id");
    // A blank id counts as a missing one.
    EXPECT_EQ(ready.call("livetv.removeSource", {{"id", " "}}), "missing id");
}

// The detail line of a playlist is its address without the query, so the username and password in
// it stay out of the state. An xtream source shows server and user instead.
TEST(LiveTvRows, TheStateObjectBeforeAnyRefresh) {
    Rows rows;
    rows.store_sources(
        Json::array({m3u_source("s0123456789ab", "P", "http://h/get.php?username=u&password=p"),
                     Json{{"id", "s1"},
                          {"kind", "xtream"},
                          {"name", "X"},
                          {"server", "http://x:8080"},
                          {"username", "bob"}},
                     Json{{"id", "s2"},
                          {"kind", "Xtream"},
                          {"name", "Y"},
                          {"url", "http://y/list"},
                          {"server", "http://x"},
                          {"username", "bob"}}}));
    // Compared as text, so the order of the keys counts too. The kind is matched by exact case:
    // "Xtream" isn't "xtream", and s2 therefore shows its url although it has a server and a user.
    EXPECT_EQ(rows.call("livetv.state"),
              "ok: "
              R"({"sources":[{"id":"s0123456789ab","kind":"m3u","name":"P","detail":)"
              R"("http://h/get.php"},{"id":"s1","kind":"xtream","name":"X","detail":)"
              R"("http://x:8080 · bob"},{"id":"s2","kind":"Xtream","name":"Y","detail":)"
              R"("http://y/list"}],"loading":false,"error":null,"countries":[],)"
              R"("shownCountries":[],"englishOnly":false,"otherLanguage":0,"loadedAt":0,)"
              R"("channels":0,"guide":0})");
}

TEST(LiveTvRows, AddSourceFailuresSaveNothing) {
    Rows rows;
    rows.iptv.fail("/gone.m3u", 404);
    rows.iptv.serve("/page.html", "<html>hello</html>", "text/html");
    rows.iptv.serve("/empty.m3u", "#EXTM3U\n#EXTINF:-1,No address\n");
    struct Case {
        Json args;
        std::string reply;
    };
    // The first four rows fail on their arguments alone, with no usable http address in url. The
    // other three get as far as a download, and the 404 reply names the host without the query.
    const Case cases[] = {
        {Json::object(), std::string(kPasteLink)},
        {{{"url", "ftp://h/list.m3u"}}, std::string(kPasteLink)},
        {{{"url", "htt"}}, std::string(kPasteLink)},
        {{{"kind", "Xtream"}, {"server", "http://h"}}, std::string(kPasteLink)},
        {{{"url", rows.iptv.url("/gone.m3u?password=SECRET")}}, "127.0.0.1 answered 404"},
        {{{"url", rows.iptv.url("/page.html")}}, std::string(kNotAPlaylist)},
        {{{"url", rows.iptv.url("/empty.m3u")}}, std::string(kNoChannels)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows.call("livetv.addSource", c.args), c.reply) << c.args.dump();
    // Nothing is expected to listen on port 1, so the connection fails. The spaces around the
    // address are trimmed first, and only the start of the reply is compared because the rest is
    // the system's own reason.
    auto down = rows.call("livetv.addSource", {{"url", "  http://127.0.0.1:1/x?password=SECRET"}});
    EXPECT_TRUE(down.starts_with("Couldn't reach 127.0.0.1: ")) << down;
    EXPECT_EQ(down.find("SECRET"), std::string::npos);
    // A null value and not an empty list: a failed add doesn't even create the stored section.
    EXPECT_EQ(rows.stored_iptv(), Json());
    EXPECT_TRUE(events("livetv").empty()); // no refresh started
}

TEST(LiveTvRows, AddSourceLoadsSavesAndRefreshesFromTheCache) {
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    // The same playlist compressed. Its cache file is compared with the plain text below, so the
    // copy has to be unpacked before it is saved.
    rows.iptv.serve("/list.m3u.gz", python_gzip({kPlaylist}), "application/gzip");
    EXPECT_EQ(rows.add("/list.m3u", {{"name", "Mine"},
                                     {"epgUrl", " http://g/e.xml "},
                                     {"username", "ignored"},
                                     {"password", "ignored"}}),
              R"(ok: {"channels":3})");
    ASSERT_TRUE(passes_ended(1));
    EXPECT_EQ(rows.add("/list.m3u.gz?token=abc"), R"(ok: {"channels":3})");
    ASSERT_TRUE(passes_ended(2));
    // The fake counts by path without the query, so the request with "?token=abc" is counted under
    // "/list.m3u.gz".
    EXPECT_EQ(rows.iptv.count("/list.m3u"), 1u); // the refreshes read the trial's copies
    EXPECT_EQ(rows.iptv.count("/list.m3u.gz"), 1u);

    const Json state = rows.state_object();
    ASSERT_EQ(state["sources"].size(), 2u);
    EXPECT_EQ(state["sources"][0]["name"], "Mine");
    EXPECT_EQ(state["sources"][1]["name"], "127.0.0.1"); // the host when no name is given
    EXPECT_EQ(state["sources"][1]["detail"], rows.iptv.url("/list.m3u.gz"));
    // Two sources with the same three channels add up to 6: channels aren't merged across sources.
    EXPECT_EQ(state["channels"], 6);
    for (const auto& s : state["sources"]) {
        const std::string id = s["id"];
        EXPECT_TRUE(is_cache_id(id)) << id;
        // Owner only, as a playlist can hold addresses with credentials in them.
        EXPECT_EQ(mode_of(rows.file(id + ".m3u")), 0600u);
        EXPECT_EQ(slurp(rows.file(id + ".m3u")), kPlaylist);
    }
    // Only the playlist's own fields are stored, python reads them back as written.
    const Json stored = rows.stored_iptv()["sources"][0];
    // The stored address keeps what a refresh needs, while the detail in the state has the query
    // cut off.
    EXPECT_EQ(stored["url"], rows.iptv.url("/list.m3u"));
    EXPECT_EQ(stored["epgUrl"], "http://g/e.xml");
    EXPECT_EQ(stored["kind"], "m3u");
    for (const char* unused : {"server", "username", "password"})
        EXPECT_EQ(stored[unused], "") << unused;
    // No event or log text carries the query.
    for (const auto& text : Capture::instance().texts())
        EXPECT_EQ(text.find("token=abc"), std::string::npos) << text;
}

TEST(LiveTvRefresh, APassPostsThreeStatesThenTheChannels) {
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    rows.store_sources(Json::array({m3u_source("s0123456789ab", "A", rows.iptv.url("/list.m3u"))}));
    async::block_on(refresh_sources(rows.state, false));
    std::vector<std::pair<std::string, Json>> posted;
    for (const auto& text : Capture::instance().texts()) {
        auto m = Json::parse(text);
        posted.emplace_back(m["n"], m["v"]);
    }
    // An assert, because the lines below index up to posted[3].
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].first, "livetv");
    EXPECT_EQ(posted[0].second["loading"], true);
    EXPECT_EQ(posted[0].second["channels"], 0);
    EXPECT_EQ(posted[1].first, "livetv");
    EXPECT_EQ(posted[1].second["channels"], 3);
    EXPECT_GT(posted[1].second["loadedAt"].get<std::int64_t>(), 0);
    // The channels are published while the pass is still loading, so they can be shown before the
    // rest of it is done.
    EXPECT_EQ(posted[1].second["loading"], true);
    EXPECT_EQ(posted[2].first, "livetv");
    EXPECT_EQ(posted[2].second["loading"], false);
    EXPECT_EQ(posted[2].second["error"], nullptr);
    // The channels event carries an empty object: it tells that the list changed, not what is in
    // it.
    EXPECT_EQ(posted[3], std::make_pair(std::string("livetvChannels"), Json::object()));
    // The channels as the reader made them, in playlist order.
    std::shared_lock lock(rows.state->channels_lock);
    // The list is read under the shared lock because passes replace it from other threads.
    ASSERT_EQ(rows.state->channels.size(), 3u);
    EXPECT_EQ(rows.state->channels[1].group(), "Sport");
    EXPECT_EQ(rows.state->channels[0].country(), "UK");
}

// Each state of a pass goes out with a version: one built before the pass, posted after it
// (as a publish from another thread that lost the race would be), is dropped.
TEST(LiveTvRefresh, AnOlderStateNeverFollowsAPasssOwn) {
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    rows.store_sources(Json::array({m3u_source("s0123456789ab", "A", rows.iptv.url("/list.m3u"))}));
    // Taken before the pass, so its version is older than those the pass posts, and posting it
    // afterwards must have no effect.
    const auto early = rows.state->published.snapshot();
    async::block_on(refresh_sources(rows.state, false));
    rows.state->published.post(early);
    const auto states = events("livetv");
    ASSERT_FALSE(states.empty());
    // Compares the last event with a state built now, so the late post would show up even if it
    // differed in a single field.
    EXPECT_EQ(states.back().dump(), build_state(*rows.state).dump());
    EXPECT_EQ(states.back()["channels"], 3);
}

// The first pass is held inside its download while more requests arrive. However many there are,
// one further pass follows, and it is forced if at least one of them was.
TEST(LiveTvRefresh, RequestsDuringAPassFoldIntoOneFollowUp) {
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    rows.store_sources(Json::array({m3u_source("s0123456789ab", "A", rows.iptv.url("/list.m3u"))}));
    struct Case {
        bool first_forced;
        std::vector<bool> during; // true: "livetv.refresh"
        std::size_t requests;     // the forced follow-up downloads again
    };
    // Three forced requests give 2 downloads, the held one and one for the follow-up. A plain
    // request gives 1, since the follow-up finds the copy just saved. One forced among plain ones
    // gives 2 again. The first pass is forced in these rows, because a plain one would read the
    // copy left by the row before and never reach the held server.
    const Case cases[] = {
        {true, {true, true, true}, 2}, {true, {false}, 1}, {true, {false, true}, 2}};
    for (const auto& c : cases) {
        // The rows share one state and one capture, so events and requests of the last row are
        // cleared before the next is counted.
        Capture::instance().clear();
        bridge::clear_last_events();
        rows.iptv.clear_log();
        rows.iptv.hold();
        spawn_refresh(rows.state, c.first_forced);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (rows.iptv.waiting() == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        // One waiting request proves that the pass is in its download; without this the requests
        // below might come before it began or after it ended.
        ASSERT_EQ(rows.iptv.waiting(), 1u);
        // These calls have to return while the server is still held. If they waited for the pass,
        // release would never be reached and the test would hang.
        for (bool forced : c.during) {
            if (forced)
                EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
            else
                async::block_on(refresh_sources(rows.state, false)); // returns at once
        }
        rows.iptv.release();
        ASSERT_TRUE(passes_ended(2));
        // Two passes have been seen, but an extra one could still be on its way; the pause gives
        // it time to appear before the events are counted.
        std::this_thread::sleep_for(200ms); // no third pass follows
        EXPECT_EQ(events("livetvChannels").size(), 2u);
        EXPECT_EQ(rows.iptv.requests(), c.requests);
        EXPECT_FALSE(rows.state_object()["loading"].get<bool>());
    }
}

TEST(LiveTvRefresh, NoRequestWithinTwelveHoursUnlessForced) {
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    rows.store_sources(Json::array({m3u_source("s0123456789ab", "A", rows.iptv.url("/list.m3u"))}));
    async::block_on(refresh_sources(rows.state, false));
    EXPECT_EQ(rows.iptv.requests(), 1u);
    // Moves the file's time back instead of waiting. One minute short of twelve hours still counts
    // as fresh, so the count stays at 1.
    age(rows.file("s0123456789ab.m3u"), 11h + 59min);
    async::block_on(refresh_sources(rows.state, false));
    EXPECT_EQ(rows.iptv.requests(), 1u);
    EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
    // The reply comes before the pass is done, so its end is waited for. The two earlier passes
    // count as well, which makes this the third.
    ASSERT_TRUE(passes_ended(3));
    EXPECT_EQ(rows.iptv.requests(), 2u);
    // The server down: the cached copy of any age, and no error line.
    rows.iptv.fail("/list.m3u", 503);
    // Far past the twelve hours, and the pass is forced too, so the copy is used only because the
    // download failed.
    age(rows.file("s0123456789ab.m3u"), 48h);
    async::block_on(refresh_sources(rows.state, true));
    const Json state = rows.state_object();
    EXPECT_EQ(state["error"], nullptr);
    EXPECT_EQ(state["channels"], 3);
}

TEST(LiveTvRefresh, FailingSourcesGiveOneLineEach) {
    Rows rows;
    rows.iptv.fail("/gone.m3u", 404);
    rows.iptv.serve("/page.html", "<html>", "text/html");
    rows.iptv.serve("/list.m3u", kPlaylist);
    rows.store_sources(Json::array(
        {m3u_source("s00000000000a", "A", rows.iptv.url("/gone.m3u")),
         m3u_source("s00000000000b", "B", rows.iptv.url("/list.m3u")),
         m3u_source("s00000000000c", "C", rows.iptv.url("/page.html")),
         Json{{"id", "s1"}, {"kind", "xtream"}, {"name", "X"}, {"server", "http://127.0.0.1:1"}}}));
    async::block_on(refresh_sources(rows.state, false));
    const Json state = rows.state_object();
    const std::string error = state["error"];
    // The lines follow the order of the stored list and start with the source's name. B loaded and
    // has no line. The text after the last colon depends on the system and isn't compared.
    EXPECT_TRUE(error.starts_with("A: 127.0.0.1 answered 404\nC: That link isn't an M3U "
                                  "playlist.\nX: Couldn't reach 127.0.0.1: "))
        << error;
    // One failing source doesn't hold back the others: the three channels are B's.
    EXPECT_EQ(state["channels"], 3);
    // The Xtream entry stays whole in the saved list.
    EXPECT_EQ(rows.stored_iptv()["sources"][3]["kind"], "xtream");
}

TEST(LiveTvRefresh, AnUnreadableListIsNeverOverwritten) {
    Rows rows;
    // The first entry is sound and the second has a null url, which is enough to make the list as
    // a whole unreadable.
    const Json sources = Json::array(
        {m3u_source("s00000000000a", "A", "http://a"),
         Json{{"id", "s00000000000b"}, {"kind", "m3u"}, {"name", "B"}, {"url", nullptr}}});
    // Writes the section directly, with favorites beside the sources, to check that neither is
    // touched by what follows.
    store::update_prefs(*rows.prefs, [&](store::PrefsData& d) {
        d.iptv = Json{{"favorites", Json::array({"x"})}, {"sources", sources}};
    });
    rows.iptv.serve("/list.m3u", kPlaylist);
    async::block_on(refresh_sources(rows.state, true));
    EXPECT_EQ(rows.state_object()["sources"], Json::array()); // reads as none
    // The playlist itself would load. The add is refused because saving it would replace a list
    // that couldn't be read, and with it the sound entry.
    EXPECT_EQ(rows.add("/list.m3u"), std::string(kSourcesUnreadable));
    EXPECT_EQ(rows.call("livetv.removeSource", {{"id", "s00000000000a"}}),
              std::string(kSourcesUnreadable));
    const Json stored = rows.stored_iptv();
    EXPECT_EQ(stored["sources"], sources);
    EXPECT_EQ(stored["favorites"], Json::array({"x"}));
    // Zero also covers the add: it is turned down before the trial download.
    EXPECT_EQ(rows.iptv.requests(), 0u);
}

// Adding is a read, a change and a write of the stored list. Two adds that both read the same list
// would lose one source, and the final count would be below 8.
TEST(LiveTvRefresh, ConcurrentAddsAndPassesLoseNoSource) {
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    std::vector<async::TaskHandle<Outcome>> adds;
    for (int i = 0; i < 8; ++i) {
        Source s;
        s.kind = "m3u";
        s.url = rows.iptv.url("/list.m3u?n=" + std::to_string(i));
        // The task takes s by copy, because the loop's own s is gone when the iteration ends and
        // the task may run later.
        adds.push_back(async::spawn(
            [state = rows.state, s](async::CancelToken) { return handle_add_source(state, s); }));
    }
    for (auto& a : adds) {
        auto out = async::block_on(a.join());
        // Two levels: an empty result means the task was aborted, and a result that holds an error
        // is a refused add.
        ASSERT_TRUE(out && *out) << (out && !*out ? out->error() : "aborted");
    }
    ASSERT_TRUE(passes_ended(1));
    async::block_on(refresh_sources(rows.state, false)); // after every queued pass
    EXPECT_EQ(rows.stored_iptv()["sources"].size(), 8u);
    EXPECT_EQ(rows.state_object()["sources"].size(), 8u);
}

TEST(LiveTvRefresh, APassThatEndsAbnormallyLeavesRefreshWorking) {
    auto faults = std::make_shared<std::atomic<int>>(1);
    Seams seams;
    seams.pass_step = [faults](int step) {
        // fetch_sub returns the value from before, so the first arrival at step 7 sees 1 and
        // throws and later ones see 0 or less. The step is tested first so that other steps don't
        // use up the fault.
        if (step == 7 && faults->fetch_sub(1) > 0) throw std::runtime_error("injected");
    };
    Rows rows(seams);
    rows.iptv.serve("/list.m3u", kPlaylist);
    rows.store_sources(Json::array({m3u_source("s0123456789ab", "A", rows.iptv.url("/list.m3u"))}));
    async::block_on(refresh_sources(rows.state, false));
    Json state = rows.state_object();
    // The exception doesn't reach the caller of refresh_sources; it ends as an error line in the
    // state, with loading turned off.
    EXPECT_EQ(state["error"], std::string(kPassStopped));
    EXPECT_EQ(state["loading"], false);
    // The channels event is posted for a broken pass too, so whoever waits for the end of a pass
    // isn't left waiting.
    EXPECT_EQ(events("livetvChannels").size(), 1u);
    EXPECT_EQ(events("livetv").back()["error"], std::string(kPassStopped));
    // A flag left set here would make later requests look like ones already queued.
    EXPECT_FALSE(rows.state->status.queuedRefresh);
    // The next request runs a whole pass.
    async::block_on(refresh_sources(rows.state, false));
    state = rows.state_object();
    EXPECT_EQ(state["error"], nullptr);
    EXPECT_EQ(state["channels"], 3);
}

TEST(LiveTvRows, RemoveSourceDeletesOnlyThatSourcesFiles) {
    Rows rows;
    // The ids differ in the last character only, so a match on less than the full id would delete
    // the other source's files.
    const std::string id = "s0123456789ab", other = "s0123456789ac";
    rows.store_sources(
        Json::array({m3u_source(id, "A", "http://a"), m3u_source(other, "B", "http://b")}));
    const std::vector<std::string> mine = {id + ".m3u", id + "-streams.json",
                                           id + "-guide-00112233aabb.xml"};
    // The notes file starts with the id but has none of the cache name forms, and "s.m3u" is what
    // the bare "s" would name.
    const std::vector<std::string> kept = {other + ".m3u", other + "-guide-00112233aabb.xml",
                                           id + "-notes.txt", "s.m3u"};
    for (const auto& n : mine)
        spit(rows.file(n), "x");
    for (const auto& n : kept)
        spit(rows.file(n), "x");
    // A bare "s" (or any other odd id) matches no file.
    EXPECT_EQ(rows.call("livetv.removeSource", {{"id", "s"}}), "ok: null");
    for (const auto& n : mine)
        EXPECT_TRUE(fs::exists(rows.file(n))) << n;
    EXPECT_EQ(rows.stored_iptv()["sources"].size(), 2u); // rewritten unchanged
    EXPECT_EQ(rows.call("livetv.removeSource", {{"id", id}}), "ok: null");
    for (const auto& n : mine)
        EXPECT_FALSE(fs::exists(rows.file(n))) << n;
    for (const auto& n : kept)
        EXPECT_TRUE(fs::exists(rows.file(n))) << n;
    EXPECT_EQ(rows.stored_iptv()["sources"], Json::array({m3u_source(other, "B", "http://b")}));
    EXPECT_EQ(rows.state_object()["sources"].size(), 1u); // at once, before the refresh
    // Both calls ask for a refresh, also the one that removed nothing.
    ASSERT_TRUE(passes_ended(2));
}

TEST(LiveTvRefresh, TheLoopWaitsSixHoursOfTheClock) {
    async::ManualClock clock;
    async::ScopedClock use(clock);
    Rows rows;
    rows.iptv.serve("/list.m3u", kPlaylist);
    auto loop = async::spawn(
        [state = rows.state](async::CancelToken token) { return refresh_loop(state, token); });
    // The clock may move only once the loop is asleep; otherwise the sleep would be counted from
    // the later time and the six hours would not be up when expected.
    ASSERT_TRUE(clock.await_sleepers(1));
    clock.advance(6h); // no sources: nothing
    ASSERT_TRUE(clock.await_sleepers(1));
    EXPECT_TRUE(events("livetv").empty());
    rows.store_sources(Json::array({m3u_source("s0123456789ab", "A", rows.iptv.url("/list.m3u"))}));
    // Five hours and then one make up the same six-hour sleep, so there is no new sleeper to wait
    // for in between.
    clock.advance(5h);
    // Real time, not the manual clock: it gives a loop that woke too early a chance to post.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(events("livetv").empty());
    clock.advance(1h);
    ASSERT_TRUE(passes_ended(1));
    EXPECT_EQ(rows.state_object()["channels"], 3);
    ASSERT_TRUE(clock.await_sleepers(1));
    loop.abort();
    // An aborted task joins with no value.
    EXPECT_FALSE(async::block_on(loop.join()));
}

// With a source stored, the start's pass is under way from the moment the state answers, before
// its first step: a guide asked then is still loading, not a guide without programmes.
TEST(LiveTvStart, InitMakesThePrivateFolderKeepsTheFirstStateAndItsPassIsUnderWay) {
    ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    // Stored before init, because init starts the first pass by itself and must find a source.
    store::update_prefs(*prefs, [](store::PrefsData& d) {
        d.iptv = Json{{"sources", {m3u_source("s00000000000a", "A", "http://127.0.0.1:1/a.m3u")}}};
    });
    auto go = std::make_shared<std::atomic<bool>>(false);
    Seams seams;
    // Keeps the pass at step 1 until go is set. The flag is shared, so it lives as long as the
    // seam that reads it, even if the test returns first.
    seams.pass_step = [go](int step) {
        while (step == 1 && !*go)
            std::this_thread::sleep_for(1ms);
    };
    // Holds only if nothing in this process has called init before, since the first state is kept
    // for good.
    EXPECT_EQ(current(), nullptr);
    auto first = init(prefs, dir / "cache", seams);
    // Up to where go is set the checks are EXPECT: a failed ASSERT would return with the pass
    // still spinning in step 1.
    EXPECT_EQ(mode_of(dir / "cache" / "livetv"), 0700u);
    EXPECT_EQ(current(), first);
    // The widest range there is, so the answer can't be down to a window that misses the
    // programmes.
    const auto guide =
        handle_guide(*first, {"s00000000000a:one"}, 0, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(guide ? guide->dump() : guide.error(), kGuideLoading);
    // The second call gives back the first state and ignores its own folder, as the next line
    // confirms.
    EXPECT_EQ(init(prefs, dir / "other"), first);
    EXPECT_EQ(first->folder, dir / "cache" / "livetv");
    *go = true;
    // Waits for the pass to end, so that it isn't still working in the scratch folder when the
    // test leaves.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(first->status_lock);
        return !first->status.loading;
    }));
}

} // namespace
} // namespace vt::livetv
