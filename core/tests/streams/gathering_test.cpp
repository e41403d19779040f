// "streams.open" and "streams.close" as the dispatcher runs them, over fake add-ons on
// 127.0.0.1: which add-ons are asked, the labels, the views while they answer, failures, the
// cachedOnly filter, and a list opened again under its token.
#include "stream_rig.h"
#include "streams/gathering.h"

#include <httplib.h>

#include <gtest/gtest.h>

using namespace vt;
using namespace std::chrono_literals;
using test::addon_entry;
using test::FakeAddon;

namespace {

// Most tests here install entries pointing at fake servers, send "streams.open" through the rig,
// wait until enough events have come and then read the views in them. The call's own answer
// carries no streams: results arrive as events under the list's token, so a test must wait for a
// known number of views before it looks. Where timing matters, a Turns object holds the fake
// answers back until the test lets them go. The last test calls complete_title directly instead of
// going through a command.
const Json kMeta =
    Json::parse(R"({"id":"tt0111161","type":"movie","name":"The Long Way","releaseInfo":"2019"})");

// The token is Json rather than a number so that a test can also send it as text. The default
// video is the title's own id, as for a film.
Json open_args(Json token, std::string video = "tt0111161") {
    return {{"token", std::move(token)}, {"meta", kMeta}, {"videoId", std::move(video)}};
}

// The name is also the end of the url, so a stream found in a view can be traced to the add-on
// that sent it.
Json one_stream(const std::string& name) {
    return {{"streams", Json::array({{{"name", name},
                                      {"title", "Long Way 1080p"},
                                      {"url", "http://media/" + name}}})}};
}

// The counts of add-ons still to answer, in the order the views were posted.
std::vector<std::int64_t> searching(const std::vector<Json>& events) {
    std::vector<std::int64_t> out;
    for (const auto& e : events)
        out.push_back(e["view"]["searching"]);
    return out;
}

} // namespace

TEST(StreamsOpen, ArgumentsAreReadInOrder) {
    test::StreamRig rig;
    // The third case has a good token and the fifth a good meta too, so each error shows how far
    // reading came. A token of "x" counts as missing because it can't be read as a number, and a
    // videoId of blanks counts as missing as well.
    const std::pair<Json, std::string> cases[] = {
        {{{"meta", kMeta}, {"videoId", "tt1"}}, "missing token"},
        {{{"token", "x"}, {"meta", kMeta}, {"videoId", "tt1"}}, "missing token"},
        {{{"token", 1}, {"videoId", "tt1"}}, "missing meta"},
        {{{"token", 1}, {"meta", {{"name", "x"}}}, {"videoId", "tt1"}}, "meta without id"},
        {{{"token", 1}, {"meta", kMeta}, {"videoId", "  "}}, "missing videoId"},
    };
    for (const auto& [args, error] : cases) {
        auto r = rig.call("streams.open", args);
        ASSERT_FALSE(r) << args.dump();
        EXPECT_EQ(r.error(), error);
    }
    EXPECT_EQ(rig.call("streams.close", Json::object()).error(), "missing token");
    // A refused call posts no view, so the error is all the caller gets.
    EXPECT_EQ(rig.events.size(), 0u);
}

TEST(StreamsOpen, NoStreamAddonPostsOneView) {
    test::StreamRig rig;
    // It would answer with a stream if asked, so the empty list of paths at the end shows that an
    // add-on offering just "meta" is left out.
    FakeAddon meta_only(one_stream("never"));
    rig.install({addon_entry(meta_only.base(), "Meta", Json::array({"meta"}))});
    auto r = rig.call("streams.open", open_args(3));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->is_null());
    // The open has ended once its call answered, and it started no query: nothing else comes.
    ASSERT_TRUE(rig.events.wait_for(1));
    const auto all = rig.events.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(json::dump(all[0]["view"]),
              R"({"noAddons":true,"searching":0,"anime":false,"best":null,"lastUsed":null,)"
              R"("english":[],"groups":[]})");
    EXPECT_TRUE(meta_only.paths().empty());
}

