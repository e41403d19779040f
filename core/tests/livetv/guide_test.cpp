// The guide of a refresh against the fake provider (one download a guide address, the file of
// the first source, only the first failure reported, closed channels gone, the window) and the
// "livetv.guide" query over a state the test sets.
#include "guide_fixtures.h"
#include "livetv/guide.h"
#include "livetv/guides.h"
#include "livetv/m3u.h"
#include "livetv_rig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vt::livetv {
namespace {

using namespace test;

constexpr std::int64_t kHour = 3'600'000;
// 2024-03-05 20:00 UTC, the wall clock of these tests.
constexpr std::int64_t kNow = kDay0 + 20 * kHour;

// The wall clock stands still at kNow, so the window, the programme times and the catch-up flags a
// test expects are exact numbers, whatever the day it runs on.
Seams at_now() {
    Seams seams;
    seams.wall = [] { return kNow; };
    return seams;
}

// The address goes between the quotes as it is, so it must hold no double quote; entries are whole
// lines that already end in a newline, as entry() makes them.
std::string playlist(const std::string& guide_url, const std::string& entries) {
    return "#EXTM3U x-tvg-url=\"" + guide_url + "\"\n" + entries;
}

// n gives each entry a stream address of its own; empty attributes give "#EXTINF:-1 ,name", an
// entry with no guide id.
std::string entry(const std::string& attributes, const std::string& name, int n) {
    return fmt::format("#EXTINF:-1 {},{}\nhttp://127.0.0.1:1/live/{}.ts\n", attributes, name, n);
}

// The id of the shown channel named name.
std::string id_of(Rig& rig, std::string_view name) {
    // Held shared because a pass works on another thread: the gate test calls this while one is
    // still under way.
    std::shared_lock lock(rig.state->channels_lock);
    for (const auto& c : rig.state->channels)
        if (c.name() == name) return c.id();
    // Empty when no channel has the name, which the tests use both to require a channel and to
    // show that one was dropped.
    return {};
}

TEST(LiveTvGuide, AForcedRefreshReadsTheGuideOnceAndAnswersIt) {
    Rows rows(at_now());
    // Minutes from kNow, negative for the past: m(-120) is 18:00 UTC and m(30) is 20:30.
    const auto m = [](std::int64_t at) { return kNow + at * kMinute; };
    // The playlist gives its CNN entry the id gone.us, which this guide lacks, so only the display
    // name "CNN" can join cnn.us to "US: CNN HD". The title on shut.uk is what gets that channel
    // removed.
    const std::string doc =
        guide_document(channel_element("one.uk", "One") + channel_element("cnn.us", "CNN") +
                       channel_element("shut.uk", "Shut") + channel_element("two.uk", "Two") +
                       programme_at("one.uk", m(-120), m(-60), "Earlier", "Before &amp; after") +
                       programme_at("one.uk", m(-60), m(30), "Now") +
                       programme_at("cnn.us", m(0), m(60), "Headlines") +
                       programme_at("shut.uk", m(0), m(60), "This channel has closed") +
                       programme_at("two.uk", m(60), m(120), "Later"));
    // The validator reads a file, so the plain text is written out first; a fixture that isn't
    // valid xmltv ends the test here rather than looking like a fault of the reader.
    spit(rows.dir / "guide.xml", doc);
    ASSERT_TRUE(valid_xmltv(rows.dir / "guide.xml"));
    // The document goes in as two pieces, cut at byte 700; the stored file is later compared with
    // the whole text, so losing the second piece would show.
    rows.iptv.serve("/guide.xml.gz", python_gzip({doc.substr(0, 700), doc.substr(700)}),
                    "application/gzip");
    const auto guide_url = rows.iptv.url("/guide.xml.gz");
    rows.iptv.serve(
        "/a.m3u",
        playlist(guide_url,
                 entry("tvg-id=\"one.uk\" catchup=\"default\" catchup-days=\"3\"", "One", 1) +
                     entry("tvg-id=\"gone.us\"", "US: CNN HD", 2) +
                     entry("tvg-id=\"shut.uk\"", "Shut", 3) + entry("", "Unguided", 4)));
    rows.iptv.serve("/b.m3u", playlist(guide_url, entry("tvg-id=\"two.uk\"", "Two", 5)));
    rows.store_sources(Json::array({m3u_source("s00000000000a", "A", rows.iptv.url("/a.m3u")),
                                    m3u_source("s00000000000b", "B", rows.iptv.url("/b.m3u"))}));
    // The command answers before its pass is over, so nothing the pass writes may be checked until
    // passes_ended has returned true.
    EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
    ASSERT_TRUE(passes_ended(1));

    // One download, in the file of the first source that named it, stored unpacked.
    EXPECT_EQ(rows.iptv.count("/guide.xml.gz"), 1u);
    const auto file = guide_file("s00000000000a", guide_url);
    // The optional is dereferenced next, so an empty one has to end the test here.
    ASSERT_TRUE(file);
    EXPECT_EQ(slurp(rows.file(*file)), doc);
    EXPECT_FALSE(fs::exists(rows.file(*guide_file("s00000000000b", guide_url))));

    const Json state = rows.state_object();
    EXPECT_EQ(state["error"], nullptr);
    EXPECT_EQ(state["channels"], 4); // the closed one is gone
    // One, "US: CNN HD" and Two have programmes; Unguided matches nothing in the guide.
    EXPECT_EQ(state["guide"], 3);
    const std::string one = id_of(rows, "One"), cnn = id_of(rows, "US: CNN HD"),
                      two = id_of(rows, "Two"), unguided = id_of(rows, "Unguided");
    EXPECT_EQ(id_of(rows, "Shut"), "");

    // The number 7 and the unknown "nope" are passed over instead of failing the request, and
    // unguided gets no key at all rather than an empty list.
    const Json guide = rows.reply("livetv.guide", {{"ids", {one, unguided, cnn, two, 7, "nope"}}});
    // Compared as text, so the order of the ids and of each programme's members is checked too.
    // Earlier is marked for catch-up because it has ended on a channel with 3 catch-up days; Now
    // is on the same channel but still runs until 20:30.
    EXPECT_EQ(
        json::dump(guide),
        fmt::format(R"({{"{}":[{{"start":{},"end":{},"title":"Earlier","desc":"Before & after",)"
                    R"("catchup":true}},{{"start":{},"end":{},"title":"Now","catchup":false}}],)"
                    R"("{}":[{{"start":{},"end":{},"title":"Headlines","catchup":false}}],)"
                    R"("{}":[{{"start":{},"end":{},"title":"Later","catchup":false}}]}})",
                    one, m(-120), m(-60), m(-60), m(30), cnn, m(0), m(60), two, m(60), m(120)));
}

// Until the first pass since the start has stored its guide, the query says the guide is still
// loading rather than answering channels without programmes; a later pass's reading leaves the
// guide held answering.
TEST(LiveTvGuide, TheQueryWaitsForTheFirstPassToReadTheGuide) {
    // Each pass stops before it reads its guide until go is set.
    struct Gate {
        // How many passes are held at the gate now. The step lowers it on the way out, so
        // stopped() works again for the second pass.
        std::atomic<int> waiting{0};
        std::atomic<bool> go{false};
    };
    auto gate = std::make_shared<Gate>();
    auto seams = at_now();
    // The step shares ownership of the gate, so a pass still held when a failed ASSERT leaves the
    // test doesn't read a destroyed one.
    seams.pass_step = [gate](int step) {
        // Only step 10 is held: by then the channels are shown, but the guide isn't stored yet,
        // which is the state the first query needs.
        if (step != 10) return;
        ++gate->waiting;
        while (!gate->go)
            std::this_thread::sleep_for(1ms);
        --gate->waiting;
    };
    // Polls for up to about 30 seconds (6000 times 5 ms) and is false when no pass got to the
    // gate, so a pass that never starts fails the test instead of hanging it.
    const auto stopped = [&] {
        for (int i = 0; i < 6000 && gate->waiting == 0; ++i)
            std::this_thread::sleep_for(5ms);
        return gate->waiting == 1;
    };
    Rows rows(seams);
    const std::string doc = guide_document(channel_element("one.uk", "One") +
                                           programme_at("one.uk", kNow, kNow + kHour, "Now"));
    rows.iptv.serve("/g.xml", doc, "application/xml");
    rows.iptv.serve("/a.m3u",
                    playlist(rows.iptv.url("/g.xml"), entry("tvg-id=\"one.uk\"", "One", 1)));
    rows.store_sources(Json::array({m3u_source("s00000000000a", "A", rows.iptv.url("/a.m3u"))}));
    EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
    ASSERT_TRUE(stopped());
    const std::string one = id_of(rows, "One");
    ASSERT_FALSE(one.empty()); // the channels are shown already
    // A failure comes back from call() as its bare text, without "ok: " in front.
    EXPECT_EQ(rows.call("livetv.guide", {{"ids", {one}}}), std::string(kGuideLoading));
    gate->go = true;
    ASSERT_TRUE(passes_ended(1));
    const Json answered = rows.reply("livetv.guide", {{"ids", {one}}});
    // reply() turns a failure into a JSON string, so checking for an object tells an answer from
    // the loading message, and guards the lookup that follows.
    ASSERT_TRUE(answered.is_object()) << answered;
    EXPECT_EQ(answered[one].size(), 1u);

    // A later pass reading its guide: the guide held answers meanwhile.
    gate->go = false;
    // The gate has to be closed before this refresh starts; otherwise the pass could run straight
    // through and stopped() would wait for nothing.
    EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
    ASSERT_TRUE(stopped());
    EXPECT_TRUE(rows.reply("livetv.guide", {{"ids", {one}}}).is_object());
    gate->go = true;
    // The count runs from the making of the rig, so the end of the second pass is 2, not 1.
    ASSERT_TRUE(passes_ended(2));
}

TEST(LiveTvGuide, OnlyTheFirstGuidesFailureIsReported) {
    Rows rows(at_now());
    rows.iptv.fail("/first.xml", 404);
    rows.iptv.fail("/second.xml", 500);
    rows.iptv.serve("/a.m3u", playlist(rows.iptv.url("/first.xml"), entry("", "A", 1)));
    rows.iptv.serve("/b.m3u",
                    playlist(rows.iptv.url("/second.xml") + "?password=secret", entry("", "B", 2)));
    rows.store_sources(Json::array({m3u_source("s00000000000a", "A", rows.iptv.url("/a.m3u")),
                                    m3u_source("s00000000000b", "B", rows.iptv.url("/b.m3u"))}));
    EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
    ASSERT_TRUE(passes_ended(1));
    // The first source's guide decides the message, though the second was asked for too, as its
    // count of 1 shows.
    EXPECT_EQ(rows.state_object()["error"], "Guide: 127.0.0.1 answered 404");
    EXPECT_EQ(rows.iptv.count("/second.xml"), 1u);
    // The second address carries a password and its download fails, so no captured text may repeat
    // that address.
    for (const auto& text : Capture::instance().texts())
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// A guide is capped as received and again unpacked; the playlists keep their own cap.
TEST(LiveTvGuide, AGuideOverItsCapStopsWithTheHostOnly) {
    // Forty programmes that differ only in their times: over 4000 bytes as text, but under that
    // once packed. The packed round can therefore fail only on the unpacked size.
    std::string body;
    for (int i = 0; i < 40; ++i)
        body += programme_at("one.uk", kNow + i * kHour, kNow + (i + 1) * kHour, "Same old");
    const std::string doc = guide_document(channel_element("one.uk", "One") + body);
    ASSERT_GT(doc.size(), 4000u);
    for (const bool packed : {false, true}) {
        auto seams = at_now();
        seams.max_guide_bytes = 4000;
        // A new rig for each round; its constructor clears the captured events, so passes_ended(1)
        // can't be met by the round before.
        Rows rows(seams);
        if (packed) {
            const auto gz = python_gzip({doc});
            ASSERT_LT(gz.size(), 4000u);
            // The address ends in .xml in both rounds, so the packing can't be told from the name.
            rows.iptv.serve("/g.xml", gz, "application/gzip");
        } else {
            rows.iptv.serve("/g.xml", doc, "application/xml");
        }
        rows.iptv.serve("/a.m3u", playlist(rows.iptv.url("/g.xml") + "?password=secret",
                                           entry("tvg-id=\"one.uk\"", "One", 1)));
        rows.store_sources(
            Json::array({m3u_source("s00000000000a", "A", rows.iptv.url("/a.m3u"))}));
        EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
        ASSERT_TRUE(passes_ended(1));
        const Json state = rows.state_object();
        // The whole message is compared, so neither the path nor the password in the address can
        // appear in it.
        EXPECT_EQ(state["error"], "Guide: Download from 127.0.0.1 stopped: the file is too big")
            << packed;
        // A guide that fails costs only the programmes; the playlist's channel is still shown.
        EXPECT_EQ(state["channels"], 1);
        EXPECT_EQ(state["guide"], 0);
    }
}

TEST(LiveTvGuide, TheWindowLooksBackSixHoursOrTheLongestCatchUp) {
    const auto list = parse_m3u("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" catchup-days=\"2\",UK: One HD\n"
                                "http://h/1\n#EXTINF:-1,Two\nhttp://h/2\n",
                                "s0123456789ab")
                          .channels;
    const auto without =
        parse_m3u("#EXTM3U\n#EXTINF:-1,Two\nhttp://h/2\n", "s0123456789ab").channels;
    auto seven =
        parse_m3u("#EXTM3U\n#EXTINF:-1 catchup-days=\"7\",Two\nhttp://h/2\n", "s0123456789ab")
            .channels;
    // With no channels the window is the plain one: 6 hours back and 36 ahead.
    const auto w0 = guide_wanted({}, kNow);
    EXPECT_EQ(w0.from, kNow - 6 * kHour);
    EXPECT_EQ(w0.to, kNow + 36 * kHour);
    EXPECT_EQ(guide_wanted(without, kNow).from, kNow - 6 * kHour);
    // Seven days are 168 hours; the list below, whose longest catch-up is 2 days, looks back 48.
    EXPECT_EQ(guide_wanted(seven, kNow).from, kNow - 168 * kHour);
    const auto w = guide_wanted(list, kNow);
    EXPECT_EQ(w.from, kNow - 48 * kHour);
    // Only the first entry has a tvg-id. The keys come from the names of both, with "UK: One HD"
    // reduced to "one".
    EXPECT_EQ(w.ids, TextSet{"a"});
    EXPECT_EQ(w.keys, (TextSet{"one", "two"}));
}

// "livetv.guide" over channels and a guide set by the test.
struct Query : Rows {
    std::string catchup_id, plain_id, twice_id;
    Query() : Rows(at_now()) {
        auto list = parse_m3u("#EXTM3U\n"
                              "#EXTINF:-1 catchup-days=\"3\",Catch\nhttp://h/1\n"
                              "#EXTINF:-1,Plain\nhttp://h/2\n"
                              "#EXTINF:-1,Twice\nhttp://h/3\n"
                              "#EXTINF:-1,Twice\nhttp://h/3\n",
                              "s0123456789ab")
                        .channels;
        // Catch and Plain share one list of programmes, so any difference between their replies
        // comes from the catch-up days alone. Twice points at a key the guide doesn't have.
        list[0].guideKey = "g";
        list[1].guideKey = "g";
        list[2].guideKey = "missing";
        // The ids are read while list still holds the channels, since it is moved into the state
        // further down.
        catchup_id = list[0].id();
        plain_id = list[1].id();
        twice_id = list[2].id();
        // Catch-up of 3 days reaches back 72 hours, to 20:00 on 2 March. The first programme
        // starts exactly then and the second a millisecond earlier, which tests both sides of the
        // limit.
        std::vector<Program> programmes = {
            {"At the cut-off", std::nullopt, kNow - 72 * kHour, kNow - 71 * kHour},
            {"Before it", std::nullopt, kNow - 72 * kHour - 1, kNow - 70 * kHour},
            {"Ten", std::nullopt, kDay0 + 10 * kHour, kDay0 + 11 * kHour},
            {"Airing", "desc", kNow - kHour, kNow + kHour},
            {"Ended a minute ago", std::nullopt, kNow - 50 * kMinute, kNow - kMinute},
        };
        // By start, "Before it" goes ahead of "At the cut-off" and Airing (19:00) ahead of the one
        // that began at 19:10; the expected texts follow this order.
        std::sort(programmes.begin(), programmes.end(),
                  [](const Program& a, const Program& b) { return a.start < b.start; });
        state->channels = std::move(list);
        state->guide["g"] = std::move(programmes);
    }
    // Each programme's title and catch-up flag for id.
    std::string titles(Json args, const std::string& id) {
        // The local variable hides the method of the same name, hence this->.
        const Json reply = this->reply("livetv.guide", std::move(args));
        // "absent" keeps an id missing from the reply apart from one whose list is empty, which
        // gives "".
        if (!reply.contains(id)) return "absent";
        std::string out;
        for (const auto& p : reply[id])
            out += std::string(p["title"]) + (p["catchup"] ? "+" : "") + ";";
        return out;
    }
};

TEST(LiveTvGuide, TheQueryKeepsOverlapsAndMarksCatchUp) {
    Query q;
    const std::int64_t eleven = kDay0 + 11 * kHour;
    struct Case {
        const char* what;
        Json args;
        std::string id;
        std::string titles;
    };
    // Ten runs from 10:00 to 11:00: it is left out when from is 11:00 and kept when from is a
    // millisecond less, so a programme must end after from. A "+" needs a programme that has ended
    // and started no earlier than the cut-off. A range that runs backwards gives an empty list,
    // not a failure, and a from written as text counts as its number.
    const Case cases[] = {
        {"everything",
         {{"ids", {q.catchup_id}}},
         q.catchup_id,
         "Before it;At the cut-off+;Ten+;Airing;Ended a minute ago+;"},
        {"no catch-up days",
         {{"ids", {q.plain_id}}},
         q.plain_id,
         "Before it;At the cut-off;Ten;Airing;Ended a minute ago;"},
        {"ends exactly at from",
         {{"ids", {q.catchup_id}}, {"from", eleven}, {"to", eleven + 1}},
         q.catchup_id,
         ""},
        {"a millisecond before",
         {{"ids", {q.catchup_id}}, {"from", eleven - 1}, {"to", eleven}},
         q.catchup_id,
         "Ten+;"},
        {"from after to",
         {{"ids", {q.catchup_id}}, {"from", kNow}, {"to", kNow - kHour}},
         q.catchup_id,
         ""},
        {"a text from and to",
         {{"ids", {q.catchup_id}}, {"from", std::to_string(kNow)}},
         q.catchup_id,
         "Airing;"},
        {"a guide key the store lacks", {{"ids", {q.twice_id}}}, q.twice_id, "absent"},
        {"an id of no channel",
         {{"ids", {"s0123456789ab:000000000000"}}},
         "s0123456789ab:000000000000",
         "absent"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q.titles(c.args, c.id), c.titles) << c.what;

    // Asked twice: once, in the place of the first request; numbers and no array are no ids.
    const Json twice = q.reply(
        "livetv.guide", {{"ids", {q.plain_id, 5, q.catchup_id, q.plain_id}}, {"from", kNow}});
    // Stops here if the reply is empty, as the next line reads its first key.
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_EQ(twice.begin().key(), q.plain_id);
    EXPECT_EQ(q.reply("livetv.guide", {{"ids", q.plain_id}}), Json::object());
    EXPECT_EQ(q.reply("livetv.guide"), Json::object());
}

} // namespace
} // namespace vt::livetv
