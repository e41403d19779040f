// Opening a torrent source (the debrid services, the local engine, their messages) and best play
// over fake add-ons: the link cache shortcut, exclusions, binge groups, the five attempts with
// their statuses, the failure texts and what is remembered.
#include "best_rig.h"
#include "debrid/debrid_rig.h"
#include "runtime/clock.h"
#include "streams/best_play.h"
#include "streams/open_source.h"
#include "streams/text.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vt;
using streams::play::PlayStart;
using namespace std::chrono_literals;

namespace {

const std::string kHash = "0123456789abcdef0123456789abcdef01234567";
// The same digits as kHash in capitals. A stream given this hash and a result compared with kHash
// together show that the hash was lowered on the way.
const std::string kUpperHash = "0123456789ABCDEF0123456789ABCDEF01234567";

// The values go by position, so a change in the order of debrid::Credential's fields has to be
// followed here.
debrid::Credential key(const std::string& token) {
    return {token, {}, {}, {}, 0, {}, true, 0};
}

// Real-Debrid answers that the torrent isn't ready there.
void real_debrid_not_cached(test::DebridRig& rig) {
    // The only file is listed with selected 0 and links is empty, so the service has no link to
    // give for this torrent.
    rig.realdebrid.script("GET /rest/1.0/torrents/info/RDT1",
                          {{200, R"({"status":"waiting_files_selection","files":[
                            {"id":1,"path":"/a.mkv","bytes":5,"selected":0}],"links":[]})"}});
}

PlayStart engine_link(const addons::Stream& s) {
    PlayStart p;
    p.ok = true;
    p.url = "http://127.0.0.1:5/torrents/" + streams::text::lower(s.infoHash.value_or("")) +
            "/stream/0";
    p.title = "Engine";
    p.headers = Headers{{"Authorization", "Bearer local"}};
    p.source = streams::play::describe_source(s, "Engine");
    p.torrent = true;
    return p;
}

// There is an infoHash and no url, which is what makes the stream a torrent. The default title
// carries the name and year of test::movie_meta, so it counts as a match for that title.
Json torrent_stream(const std::string& name, const std::string& hash,
                    const std::string& title = "The.Long.Way.2019.1080p.WEB-DL") {
    return {{"name", name}, {"title", title}, {"infoHash", hash}};
}

// The binge group is a Json and not a string so that a test can also pass a number. Null leaves
// behaviorHints out altogether.
Json direct_stream(const std::string& name, const std::string& url, const std::string& title,
                   Json binge = nullptr) {
    Json s = {{"name", name}, {"title", title}, {"url", url}};
    if (!binge.is_null()) s["behaviorHints"] = {{"bingeGroup", binge}};
    return s;
}

// Distinct good hashes: 40 hex digits ending in n.
std::string hash_of(int n) {
    // n must be 0 to 9, since '0' + 10 is already ':' and no hex digit. hash_of(3) is 39 times 'a'
    // and then '3'.
    std::string h(40, 'a');
    h.back() = static_cast<char>('0' + n);
    return h;
}

} // namespace