TEST(StreamsOpen, EveryAddonIsAskedAtOnceAndEachAnswerPostsAView) {
    test::StreamRig rig;
    test::Turns turns;
    FakeAddon first(one_stream("first"), 200, &turns);
    FakeAddon twin(one_stream("twin"), 200, &turns);
    FakeAddon broken(one_stream("x"), 500, &turns);
    FakeAddon empty(Json::object({{"other", 1}}), 200, &turns);
    FakeAddon disabled(one_stream("disabled"));
    FakeAddon enabled_no(one_stream("no"), 200, &turns);
    Json off = addon_entry(disabled.base(), "Off");
    // The text "false" switches an add-on off just as the boolean does further down, but "no"
    // doesn't: that add-on is asked and gets its group.
    off["streamsEnabled"] = "false";
    Json no = addon_entry(enabled_no.base(), "No");
    no["streamsEnabled"] = "no";
    // The other path makes this a separate entry on the same server, so one check of the paths of
    // disabled covers both entries.
    Json off_bool = addon_entry(disabled.base() + "/b", "Off");
    off_bool["streamsEnabled"] = false;
    // The two entries switched off stand between the others, which shows that they take no group
    // and don't disturb the numbering of equal names.
    rig.install({addon_entry(first.base(), "Streams"), off, addon_entry(twin.base(), "Streams"),
                 addon_entry(broken.base(), "Broken"), off_bool,
                 addon_entry(empty.base(), "Streams"), no});

    ASSERT_TRUE(rig.call("streams.open", open_args("42", "tt0111161:1:2")));
    // All five are asked before any answers; then they answer one at a time.
    ASSERT_TRUE(turns.await_waiting(5));
    // Waiting for the view before allowing the next answer ties one view to one answer. With the
    // view posted at opening that makes 1 + 5 = 6.
    for (std::size_t answered = 1; answered <= 5; ++answered) {
        turns.allow();
        ASSERT_TRUE(rig.events.wait_for(1 + answered)) << answered << " answers";
    }
    const auto all = rig.events.all();
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(searching(all), (std::vector<std::int64_t>{5, 4, 3, 2, 1, 0}));
    // The token was sent as the text "42" and comes back as a number.
    for (const auto& e : all)
        EXPECT_EQ(e["token"], 42);

    const Json& groups = all.back()["view"]["groups"];
    std::vector<std::string> labels;
    for (const auto& g : groups)
        labels.push_back(g["addonName"]);
    // The third "Streams" becomes "Streams (3)" although "Broken" stands before it: the number
    // counts equal names, not places. Groups keep the order of installation, whichever add-on
    // answers first.
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Streams", "Streams (2)", "Broken", "Streams (3)", "No"}));
    EXPECT_EQ(json::dump(groups[2]),
              R"({"addonName":"Broken","loading":false,"error":true,"total":0,"streams":[]})");
    // A 200 answer without "streams" is an empty result, while the 500 above is an error.
    EXPECT_EQ(groups[3]["error"], false);
    EXPECT_EQ(groups[3]["total"], 0);
    EXPECT_EQ(groups[1]["total"], 1);
    // The streams of first and twin differ in name and url alone, and the add-on installed first
    // provides the best one.
    EXPECT_EQ(all.back()["view"]["best"]["addonName"], "Streams");
    EXPECT_TRUE(disabled.paths().empty());
    // The type comes from the meta and the id from videoId, so an episode id is asked for under
    // "movie" here. A single path also shows that the add-on was asked once.
    EXPECT_EQ(first.paths(), (std::vector<std::string>{"/stream/movie/tt0111161:1:2.json"}));

    EXPECT_TRUE(rig.call("streams.close", {{"token", 42}}));
    // False, because closing has removed the list that token 42 stood for.
    EXPECT_FALSE(rig.services.sessions->publish(42));
    EXPECT_TRUE(rig.call("streams.close", {{"token", 42}})); // nothing to close: still null
}

TEST(StreamsOpen, CachedOnlyDropsWhatTheTextsSayIsUncached) {
    test::StreamRig rig;
    // The first stream says in its name that it isn't cached. The second has a hash and no such
    // text, so it is unknown and stays; the text entry is no stream and is skipped. That leaves 3
    // with the filter off and 2 with it on.
    FakeAddon addon(Json::parse(R"({"streams":[
        {"name":"[RD download] Long Way 1080p","infoHash":"aa"},
        {"name":"Long Way 720p","infoHash":"bb"},
        "not a stream",
        {"name":"Long Way direct","url":"http://d"}]})"));
    rig.install({addon_entry(addon.base(), "Torrents")});
    for (bool on : {false, true}) {
        rig.cached_only = on;
        // Events pile up over both rounds, and each open posts two views, one at once and one
        // after the answer. The first round waits for 0 + 2, the second for 2 + 2.
        const std::size_t before = rig.events.size();
        ASSERT_TRUE(rig.call("streams.open", open_args(on ? 2 : 1)));
        ASSERT_TRUE(rig.events.wait_for(before + 2));
        EXPECT_EQ(rig.events.all().back()["view"]["groups"][0]["total"], on ? 2 : 3);
    }
}

