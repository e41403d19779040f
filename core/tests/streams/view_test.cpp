// The view of a stream list, built from sessions made here: the opening view, the English
// section, the last-used match and the best source.
#include "stream_rig.h"
#include "streams/rows.h"
#include "streams/view.h"

#include <gtest/gtest.h>

using namespace vt;
using streams::play::StreamGroup;
using streams::play::StreamSession;
using test::streams_of;

namespace {

// What one add-on said. An empty array is an answer with no streams, which differs from the null
// of an add-on that has not answered.
struct Answer {
    std::string name;
    Json streams; // null: still loading
};

// A list of "The Long Way" whose add-ons answered as given, facts and all.
StreamSession session_of(const std::vector<Answer>& answers, std::string video_id = "tt0111161") {
    StreamSession s;
    s.title.id = "tt0111161";
    s.title.type = "movie";
    s.title.name = "The Long Way";
    s.videoId = std::move(video_id);
    // The facts depend on the title and the video id, so both must be set before this line. An id
    // such as "kitsu:100:7" changes what the same streams are judged against.
    const auto wanted = streams::ranking::wanted_video(s.title, s.videoId);
    for (const auto& a : answers) {
        // Loading is true exactly when the answer is null, and such a group keeps empty streams
        // and facts. For the others the facts are worked out from the group's own streams, after
        // these are filled in.
        StreamGroup g{a.name, {}, a.streams.is_null(), false, {}};
        if (!a.streams.is_null()) {
            g.streams = streams_of(a.streams);
            g.facts = streams::play::facts_of(g.streams, wanted);
        }
        s.groups.push_back(std::move(g));
    }
    return s;
}

// Keys have the form group#stream, both counted from 0 in the session's order, so they show where
// a row came from even after it has moved to another section.
std::vector<std::string> keys(const Json& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(r["key"]);
    return out;
}

} // namespace

TEST(StreamView, OpeningViewHasLoadingGroupsAndNothingElse) {
    auto s = session_of({{"A", nullptr}, {"B", nullptr}});
    streams::play::RowTexts rows;
    // The whole text is compared, not the parsed value, so the order of the fields and the nulls
    // for best and lastUsed are fixed as well.
    EXPECT_EQ(streams::play::stream_event_text(42, s, rows),
              R"({"token":42,"view":{"noAddons":false,"searching":2,"anime":false,"best":null,)"
              R"("lastUsed":null,"english":[],"groups":[)"
              R"({"addonName":"A","loading":true,"error":false,"total":0,"streams":[]},)"
              R"({"addonName":"B","loading":true,"error":false,"total":0,"streams":[]}]}})");
}