// Each row opens the same torrent under another mix of setting, mark, account and service state,
// then checks who was asked as well as what came back. A right answer reached by asking the wrong
// party therefore still fails.
TEST(OpenSource, TorrentsGoToTheDebridServicesOrTheEngineAsTorrentDirectSays) {
    struct Case {
        const char* what;
        // The fields direct, marked, account and held set the scene; engine_asked and debrid_asked
        // are what must follow from it.
        bool direct;
        bool marked;
        bool account;
        bool held;
        bool engine_asked;
        bool debrid_asked;
        const char* answer; // the url's start, or the message
    };
    // In the second row an account holds the torrent and still no service is asked, so the mark
    // decides and not the account. The last two rows differ only in direct: the same refusal leads
    // to the engine in one and to the service's message in the other.
    const Case cases[] = {
        {"no service, direct off", false, false, false, false, false, false,
         "Connect a debrid service in Settings → Debrid to play torrents."},
        {"no mark, direct on: the engine only", true, false, true, true, true, false,
         "http://127.0.0.1:5/torrents/"},
        {"a mark: the service's link", false, true, true, true, false, true, "https://dl."},
        {"a mark, not held, direct on: then the engine", true, true, true, false, true, true,
         "http://127.0.0.1:5/torrents/"},
        {"a mark, not held, direct off: the service's words", false, true, true, false, false, true,
         "Not cached on Real-Debrid. Pick another source."},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset comes before the credential and the scripted answer, so that each row adds its
        // own state to a bare rig and takes nothing over from the row before.
        rig.reset();
        if (c.account) rig.service->store_credential(debrid::Provider::RealDebrid, key("rd-key"));
        if (!c.held) real_debrid_not_cached(rig);
        // calls() captures the engine's address, so the engine has to outlive play and the
        // block_on below. A new one for each row also starts with an empty log.
        test::StandInEngine engine;
        engine.answer = engine_link;
        streams::play::PlayServices play;
        play.resolver = debrid::build_resolver(rig.service);
        play.torrents = engine.calls();
        play.torrent_direct = [direct = c.direct] { return direct; };

        Json raw = torrent_stream("Line one\nLine two", kUpperHash);
        // A url of nothing but spaces must count as no url, or the stream would be taken for a
        // direct link.
        raw["url"] = "   ";
        auto stream = test::stream_of(raw);
        // The mark is left at its defaults: that it is there at all is enough to send the stream
        // to the service.
        if (c.marked) stream.debrid = media::DebridMark{};
        media::MetaPreview title;
        title.id = "tt0111161";
        title.type = "series";
        title.name = "The Long Way";
        const auto answer = async::block_on(
            streams::play::open_source(play, "tt0111161:1:2", "Peers", title, std::move(stream)));

        EXPECT_EQ(engine.opened().size(), c.engine_asked ? 1u : 0u);
        if (c.engine_asked) {
            // The 2 is the last part of the video id "tt0111161:1:2", so the id was split into
            // season and episode before the engine was called.
            EXPECT_EQ(engine.last_episode(), 2);
        }
        EXPECT_EQ(rig.realdebrid.log().empty(), !c.debrid_asked);
        const Json written = streams::play::write_play_start(answer);
        if (!answer.ok) {
            // The whole reply is compared as text, so a failure that carried any further field
            // would fail here.
            EXPECT_EQ(json::dump(written), (Json{{"ok", false}, {"message", c.answer}}.dump()));
            continue;
        }
        EXPECT_TRUE(answer.url->starts_with(c.answer)) << *answer.url;
        // The stream came in with kUpperHash, so the source is described with the lowered hash on
        // both ways, engine and service.
        EXPECT_EQ(written["source"]["infoHash"], kHash);
        // With the engine, title and headers are simply those engine_link filled in, so they are
        // checked only for a service's link. Its title keeps just the first line of the stream's
        // name and adds the service.
        if (!c.engine_asked) {
            EXPECT_EQ(written["title"], "Line one · Real-Debrid");
            EXPECT_EQ(json::dump(written["headers"]), "{}");
        }
    }
}

// The calls overlap on purpose: where several reasons hold at once, the expected text shows which
// one wins.
TEST(BestPlay, FailureTextsFollowTheFirstRuleThatApplies) {
    using streams::play::best_failure_message;
    const std::vector<std::string> late = {"Slow", "Never"};
    // Late add-ons are passed here too, yet the text speaks of the torrents, so that rule comes
    // before the one for late answers.
    EXPECT_EQ(best_failure_message(false, true, late),
              "Sources were found, but they're torrents. Connect a debrid service in Settings → "
              "Debrid to play them.");
    EXPECT_EQ(best_failure_message(true, true, {}),
              "English dub sources were found, but they're torrents. Connect a debrid service in "
              "Settings → Debrid to play them.");
    // Without torrents the late add-ons decide, even when a dub is wanted. Their names are joined
    // with a comma in the order given.
    EXPECT_EQ(best_failure_message(true, false, late),
              "Slow, Never didn't answer in time. Try again, or use Play manually.");
    EXPECT_EQ(best_failure_message(false, false, {}),
              "No playable source found. Try Play manually.");
    EXPECT_EQ(best_failure_message(true, false, {}),
              "No English dub source found. Try Play manually for subtitled versions.");
    // Direct links that didn't match the title: the list, not the torrents, is the way.
    EXPECT_EQ(best_failure_message(false, true, late, true),
              "No source matched this title; pick one from the list.");
}

