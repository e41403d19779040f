// "streams.play": the row a key names, the answer of a direct link, and what is remembered.
#include "stream_rig.h"
#include "streams/link_cache.h"
#include "streams/open_source.h"

#include <gtest/gtest.h>

using namespace vt;
using streams::play::StreamSession;

namespace {

// The string is raw, so the escapes reach the JSON parser and become real line breaks and a real
// NUL in the parsed text. The first row mixes usable headers with a null, a blank, a value split
// over two lines, one holding a NUL and a name with a line break. Its binge group is a number, to
// see it turned into text.
const Json kGroup0 = Json::parse(R"([
    {"name":"Direct\nline two","url":"http://media/a.mkv","behaviorHints":{"bingeGroup":7,
     "proxyHeaders":{"request":{"User-Agent":"VLC","X-Num":5,"X-Null":null,"X-Blank":"  ",
       "X-Split":"a\r\nInjected: 1","X-Nul":"a\u0000b","Bad\nName":"v","Referer":"http://r"}}}},
    {"name":"Torrent","infoHash":"ABCDEF0123","behaviorHints":{"bingeGroup":"g"}},
    {"name":"Outside","externalUrl":"http://web"}])");
// The spaces around the link are there on purpose: a test below expects them back unchanged.
const Json kGroup1 = Json::parse(R"([{"title":"No name","url":"  http://media/b.mp4 "}])");

// An open list under token 5: "Main" with three rows, "Second" with one.
void open_list(test::StreamRig& rig) {
    // Opens the session and then delivers both groups' answers, as the play calls need rows to be
    // present.
    StreamSession s;
    s.title.id = "tt0111161";
    s.title.type = "series";
    s.title.name = "The Long Way";
    s.videoId = "tt0111161:1:2";
    s.groups = {{"Main", {}, true, false, {}}, {"Second", {}, true, false, {}}};
    std::optional<StreamSession> replaced;
    // Worked out before the session is moved into open, because it reads the title and the video
    // id from it.
    const auto wanted = streams::ranking::wanted_video(s.title, s.videoId);
    // The answers must carry the generation returned here along with the token, so open has to
    // come first.
    auto generation = rig.services.sessions->open(5, std::move(s), replaced);
    for (std::size_t g = 0; g < 2; ++g) {
        auto streams = test::streams_of(g == 0 ? kGroup0 : kGroup1);
        // The facts are taken while the streams are still intact; the next call moves both away.
        auto facts = streams::play::facts_of(streams, wanted);
        rig.services.sessions->answer(5, generation, g, std::move(streams), std::move(facts),
                                      false);
    }
}

// A failed call is reported but doesn't stop the test: the helper returns a null value and the
// caller's own comparison then fails too.
Json play(test::StreamRig& rig, Json token, Json key) {
    auto r = rig.call("streams.play", {{"token", std::move(token)}, {"key", std::move(key)}});
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : Json();
}

// Either store holding an entry counts; a store that is missing or an empty object counts as
// nothing remembered.
bool remembered_anything(test::StreamRig& rig) {
    return rig.prefs().read([](const store::PrefsData& d) {
        return (d.link_cache.is_object() && !d.link_cache.empty()) ||
               (d.last_source.is_object() && !d.last_source.empty());
    });
}

} // namespace

TEST(StreamsPlay, KeysThatNameNoRowAnswerThatTheSourceIsGone) {
    test::StreamRig rig;
    open_list(rig);
    // A key is group#row. These cover a minus sign, a missing half, no separator, letters, a
    // number too large to hold, a group past the two that exist, a row past the single one in
    // group 1, and a key that is a bare number.
    const Json keys[] = {"1#-0", "1#", "#0", "1", "a#b", "0#99999999999999999999", "2#0", "1#1", 3};
    for (const auto& key : keys) {
        SCOPED_TRACE(key.dump());
        EXPECT_EQ(json::dump(play(rig, 5, key)),
                  R"({"ok":false,"message":"That source is no longer available."})");
    }
    // A token sent as text and numbers with a plus sign are accepted, so "+1#+0" is the first row
    // of the second group.
    EXPECT_EQ(play(rig, "5", "+1#+0")["url"], "  http://media/b.mp4 ");
    // After closing, a key that was valid gets the same answer as one that never named a row.
    rig.call("streams.close", {{"token", 5}});
    EXPECT_EQ(play(rig, 5, "0#0")["message"], "That source is no longer available.");
    // A missing or blank parameter is an error of the call itself, not an answer with ok false.
    EXPECT_EQ(rig.call("streams.play", {{"key", "0#0"}}).error(), "missing token");
    EXPECT_EQ(rig.call("streams.play", {{"token", 5}, {"key", " "}}).error(), "missing key");
}

TEST(StreamsPlay, ADirectLinkPlaysWithItsSafeProxyHeadersAndIsRemembered) {
    test::StreamRig rig;
    open_list(rig);
    const Json answer = play(rig, 5, "0#0");
    // Only three of the eight headers survive: the number 5 becomes the text "5", while the null,
    // the blank and the three with a line break or NUL in value or name are dropped. The binge
    // group 7 becomes "7" in both places.
    EXPECT_EQ(
        json::dump(answer),
        R"({"ok":true,"url":"http://media/a.mkv","title":"Direct\nline two",)"
        R"("headers":{"User-Agent":"VLC","X-Num":"5","Referer":"http://r"},"bingeGroup":"7",)"
        R"("source":{"addon":"Main","url":"http://media/a.mkv","infoHash":null,"fileIdx":null,)"
        R"("bingeGroup":"7","name":"Direct\nline two"}})");
    // The link is filed under the video id, but the last source under "default/" and the title's
    // id. One entry then serves the whole title, and its videoId tells which episode it came from.
    const auto link = streams::play::link_cache_entry(rig.prefs(), "tt0111161:1:2");
    ASSERT_TRUE(link);
    EXPECT_EQ((*link)["url"], "http://media/a.mkv");
    const auto source = streams::play::last_source_entry(rig.prefs(), "default/tt0111161");
    ASSERT_TRUE(source);
    EXPECT_EQ((*source)["addon"], "Main");
    EXPECT_EQ((*source)["videoId"], "tt0111161:1:2");

    // Without a name the add-on's label is the title.
    EXPECT_EQ(play(rig, 5, "1#0")["title"], "Second");
}

TEST(StreamsPlay, WhatCantPlayHereIsNotRemembered) {
    test::StreamRig rig;
    open_list(rig);
    // The torrent row carries no debrid mark and no link, so the answer is a message for the user
    // rather than an error of the call.
    EXPECT_EQ(
        json::dump(play(rig, 5, "0#1")),
        R"({"ok":false,"message":"Connect a debrid service in Settings → Debrid to play torrents."})");
    EXPECT_EQ(json::dump(play(rig, 5, "0#2")),
              R"({"ok":false,"message":"This source opens outside the app and can't play here."})");
    // Checked after both refusals, so neither may leave a trace in either store.
    EXPECT_FALSE(remembered_anything(rig));
}