TEST(StreamView, EnglishSectionIsSortedByLanguageAndLeavesTheGroups) {
    auto s = session_of({
        {"A",
         Json::parse(R"([{"name":"A1","title":"Long Way English French 1080p","url":"http://a/1"},
                                      {"name":"A2","title":"Long Way French 720p","url":"http://a/2"},
                                      {"name":"A3","title":"Long Way English","infoHash":"aa"}])")},
        {"B", Json::parse(R"([{"name":"B1","title":"Long Way 720p","url":"http://b/1"}])")},
    });
    const Json view = test::view_of(s);
    // English only (2) before English among others (1); the torrent without a mark can't play.
    EXPECT_EQ(keys(view["english"]), (std::vector<std::string>{"1#0", "0#0"}));
    // The rows left behind keep their original numbers: once stream 0 has moved to the English
    // section, the group starts at 0#1.
    EXPECT_EQ(keys(view["groups"][0]["streams"]), (std::vector<std::string>{"0#1", "0#2"}));
    // The total still counts the row that moved out, so group 0 says 3 with two rows shown, and
    // group 1 says 1 with none.
    EXPECT_EQ(view["groups"][0]["total"], 3);
    EXPECT_TRUE(view["groups"][1]["streams"].empty());
    EXPECT_EQ(view["groups"][1]["total"], 1);
    // Language outweighs resolution here: the 720p stream with English alone beats the 1080p one
    // that has French beside it.
    EXPECT_EQ(view["best"]["key"], "1#0");
    EXPECT_EQ(view["english"][0]["best"], true);
}

// The kitsu id makes the view an anime one. There the word English is not enough for the English
// section, as it may mean subtitles; the first stream stays in its group and the one that says Dub
// moves.
TEST(StreamView, AnimeSectionHoldsDubsOnly) {
    auto s = session_of(
        {{"A", Json::parse(
                   R"([{"name":"x","title":"[SubsPlease] Long Way - 07 English","url":"http://a/1"},
                                                     {"name":"y","title":"[Erai-raws] Long Way - 07 English Dub","url":"http://a/2"}])")}},
        "kitsu:100:7");
    const Json view = test::view_of(s);
    EXPECT_EQ(view["anime"], true);
    EXPECT_EQ(keys(view["english"]), (std::vector<std::string>{"0#1"}));
    EXPECT_EQ(keys(view["groups"][0]["streams"]), (std::vector<std::string>{"0#0"}));
}

TEST(StreamView, LastUsedMatchesUrlOrHashFirstThenBingeGroup) {
    const Json streams = Json::parse(R"([
        {"name":"s0","url":"http://x/0","behaviorHints":{"bingeGroup":"grp"}},
        {"name":"s1","url":"http://x/1"},
        {"name":"s2","url":"http://x/2","infoHash":"abcdef"},
        {"name":"s3","url":"http://x/3"},
        {"name":"s4","url":"http://x/4"},
        {"name":"s5","infoHash":"0123"}])");
    struct Case {
        const char* source;
        const char* video;
        // Exact is true for a match by url or hash and false for one by binge group. sameVideo
        // compares the stored video id with the open one: "tt0111161:1:2" against "tt0111161:1:3"
        // is an exact match of another video. A source that stores no id gives false.
        Json want; // the key, exact, sameVideo; null for no last used
    };
    const Case cases[] = {
        // The url names stream 4, the hash (in capitals) stream 2: the first in list order wins.
        {R"({"addon":"Streams","url":"http://x/4","infoHash":"ABCDEF","videoId":"tt0111161","at":5})",
         "tt0111161",
         {"0#2", true, true}},
        {R"({"addon":"Streams","url":"http://nowhere","infoHash":"ffff","bingeGroup":"grp"})",
         "tt0111161",
         {"0#0", false, false}},
        // The same title's other episode.
        {R"({"addon":"Streams","url":"http://x/1","videoId":"tt0111161:1:2"})",
         "tt0111161:1:3",
         {"0#1", true, false}},
        // The first of two same-named add-ons is the plain label only.
        {R"j({"addon":"Streams (2)","url":"http://x/1"})j", "tt0111161", nullptr},
        {R"({"addon":7,"url":"http://x/1"})", "tt0111161", nullptr},
        {R"({"addon":"Streams","url":"","bingeGroup":""})", "tt0111161", nullptr},
        // A torrent nobody can play marks its row but is no lastUsed.
        {R"({"addon":"Streams","infoHash":"0123"})", "tt0111161", nullptr},
    };
    for (const auto& c : cases) {
        // The second add-on has answered with nothing, so the match must be found in the group
        // whose label the source names.
        auto s = session_of({{"Streams", streams}, {"Other", Json::array()}}, c.video);
        s.lastSource = Json::parse(c.source);
        const Json view = test::view_of(s);
        SCOPED_TRACE(c.source);
        // For these sources no row may be given: the label fits no group, the addon is not a
        // string, the url and binge group are empty, or the match cannot be played.
        if (c.want.is_null()) {
            EXPECT_TRUE(view["lastUsed"].is_null());
            continue;
        }
        const Json& last = view["lastUsed"];
        EXPECT_EQ(last["key"], c.want[0]);
        EXPECT_EQ(last["lastUsed"], true);
        EXPECT_EQ(last["exact"], c.want[1]);
        EXPECT_EQ(last["sameVideo"], c.want[2]);
        // A source without a time must give a null in the view, so null is also the default for
        // the expected value.
        EXPECT_EQ(last["at"], Json::parse(c.source).value("at", Json(nullptr)));
        const auto items = last.items();
        std::vector<std::string> order;
        for (auto it = items.begin(); it != items.end(); ++it)
            order.push_back(it.key());
        // The three fields of the last-used match come after those of an ordinary row, in this
        // fixed order. Comparing the tail alone leaves the row's own fields free to change.
        EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
                  (std::vector<std::string>{"exact", "sameVideo", "at"}));
    }
    // The torrent's own row still says it was used last.
    auto s = session_of({{"Streams", streams}});
    s.lastSource = Json::parse(R"({"addon":"Streams","infoHash":"0123"})");
    const Json view = test::view_of(s);
    const Json& rows = view["groups"][0]["streams"];
    // Taking back() of an empty array is undefined, so the test has to stop here if the group has
    // no rows.
    ASSERT_FALSE(rows.empty());
    // Stream 5 has a hash and no url, so it cannot be played; it stays in the group's list as the
    // last row and still carries the mark.
    EXPECT_EQ(rows.back()["key"], "0#5");
    EXPECT_EQ(rows.back()["lastUsed"], true);
}

TEST(StreamView, BestSourceNamesItsGroupByLabel) {
    // The second add-on is itself named "Streams (2)", the form a repeated name would be given.
    // The best source must show that label along with key 1#0.
    auto s = session_of(
        {{"Streams", Json::parse(R"([{"name":"a","title":"Long Way 720p","url":"http://a/1"}])")},
         {"Streams (2)",
          Json::parse(
              R"([{"name":"b","description":"Long Way 2160p 4.0 GB","url":"http://b/1"}])")}});
    const Json best = test::view_of(s)["best"];
    EXPECT_EQ(best["key"], "1#0");
    EXPECT_EQ(best["addonName"], "Streams (2)");
    EXPECT_EQ(best["description"], "Long Way 2160p 4.0 GB");
    EXPECT_EQ(best["overSizeCap"], false);
    EXPECT_TRUE(best["debrid"].is_null());
    EXPECT_EQ(best["traits"]["qualityLabel"], "4K");
}

// Add-ons named «X», «X» and «X (2)» are labelled «X», «X (2)», «X (2)»: the best key names the
// top stream's own group, not the first group that carries its label.
TEST(StreamView, BestKeyNamesTheCandidatesOwnGroupWhenLabelsRepeat) {
    auto s = session_of(
        {{"X", Json::parse(R"([{"name":"a","title":"Long Way 480p","url":"http://a"}])")},
         {"X (2)", Json::parse(R"([{"name":"b","title":"Long Way 720p","url":"http://b"}])")},
         {"X (2)", Json::parse(R"([{"name":"c","title":"Long Way 1080p","url":"http://c"},
                                                  {"name":"d","title":"Long Way 2160p","url":"http://d"}])")}});
    const Json view = test::view_of(s);
    // The 2160p stream is the second one of the third group, hence 2#1. Looking the group up by
    // its label would stop at group 1, which has the same label and just one stream.
    EXPECT_EQ(view["best"]["key"], "2#1");
    EXPECT_EQ(view["best"]["description"], "Long Way 2160p");
    std::vector<std::string> best_rows;
    // No title names a language, so these rows count as English and are found in this section.
    // Collecting the marked ones shows that a single row carries the mark, not one per group with
    // that label.
    for (const auto& row : view["english"])
        if (row["best"] == true) best_rows.push_back(row["key"]);
    EXPECT_EQ(best_rows, (std::vector<std::string>{"2#1"}));
}

// A table keeps each session's rows as written by earlier views. As answers come, the best row
// moves and torrentDirect changes, every view must read as one written from nothing.
TEST(StreamView, RowsWrittenByEarlierViewsGiveTheViewWrittenAnew) {
    bool direct = false;
    auto s = session_of({{"A", nullptr}, {"B", nullptr}});
    s.lastSource = Json::parse(R"({"addon":"A","url":"http://a/1"})");
    const auto wanted = streams::ranking::wanted_video(s.title, s.videoId);
    // This fills a group in place, as an arriving answer would. The facts are worked out again
    // from the new streams, because facts left from the empty list would not match them.
    auto answer = [&](std::size_t g, const char* streams) {
        s.groups[g].streams = streams_of(Json::parse(streams));
        s.groups[g].facts = streams::play::facts_of(s.groups[g].streams, wanted);
        s.groups[g].loading = false;
    };
    // These row texts live through the whole test, so later views can meet rows written when
    // another stream was best.
    streams::play::RowTexts kept;
    // Writes the same session twice, once with the kept rows and once with an empty set, and
    // demands equal text. The flag is captured by reference, so setting it later changes both
    // calls.
    auto same_as_anew = [&](const char* step) {
        SCOPED_TRACE(step);
        streams::play::RowTexts none;
        const auto view = streams::play::stream_event_text(1, s, kept, direct);
        EXPECT_EQ(view, streams::play::stream_event_text(1, s, none, direct));
        return Json::parse(view)["view"];
    };

    same_as_anew("opening");
    answer(0, R"([{"name":"a1","title":"Long Way 720p French","url":"http://a/1"},
                  {"name":"a2","title":"Long Way English 1080p","infoHash":"aa"},
                  {"name":"a3","title":"Long Way 480p French","url":"http://a/3"}])");
    // The English 1080p stream is a torrent that cannot play yet, so the best is picked from the
    // two French links, and 720p beats 480p.
    EXPECT_EQ(same_as_anew("A answered")["best"]["key"], "0#0");
    answer(1, R"([{"name":"b1","title":"Long Way 2160p French","url":"http://b/1"}])");
    const Json view = same_as_anew("B answered");
    // The 2160p answer takes the best mark from 0#0. The kept text of that row was written with
    // the mark, so using it unchanged would differ from the view made anew.
    EXPECT_EQ(view["best"]["key"], "1#0");
    EXPECT_EQ(view["lastUsed"]["key"], "0#0");
    // No stream changes in this step. With torrents playable, 0#1 counts as a source and moves to
    // the English section, so its kept row must follow the flag too.
    direct = true;
    EXPECT_EQ(keys(same_as_anew("torrents play")["english"]), (std::vector<std::string>{"0#1"}));
}