// The add-on has a playable link of its own, so the url in the reply tells whether the play used
// the cache or went out to search.
TEST(BestPlay, AFreshCachedLinkAnswersAtOnceUnlessSomethingIsExcluded) {
    test::BestRig rig;
    test::FakeAddon addon(Json{
        {"streams", {direct_stream("Own", "http://media/own.mkv", "The.Long.Way.2019.1080p")}}});
    rig.install({test::addon_entry(addon.base(), "A")});

    const Json link = {{"ok", true}, {"url", "http://cached/a.mkv"}, {"title", "Cached"}};
    streams::play::remember_link(rig.prefs(), "tt0111161", link, 1'000);
    // The age here is 10'801'000 - 1'000 = 10'800'000, which still counts as fresh. One more, at
    // 10'801'001, is too old, so the limit itself is included.
    const auto at_limit = streams::play::cached_link_start(rig.prefs(), "tt0111161", 10'801'000);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ((*at_limit)["url"], "http://cached/a.mkv");
    EXPECT_EQ((*at_limit)["ok"], true);
    EXPECT_EQ((*at_limit)["cached"], true);
    EXPECT_FALSE(streams::play::cached_link_start(rig.prefs(), "tt0111161", 10'801'001));
    EXPECT_TRUE(streams::play::link_cache_entry(rig.prefs(), "tt0111161")); // ignored, kept

    // Stored again without a time of its own, because the entry stamped 1'000 would be far too old
    // for the play below, which reads the present time.
    streams::play::remember_link(rig.prefs(), "tt0111161", link);
    const Json cached =
        rig.play_value({{"token", 3}, {"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
    EXPECT_EQ(cached["url"], "http://cached/a.mkv");
    EXPECT_EQ(cached["cached"], true);
    // No request and no status means that the shortcut ended the play before any search began.
    EXPECT_TRUE(addon.paths().empty());
    EXPECT_TRUE(test::statuses().empty());

    // The excluded url is neither the cached link nor the add-on's. So it is having any exclusion,
    // not a match with the cached link, that turns the shortcut off.
    const Json fresh = rig.play_value({{"videoId", "tt0111161"},
                                       {"exclude", {"http://elsewhere/x.mkv"}},
                                       {"meta", test::movie_meta()}});
    EXPECT_EQ(fresh["url"], "http://media/own.mkv");
    EXPECT_FALSE(fresh.contains("cached"));
    EXPECT_EQ(addon.paths().size(), 1u);
    // The searched link has replaced the cached one under the same id, so the next play without
    // exclusions would get it.
    EXPECT_EQ((*streams::play::link_cache_entry(rig.prefs(), "tt0111161"))["url"],
              "http://media/own.mkv");
    EXPECT_EQ((*streams::play::last_source_entry(rig.prefs(), "default/tt0111161"))["addon"], "A");
}

TEST(BestPlay, TheFallbackForgetsTheCachedLinkBeforeReadingMeta) {
    test::BestRig rig;
    streams::play::remember_link(rig.prefs(), "tt1", {{"ok", true}, {"url", "http://c/1"}});
    EXPECT_EQ(rig.call("play.best", {{"meta", test::movie_meta()}}).error(), "missing videoId");
    EXPECT_EQ(rig.call("play.best", {{"videoId", "tt1"}}).error(), "missing meta");
    // The refused "play.best" has left the entry alone, which makes the change after the next call
    // the work of "play.fallback" only.
    EXPECT_TRUE(streams::play::link_cache_entry(rig.prefs(), "tt1"));
    EXPECT_EQ(rig.call("play.fallback", {{"videoId", "tt1"}}).error(), "missing meta");
    // The fallback failed with the same error as "play.best", but the link was dropped before its
    // arguments were fully read. A link the player has just given up on is thus not offered again,
    // even when the call is incomplete.
    EXPECT_FALSE(streams::play::link_cache_entry(rig.prefs(), "tt1"));
}

TEST(BestPlay, AtMostFiveSourcesAreOpenedAndTheirStatusesCarryTokenZero) {
    test::BestRig rig;
    // No resolver is handed to the rig, so the torrents can be played only by way of the engine,
    // and only with this setting on.
    rig.torrent_direct = true;
    Json list = Json::array();
    // Six sources are one more than a play may open, so the limit and not the end of the list
    // stops it.
    for (int i = 0; i < 6; ++i)
        list.push_back(torrent_stream("T" + std::to_string(i), hash_of(i)));
    test::FakeAddon addon(Json{{"streams", list}});
    rig.install({test::addon_entry(addon.base(), "A")});

    // No token is passed, which is why the statuses checked below carry 0.
    const Json reply = rig.play_value({{"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
    EXPECT_EQ(
        json::dump(reply),
        R"({"ok":false,"message":"No one is sharing this torrent right now. Try another source."})");
    EXPECT_EQ(rig.engine.opened().size(), 5u);
    const auto posted = test::statuses();
    ASSERT_EQ(posted.size(), 5u);
    for (const auto& s : posted)
        EXPECT_EQ(json::dump(s), R"({"token":0,"text":"Connecting to the torrent…"})");
    // A play that fails leaves neither a link nor a source behind to be offered later.
    EXPECT_FALSE(streams::play::link_cache_entry(rig.prefs(), "tt0111161"));
    EXPECT_FALSE(streams::play::last_source_entry(rig.prefs(), "default/tt0111161"));
}

// Run with two candidates and then with one, as the wording of the reply depends on how many were
// tried.
TEST(BestPlay, NotCachedEverywhereBecomesOneSentenceOnlyAfterSeveralCandidates) {
    auto& debrid_rig = test::fresh_rig();
    for (int count : {2, 1}) {
        SCOPED_TRACE(count);
        debrid_rig.reset();
        debrid_rig.service->store_credential(debrid::Provider::RealDebrid, key("rd-key"));
        real_debrid_not_cached(debrid_rig);
        // The BestRig constructor clears the captured events, so building it anew in each pass
        // keeps the first pass's statuses out of the second's.
        test::BestRig rig(debrid::build_resolver(debrid_rig.service));
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(torrent_stream("T" + std::to_string(i), hash_of(i)));
        test::FakeAddon addon(Json{{"streams", list}});
        rig.install({test::addon_entry(addon.base(), "A")});

        const Json reply =
            rig.play_value({{"token", 8}, {"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
        // The first attempt announces the request to the service. Each later one says why the one
        // before it failed and gives its own number, so two candidates make two statuses and one
        // makes one.
        std::vector<std::string> expected = {"Getting the link from your debrid service…"};
        if (count == 2) expected.push_back("Not cached; trying source 2…");
        EXPECT_EQ(test::status_texts(), expected);
        EXPECT_EQ(test::statuses()[0]["token"], 8);
        // With a single candidate the service's own sentence is passed on, since a summary of "the
        // top sources" would say less.
        EXPECT_EQ(reply["message"],
                  count == 2
                      ? "None of the top sources are cached on your debrid services. Try Play "
                        "manually."
                      : "Not cached on Real-Debrid. Pick another source.");
    }
}

TEST(BestPlay, ExclusionsAndTheBingeGroupChooseAmongTheRankedLinks) {
    // The links are listed from best to worst quality, so without a binge group or an exclusion
    // the first one wins. The third has the number 1 as its group, to be matched by the row that
    // asks for 1.
    const Json list = {
        direct_stream("First", "http://media/1080.mkv", "The.Long.Way.2019.1080p.WEB-DL", "g0"),
        direct_stream("Second", "http://media/720.mkv", "The.Long.Way.2019.720p.WEB-DL", "g1"),
        direct_stream("Third", "http://media/480.mkv", "The.Long.Way.2019.480p.WEB-DL", 1)};
    struct Case {
        Json exclude;
        Json binge;
        const char* url;
    };
    // The last row sets the two rules against each other: the link of group "g1" is excluded, so
    // the group finds nothing and the choice falls back to the best rank, 1080.
    const Case cases[] = {
        {Json::array(), nullptr, "http://media/1080.mkv"},
        {Json::array(), "g1", "http://media/720.mkv"},
        {Json::array(), "G1", "http://media/1080.mkv"}, // byte for byte
        {Json::array(), 1, "http://media/480.mkv"},     // a number reads as its text
        {{"http://media/1080.mkv"}, nullptr, "http://media/720.mkv"},
        {{"http://media/720.mkv"}, "g1", "http://media/1080.mkv"},
    };
    test::FakeAddon addon(Json{{"streams", list}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exclude.dump() + " " + c.binge.dump());
        // The stores are new for each row. With shared ones, the link remembered by one row would
        // answer the next from the cache, as an empty exclude list doesn't turn the cache off.
        test::BestRig rig;
        rig.install({test::addon_entry(addon.base(), "A")});
        Json args = {{"videoId", "tt0111161"}, {"meta", test::movie_meta()}};
        args["exclude"] = c.exclude;
        if (!c.binge.is_null()) args["bingeGroup"] = c.binge;
        EXPECT_EQ(rig.play_value(args)["url"], c.url);
        // Direct links need neither an engine nor a service to be waited for, so no status is
        // posted.
        EXPECT_TRUE(test::statuses().empty());
    }
}

TEST(BestPlay, AnExcludedLocalTorrentIsStoppedAndTheNextSourceAnswers) {
    test::BestRig rig;
    rig.torrent_direct = true;
    rig.engine.answer = engine_link;
    // The torrent ranks above the direct link, so "Small" can only be the answer once "Big" has
    // been ruled out.
    test::FakeAddon addon(
        Json{{"streams",
              {torrent_stream("Big", kUpperHash, "The.Long.Way.2019.2160p.WEB-DL"),
               direct_stream("Small", "http://media/720.mkv",
                             "The.Long.Way.2019.720p.FRENCH.WEB-DL")}}});
    rig.install({test::addon_entry(addon.base(), "A")});
    // What engine_link makes of kUpperHash. The same text serves as the expected url, as the
    // exclusion and as the url to be stopped.
    const std::string local = "http://127.0.0.1:5/torrents/" + kHash + "/stream/0";

    // A local stream plays but is no cached link; its source is remembered.
    const Json first = rig.play_value({{"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
    EXPECT_EQ(first["url"], local);
    EXPECT_EQ(first["torrent"], true);
    EXPECT_FALSE(streams::play::link_cache_entry(rig.prefs(), "tt0111161"));
    EXPECT_EQ((*streams::play::last_source_entry(rig.prefs(), "default/tt0111161"))["infoHash"],
              kHash);

    // Excluding the local url has two effects to check: the torrent behind it is passed over in
    // the ranking, and the engine is told to stop that very url.
    const Json next = rig.play_value(
        {{"videoId", "tt0111161"}, {"exclude", {local}}, {"meta", test::movie_meta()}},
        "play.fallback");
    EXPECT_EQ(next["url"], "http://media/720.mkv");
    EXPECT_EQ(rig.engine.stopped(), std::vector<std::string>{local});
    // A direct link is put in the cache, unlike the local stream of the first play.
    EXPECT_EQ((*streams::play::link_cache_entry(rig.prefs(), "tt0111161"))["url"],
              "http://media/720.mkv");
}

// Each row ends without a single attempt, and the message has to give the reason for that.
TEST(BestPlay, NothingToTrySaysWhy) {
    struct Case {
        const char* what;
        bool addon;
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {"no stream add-on", false, "tt0111161", "No playable source found. Try Play manually."},
        {"torrents and no debrid service", true, "tt0111161",
         "Sources were found, but they're torrents. Connect a debrid service in Settings → Debrid "
         "to play them."},
        {"an anime title with an undubbed torrent", true, "kitsu:7",
         "No English dub source found. Try Play manually for subtitled versions."},
    };
    // The torrent has no mark, and the rigs below have neither a resolver nor torrent_direct, so
    // it is found but can't be opened.
    test::FakeAddon addon(Json{{"streams", {torrent_stream("T", kHash)}}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::BestRig rig;
        if (c.addon) rig.install({test::addon_entry(addon.base(), "A")});
        // movie_meta keeps the type "movie" and the same name for "kitsu:7", so the id alone
        // brings in the rule about dubs.
        const Json reply = rig.play_value({{"videoId", c.id}, {"meta", test::movie_meta(c.id)}});
        EXPECT_EQ(json::dump(reply), (Json{{"ok", false}, {"message", c.message}}.dump()));
    }
    // Direct links named for another year beside the torrents: the list has playable rows.
    test::FakeAddon mixed(
        Json{{"streams",
              {torrent_stream("T", kHash),
               direct_stream("D", "http://media/other.mkv", "The.Long.Way.2024.1080p.WEB-DL")}}});
    test::BestRig rig;
    rig.install({test::addon_entry(mixed.base(), "A")});
    // The title is from 2019 and the direct link is named for 2024, so it isn't played unasked. It
    // still changes the message from the one about torrents.
    const Json reply =
        rig.play_value({{"videoId", "tt0111161"}, {"meta", test::movie_meta("tt0111161")}});
    EXPECT_EQ(reply["message"], "No source matched this title; pick one from the list.")
        << reply.dump();
}

// A debrid service that gives no answer is asked once in a play; the later attempts skip it at
// once and say so, and the reply names it.
TEST(BestPlay, ASilentDebridServiceIsAskedOnceAndNamed) {
    auto& debrid_rig = test::fresh_rig();
    debrid_rig.service->store_credential(debrid::Provider::RealDebrid, key("rd-key"));
    test::BestRig rig(debrid::build_resolver(debrid_rig.service));
    Json list = Json::array();
    for (int i = 0; i < 5; ++i)
        list.push_back(torrent_stream("T" + std::to_string(i), hash_of(i)));
    test::FakeAddon addon(Json{{"streams", list}});
    rig.install({test::addon_entry(addon.base(), "A")});
    // Nothing answers there from now on: every request fails unanswered.
    ::setenv("VANTREL_ENDPOINT_REALDEBRID", "http://127.0.0.1:1", 1);
    // The variable belongs to the whole process and would send later tests to the dead address. A
    // destructor puts the rig's own base back even when an assertion leaves the test early.
    struct Restore {
        std::string base;
        ~Restore() { ::setenv("VANTREL_ENDPOINT_REALDEBRID", base.c_str(), 1); }
    } restore{debrid_rig.realdebrid.base()};

    const Json reply =
        rig.play_value({{"token", 4}, {"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
    EXPECT_EQ(reply["message"], "Real-Debrid isn't answering. Try again, or use Play manually.");
    // Only the first source gets the usual status. Sources 2 to 5 each post the silent service's
    // name with their number, which makes five statuses for five attempts.
    std::vector<std::string> expected = {"Getting the link from your debrid service…"};
    for (int n = 2; n <= 5; ++n)
        expected.push_back("Real-Debrid isn't answering; trying source " + std::to_string(n) + "…");
    EXPECT_EQ(test::status_texts(), expected);
}

// A play on the virtual clock: "play.best" called on a thread of its own, its reply awaited in
// real time, the clock moved by the test.
class ClockedPlay {
  public:
    // The thread holds rig by reference, so the rig must be declared before the play and outlive
    // it. The arguments are copied into the thread's function.
    ClockedPlay(test::BestRig& rig, Json args)
        : reply_(std::async(std::launch::async, [&rig, args] { return rig.play_value(args); })) {}
    // The future of std::async waits for its thread when destroyed, and a play asleep on a clock
    // that nobody moves would never end. Moving the clock on lets its sleeps run out. After
    // reply() has taken the result the future is no longer valid, and the loop is skipped.
    ~ClockedPlay() {
        // A play that didn't end as it should is let run out before the clock goes.
        while (reply_.valid() && reply_.wait_for(10ms) != std::future_status::ready)
            clock_.advance(std::chrono::seconds(30));
    }
    // Gives nothing when the play is still running after limit, which is real time and not the
    // manual clock's. A future can be read only once, so the value is kept in got_ and later calls
    // return it from there.
    std::optional<Json> reply(std::chrono::milliseconds limit = 5s) {
        if (!reply_.valid()) return got_;
        if (reply_.wait_for(limit) != std::future_status::ready) return std::nullopt;
        got_ = reply_.get();
        return got_;
    }
    async::ManualClock clock_;

  private:
    // The order of the members matters. The clock is built and put in use before reply_ starts the
    // thread, and since members are destroyed in reverse, the thread has ended before the clock is
    // taken away.
    async::ScopedClock scoped_{clock_};
    std::future<Json> reply_;
    std::optional<Json> got_;
};

// Looks every 10 ms of real time, up to 500 times, so about 5 seconds at most. The last call of
// done catches a change during the final sleep.
bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

TEST(BestPlay, OneDeadlineEndsAPlayOfDeadTorrents) {
    test::BestRig rig;
    rig.torrent_direct = true;
    // Longer than the play's deadline of 45 seconds, so the deadline runs out while the first
    // start is still waiting.
    rig.engine.wait = std::chrono::seconds(60); // the engine's wait for a first piece
    test::FakeAddon addon(
        Json{{"streams", {torrent_stream("A", hash_of(1)), torrent_stream("B", hash_of(2))}}});
    rig.install({test::addon_entry(addon.base(), "A")});
    ClockedPlay play(rig, {{"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
    ASSERT_TRUE(wait_for([&] { return rig.engine.opened().size() == 1; }));
    // Both sleeps have to be under way before the clock moves. One that began after the move would
    // count from the later time and shift the limit tested below.
    ASSERT_TRUE(play.clock_.await_sleepers(2)); // the first start and the play's deadline

    // The two steps close in on the deadline: at 44 seconds the play must still be running, and at
    // 44 + 1 = 45 it must have answered.
    play.clock_.advance(std::chrono::seconds(44));
    EXPECT_FALSE(play.reply(200ms));
    play.clock_.advance(std::chrono::seconds(1));
    const auto reply = play.reply();
    ASSERT_TRUE(reply) << "no answer at the deadline";
    EXPECT_EQ(json::dump(*reply),
              (Json{{"ok", false}, {"message", streams::play::kOutOfTime}}.dump()));
    // The second torrent was never started: the deadline is for the whole play and not for each
    // source.
    EXPECT_EQ(rig.engine.opened().size(), 1u);
    EXPECT_TRUE(wait_for([&] { return play.clock_.sleepers() == 0; })); // the start was ended
}

TEST(BestPlay, GoingBackStopsThePlayAtOnce) {
    test::BestRig rig;
    rig.torrent_direct = true;
    rig.engine.wait = std::chrono::seconds(60);
    rig.engine.answer = engine_link; // it would play, were it waited for
    test::FakeAddon addon(Json{{"streams", {torrent_stream("A", hash_of(1))}}});
    rig.install({test::addon_entry(addon.base(), "A")});
    // The clock is never moved in this test, so neither the engine's wait nor the deadline can end
    // the play. An answer can come only from the close.
    ClockedPlay play(rig, {{"token", 12}, {"videoId", "tt0111161"}, {"meta", test::movie_meta()}});
    ASSERT_TRUE(wait_for([&] { return rig.engine.opened().size() == 1; }));

    // The call succeeds although no play has token 11, and the play with token 12 must not notice
    // it.
    EXPECT_TRUE(rig.call("streams.close", {{"token", 11}}));
    EXPECT_FALSE(play.reply(200ms)); // another token's close
    EXPECT_TRUE(rig.call("streams.close", {{"token", 12}}));
    const auto reply = play.reply();
    ASSERT_TRUE(reply) << "the play went on after its close";
    EXPECT_EQ(json::dump(*reply),
              (Json{{"ok", false}, {"message", streams::play::kPlayStopped}}.dump()));
    // Both the engine's start and the deadline have left the clock, so nothing of the play is
    // still waiting after the reply.
    EXPECT_TRUE(wait_for([&] { return play.clock_.sleepers() == 0; }));
    // The source had been opened when the play was stopped, but only one that really played is
    // remembered.
    EXPECT_FALSE(streams::play::last_source_entry(rig.prefs(), "default/tt0111161"));
}