// The first list's add-on answers late; the list is opened again under its token meanwhile.
// The stopped query never stores, and every later view is the second list's.
TEST(StreamsOpen, AListOpenedAgainNeverReceivesTheOldAnswer) {
    test::StreamRig rig;
    test::Turns late;
    FakeAddon slow(one_stream("old"), 200, &late);
    FakeAddon quick(one_stream("new"));
    rig.install({addon_entry(slow.base(), "Slow")});
    ASSERT_TRUE(rig.call("streams.open", open_args(9)));
    // The first query must have reached its server before the list is opened again, or there would
    // be no old answer to keep out.
    ASSERT_TRUE(late.await_waiting(1));
    rig.install({addon_entry(quick.base(), "Quick")});
    ASSERT_TRUE(rig.call("streams.open", open_args(9)));
    // One view from the first opening, then two from the second: at opening and after Quick has
    // answered.
    ASSERT_TRUE(rig.events.wait_for(3));
    // Only now does the first list's add-on answer, after the second list has all it asked for.
    late.open();
    // The old answer has to be taken before the events are counted, since a count made earlier
    // couldn't show that it posts nothing.
    ASSERT_TRUE(late.await_taken(1));
    const auto all = rig.events.all();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]["view"]["groups"][0]["addonName"], "Quick");
    // The stream may sit in its group or in the English section, so the sum is checked rather than
    // either place.
    EXPECT_EQ(all[2]["view"]["groups"][0]["streams"].size() + all[2]["view"]["english"].size(), 1u);
    EXPECT_EQ(all[2]["view"]["best"]["addonName"], "Quick");
    // Looks at what the session holds, not just at the views: a late store of "old" under token 9
    // would show here.
    auto chosen = rig.services.sessions->find(9, "0#0");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->stream.name, "new");
}

TEST(StreamsOpen, ATitleWithoutReleaseInfoIsCompletedFromTheMetadataAddon) {
    // releaseInfo "" counts as none; a number counts as given.
    test::StreamRig rig;
    test::FakeServer meta;
    meta.routes().Get(R"(/meta/.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"meta":{"id":"tt0111161","type":"movie","name":"N","releaseInfo":"2001","genres":["Drama"]}})",
            "application/json");
    });
    meta.start();
    const Json entry = addon_entry(meta.base(), "Meta", Json::array({"meta"}));
    std::vector<addons::LoadedAddon> loaded;
    loaded.push_back({*addons::read_entry(entry), *addons::read_manifest(entry["manifest"])});
    // The texts carry no id or name, so read_preview is given both. block_on waits for the
    // completion, so the result can be checked at once.
    auto title_of = [&](const char* text) {
        const Json value = Json::parse(text);
        auto title = addons::read_preview(value, "tt0111161", "N");
        return async::block_on(streams::play::complete_title(rig.services.client, loaded, title));
    };
    // The year is filled in but the title's own genres stay: completion fills gaps and doesn't
    // overwrite.
    auto blank = title_of(R"({"releaseInfo":"","genres":["Mine"]})");
    EXPECT_EQ(blank.releaseInfo, Json("2001"));
    EXPECT_EQ(blank.genres, (std::vector<std::string>{"Mine"}));
    auto absent = title_of(R"({})");
    EXPECT_EQ(absent.releaseInfo, Json("2001"));
    EXPECT_EQ(absent.genres, (std::vector<std::string>{"Drama"}));
    auto number = title_of(R"({"releaseInfo":2019})");
    EXPECT_EQ(number.releaseInfo, Json(2019));
    // The server offers "Drama", yet genres stay empty: a title that already has its releaseInfo
    // isn't completed in other fields either.
    EXPECT_FALSE(number.genres);
}
