// The channel commands over the rows: the list with its groups, favourites and recent channels,
// marking favourites, playing (the recent list, also with two plays at once) and the catch-up
// reply with its failures; the favourites of a hidden country after refreshes.
#include "livetv/channels.h"
#include "livetv/m3u.h"
#include "livetv_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vt::livetv {
namespace {

using namespace test;

// Channels of a playlist text into the state, the first `guided` of them with a guide key.
std::vector<std::string> set_channels(Rig& rig, const std::string& entries,
                                      std::vector<bool> guided = {}) {
    // The source id given here is the part before the colon in each channel's id.
    auto list = parse_m3u("#EXTM3U\n" + entries, "s0123456789ab").channels;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The guide key is set by hand, without any guide being loaded; a channel with one is
        // reported with "guide" true. Channels beyond the end of `guided` get none.
        if (i < guided.size() && guided[i]) list[i].guideKey = "g" + std::to_string(i);
        ids.push_back(list[i].id());
    }
    // The ids are collected before this point because the move empties `list`. The exclusive lock
    // covers the swap, which replaces the channels as a whole: a second call in one test leaves
    // nothing of the first.
    std::unique_lock lock(rig.state->channels_lock);
    rig.state->channels = std::move(list);
    return ids;
}

std::string entry(const std::string& attributes, const std::string& name, int n) {
    return "#EXTINF:-1 " + attributes + "," + name + "\nhttp://127.0.0.1:1/live/" +
           std::to_string(n) + ".ts\n";
}

void store_list(Rig& rig, const std::string& key, Json value) {
    store::update_prefs(*rig.prefs, [&](store::PrefsData& d) {
        if (!d.iptv.is_object()) d.iptv = Json::object();
        d.iptv[key] = std::move(value);
    });
}

TEST(LiveTvChannels, TheListWithGroupsFavouritesAndRecent) {
    Rows rows;
    // The reply is compared as text, so this also pins the order of the keys and that empty lists
    // are written as [] and not left out.
    EXPECT_EQ(rows.call("livetv.channels"),
              R"(ok: {"groups":[],"favorites":[],"recent":[],"channels":[]})");

    const auto ids = set_channels(
        rows,
        entry(
            "group-title=\"News\" tvg-logo=\"http://l/a.png\" tvg-chno=\"101\" catchup-days=\"2\"",
            "A", 1) +
            entry("group-title=\"news\"", "B", 2) + entry("group-title=\"News \"", "C", 3) +
            entry("group-title=\"News\"", "D", 4),
        {false, true, false, true});
    // C is stored twice and "gone:1" names no channel. The reply has to hold A, B and C once each,
    // in the order of the playlist and not in the stored one.
    store_list(rows, "favorites", Json::array({ids[2], ids[0], "gone:1", ids[1], ids[2]}));
    // Unlike the favourites, the recent list keeps its stored order: D, then A, with the unknown
    // id left out.
    store_list(rows, "recent", Json::array({ids[3], "gone:2", ids[0]}));
    // B and D have a guide key and therefore come before A and C. Groups are compared exactly, so
    // a different case or a trailing space makes a group of its own, and News still stands first
    // although B, of the group news, heads the channels. The doubled braces are fmt's escape for
    // single ones.
    EXPECT_EQ(
        rows.call("livetv.channels", {{"ignored", 1}}),
        fmt::format(R"(ok: {{"groups":[{{"name":"News","count":2}},{{"name":"news","count":1}},)"
                    R"({{"name":"News ","count":1}}],"favorites":["{0}","{1}","{2}"],)"
                    R"("recent":["{3}","{0}"],"channels":[)"
                    R"({{"id":"{1}","name":"B","group":"news","logo":null,"number":null,)"
                    R"("catchupDays":0,"guide":true}},)"
                    R"({{"id":"{3}","name":"D","group":"News","logo":null,"number":null,)"
                    R"("catchupDays":0,"guide":true}},)"
                    R"({{"id":"{0}","name":"A","group":"News","logo":"http://l/a.png",)"
                    R"("number":"101","catchupDays":2,"guide":false}},)"
                    R"({{"id":"{2}","name":"C","group":"News ","logo":null,"number":null,)"
                    R"("catchupDays":0,"guide":false}}]}})",
                    ids[0], ids[1], ids[2], ids[3]));

    // A list with one number among its texts reads as none.
    store_list(rows, "favorites", Json::array({ids[0], 5}));
    EXPECT_EQ(rows.reply("livetv.channels")["favorites"], Json::array());
}

// The list is written as text, not dumped from a value: texts that need escapes, or that aren't
// UTF-8, come out as the core's JSON writer gives them.
TEST(LiveTvChannels, TextsNeedingEscapesAreWrittenAsTheJsonWriterWritesThem) {
    Rows rows;
    auto texts = std::make_shared<ChannelTexts>("s0123456789ab");
    Channel c(texts);
    // One text with a control character, a tab, the byte FF that UTF-8 never uses, a lead byte C3
    // cut off by a space, and a valid two-byte letter at the end.
    c.name_ = texts->add("Say \"hi\"\x01\t\xFF\xC3 \xC3\xA9");
    c.group_ = texts->add("a\\b/\x7F");
    c.url_ = texts->add("http://127.0.0.1:1/x.ts");
    c.number_ = texts->add("1\n2");
    // The key is written in hex, padded to twelve lower-case digits, so 0xABC ends the id as
    // 000000000abc.
    c.key_ = 0xABC;
    {
        // The block ends the lock before channels_text and the command below read the same list.
        std::unique_lock lock(rows.state->channels_lock);
        rows.state->channels = {c};
    }
    const Json value{{"id", "s0123456789ab:000000000abc"},
                     {"name", "Say \"hi\"\x01\t\xFF\xC3 \xC3\xA9"},
                     {"group", "a\\b/\x7F"},
                     {"logo", nullptr},
                     {"number", "1\n2"},
                     {"catchupDays", 0},
                     {"guide", false}};
    // Only the frame is written by hand. The group's name and the channel go through json::dump,
    // so the test holds the two writers to the same bytes whatever escapes the JSON writer picks.
    const auto expected = R"({"groups":[{"name":)" + json::dump(Json("a\\b/\x7F")) +
                          R"(,"count":1}],"favorites":[],"recent":[],"channels":[)" +
                          json::dump(value) + "]}";
    EXPECT_EQ(channels_text(*rows.state), expected);
    // After a round trip through the command, the two bad bytes have each become one U+FFFD (EF BF
    // BD), while the valid letter is unchanged.
    EXPECT_EQ(rows.reply("livetv.channels")["channels"][0]["name"],
              "Say \"hi\"\x01\t\xEF\xBF\xBD\xEF\xBF\xBD \xC3\xA9");
}

TEST(LiveTvChannels, MarkingFavourites) {
    Rows rows;
    EXPECT_EQ(rows.call("livetv.favorite"), "missing id");
    EXPECT_EQ(rows.call("livetv.favorite", {{"id", " "}}), "missing id");
    // Marking removes every stored copy before it appends the id: a,b,a,c becomes b,c,a. The ids
    // needn't belong to a loaded channel.
    store_list(rows, "favorites", Json::array({"a", "b", "a", "c"}));
    EXPECT_EQ(rows.call("livetv.favorite", {{"id", "a"}}), "ok: null");
    EXPECT_EQ(rows.stored_iptv()["favorites"], Json::parse(R"(["b","c","a"])"));
    // A text is accepted for `on` in any case shown here, and marking an id that is already in the
    // list moves it to the end.
    EXPECT_EQ(rows.call("livetv.favorite", {{"id", "b"}, {"on", "TRUE"}}), "ok: null");
    EXPECT_EQ(rows.stored_iptv()["favorites"], Json::parse(R"(["c","a","b"])"));
    EXPECT_EQ(rows.call("livetv.favorite", {{"id", "a"}, {"on", false}}), "ok: null");
    // A number given as the id is stored as the text "7".
    EXPECT_EQ(rows.call("livetv.favorite", {{"id", 7}, {"on", 3}}),
              "ok: null"); // on unreadable: true
    EXPECT_EQ(rows.stored_iptv()["favorites"], Json::parse(R"(["c","b","7"])"));
    // A stored list with an entry that isn't a text keeps its texts through a change.
    store_list(rows, "favorites", Json::array({"x", 1, "y"}));
    // This differs from livetv.channels, which reads a list with a number in it as empty. Here
    // only the 1 is lost, so one bad entry doesn't cost the user the other favourites.
    EXPECT_EQ(rows.call("livetv.favorite", {{"id", "z"}}), "ok: null");
    EXPECT_EQ(rows.stored_iptv()["favorites"], Json::parse(R"(["x","y","z"])"));
    EXPECT_TRUE(events("livetv").empty());
}

TEST(LiveTvChannels, PlayingKeepsTheRecentList) {
    Rows rows;
    std::string entries;
    entries += "#EXTINF:-1 tvg-logo=\"http://l/0.png\" tvg-chno=\"7\",Ch 0\n"
               "#EXTVLCOPT:http-referrer=http://r/\nhttp://127.0.0.1:1/live/0.ts\n";
    // With Ch 0 before the loop and the channel with options after it, the list holds 33 channels:
    // ids[0] to ids[31] are Ch 0 to Ch 31, and ids[32] is the one with options.
    for (int i = 1; i < 32; ++i)
        entries += entry("", "Ch " + std::to_string(i), i);
    entries +=
        "#EXTINF:-1,With "
        "options\n#EXTVLCOPT:http-user-agent=Box/1\nhttp://127.0.0.1:1/o.ts|Referer=http://ref/\n";
    const auto ids = set_channels(rows, entries);
    // Reads the stored preferences anew at each call, so the checks see what was saved and not a
    // copy from before a play.
    const auto recent = [&] { return rows.stored_iptv()["recent"]; };

    EXPECT_EQ(rows.call("livetv.play", {{"id", ids[0]}}),
              R"(ok: {"url":"http://127.0.0.1:1/live/0.ts","headers":{"Referer":"http://r/"},)"
              R"("name":"Ch 0","logo":"http://l/0.png","number":"7"})");
    // Playing the same channel again must not add a second entry.
    EXPECT_EQ(rows.call("livetv.play", {{"id", ids[0]}}).substr(0, 3), "ok:");
    EXPECT_EQ(recent(), Json::array({ids[0]}));
    // With Ch 0 these make 31 different channels for a list that holds 30, newest first. So ids[0]
    // falls out, ids[30] is at the front and ids[1] at the end.
    for (int i = 1; i <= 30; ++i)
        rows.call("livetv.play", {{"id", ids[i]}});
    ASSERT_EQ(recent().size(), 30u); // the 31st dropped the oldest
    EXPECT_EQ(recent()[0], ids[30]);
    EXPECT_EQ(recent()[29], ids[1]);
    rows.call("livetv.play", {{"id", ids[28]}}); // the third moves to the front
    EXPECT_EQ(recent()[0], ids[28]);
    EXPECT_EQ(recent()[1], ids[30]);
    EXPECT_EQ(recent()[2], ids[29]);
    EXPECT_EQ(recent()[3], ids[27]);
    // Taken before the two failing calls: neither an unknown id nor a missing one may change the
    // list.
    const auto before = recent();
    EXPECT_EQ(rows.call("livetv.play", {{"id", "s0123456789ab:000000000000"}}),
              "That channel is gone. Refresh the channel list.");
    EXPECT_EQ(rows.call("livetv.play"), "missing id");
    EXPECT_EQ(recent(), before);
    // The headers come from two places, the option line above the address and the part after the |
    // in it, and are merged. This play counts as well, so ids[32] is now at the front of the
    // recent list.
    const Json options = rows.reply("livetv.play", {{"id", ids[32]}});
    EXPECT_EQ(options["headers"], Json::parse(R"({"User-Agent":"Box/1","Referer":"http://ref/"})"));
    EXPECT_EQ(options["logo"], nullptr);

    // Two plays at once: the list starts with one of them and holds both once.
    for (int round = 0; round < 20; ++round) {
        // Both channels are already in the list, so a play only moves them and the size stays 30.
        // If one play saved a list it had read before the other's change, the first round would
        // show ids[32] in second place.
        std::thread a([&] { rows.call("livetv.play", {{"id", ids[5]}}); });
        std::thread b([&] { rows.call("livetv.play", {{"id", ids[6]}}); });
        // Both threads have to end before the list is read, and a thread that is destroyed without
        // a join ends the program.
        a.join();
        b.join();
        const auto list = recent();
        EXPECT_TRUE(list[0] == ids[5] || list[0] == ids[6]);
        EXPECT_TRUE(list[1] == ids[5] || list[1] == ids[6]);
        EXPECT_NE(list[0], list[1]);
        EXPECT_EQ(list.size(), 30u);
    }
}

TEST(LiveTvChannels, TheCatchUpReplyAndItsFailures) {
    Rows rows;
    // Three ways to be set up: days and a kind, a template without days, and days without a
    // template or kind. The second is refused for having no catch-up, the third for having no
    // address to offer.
    const auto ids = set_channels(
        rows,
        entry("catchup=\"append\" catchup-days=\"3\" tvg-logo=\"http://l/1.png\"", "Archive", 1) +
            entry("catchup-source=\"?utc={utc}\"", "None", 2) +
            entry("catchup-days=\"1\"", "No way", 3));
    EXPECT_EQ(rows.call("livetv.catchup"), "missing id");
    // With both times absent the start is the one reported. A start that can't be read as a number
    // counts as missing.
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", ids[0]}}), "missing start");
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", ids[0]}, {"end", 1}}), "missing start");
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", ids[0]}, {"start", "x"}}), "missing start");
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", ids[0]}, {"start", 1}}), "missing end");
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", "gone"}, {"start", 1}, {"end", 2}}),
              "That channel is gone. Refresh the channel list.");
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", ids[1]}, {"start", 1}, {"end", 2}}),
              "This channel has no catch-up.");
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", ids[2]}, {"start", 1}, {"end", 2}}),
              "This channel's provider doesn't say how to play past programmes.");
    // Times may come as a text of digits or as a number with a fraction.
    const Json reply = rows.reply(
        "livetv.catchup", {{"id", ids[0]}, {"start", "1709668800000"}, {"end", 1709670600000.5}});
    ASSERT_TRUE(reply.is_object());
    // Pins the order of the reply's keys. Unlike the reply of livetv.play it has a list of
    // addresses and no number.
    std::string keys;
    for (const auto& [key, value] : reply.items())
        keys += key + " ";
    EXPECT_EQ(keys, "urls headers name logo ");
    // The first 45 characters end just after "&l", before the value of lutc, which follows the
    // real clock and differs from run to run.
    EXPECT_EQ(reply["urls"][0].get<std::string>().substr(0, 45),
              "http://127.0.0.1:1/live/1.ts?utc=1709668800&l");
    EXPECT_EQ(reply["headers"], Json::object());
    EXPECT_EQ(reply["name"], "Archive");
    EXPECT_EQ(reply["logo"], "http://l/1.png");
    EXPECT_FALSE(reply.contains("number"));
}

// Only stream addresses reach the player: a playlist naming a file or a player's own scheme
// gets a refusal, and such a channel doesn't join the recent list.
TEST(LiveTvChannels, OnlyStreamAddressesArePlayed) {
    Rows rows;
    struct Case {
        const char* url;
        bool played;
    };
    // The scheme has to match as a whole, so httpx is refused though it begins with http, and case
    // doesn't matter, so HTTPS passes.
    const Case cases[] = {
        {"file:///etc/hostname", false}, {"av://lavfi:sine", false},
        {"memory://hello", false},       {"/etc/hostname", false},
        {"javascript:x", false},         {"httpx://h/a", false},
        {"http://h/a.ts", true},         {"HTTPS://h/a.m3u8", true},
        {"rtmp://h/live", true},         {"rtmps://h/live", true},
        {"rtsp://h/cam", true},          {"udp://@239.0.0.1:1234", true},
        {"rtp://239.0.0.1:5004", true},
    };
    std::string entries;
    for (const auto& c : cases)
        entries += std::string("#EXTINF:-1,") + c.url + "\n" + c.url + "\n";
    const auto ids = set_channels(rows, entries);
    // The loops below pair ids[i] with cases[i], so the parser must have kept an entry for each
    // address, the refused ones included.
    ASSERT_EQ(ids.size(), std::size(cases));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto reply = rows.call("livetv.play", {{"id", ids[i]}});
        if (cases[i].played)
            EXPECT_TRUE(reply.starts_with("ok: {\"url\":\"" + std::string(cases[i].url))) << reply;
        else
            EXPECT_EQ(reply, "This channel's address can't be played.") << cases[i].url;
    }
    // Seven of the cases are played, fewer than the 30 the list holds, so none of them can have
    // been pushed out.
    const Json recent = rows.stored_iptv()["recent"];
    EXPECT_EQ(recent.size(), 7u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(std::find(recent.begin(), recent.end(), ids[i]) != recent.end(), cases[i].played)
            << cases[i].url;

    // Catch-up candidates of another scheme are dropped; none left is no archive.
    const auto archive = set_channels(
        rows, entry("catchup-source=\"file:///tmp/{utc}\" catchup-days=\"3\"", "File", 1) +
                  entry("catchup-source=\"av://x/{utc}\" catchup=\"append\" catchup-days=\"3\"",
                        "Mixed", 2));
    EXPECT_EQ(rows.call("livetv.catchup", {{"id", archive[0]}, {"start", 1000}, {"end", 2000}}),
              "This channel's provider doesn't say how to play past programmes.");
    const Json mixed =
        rows.reply("livetv.catchup", {{"id", archive[1]}, {"start", 1000}, {"end", 2000}});
    ASSERT_EQ(mixed["urls"].size(), 1u) << mixed;
    EXPECT_TRUE(
        mixed["urls"][0].get<std::string>().starts_with("http://127.0.0.1:1/live/2.ts?utc=1"));
}

TEST(LiveTvChannels, AFavouriteOfAHiddenCountryComesBack) {
    Rows rows;
    rows.iptv.serve("/p.m3u", "#EXTM3U\n" + entry("group-title=\"UK | News\"", "Uk", 1) +
                                  entry("group-title=\"US | News\"", "Us", 2));
    rows.store_sources(Json::array({m3u_source("s00000000000a", "P", rows.iptv.url("/p.m3u"))}));
    EXPECT_EQ(rows.call("livetv.refresh"), "ok: null");
    // The command's answer doesn't mean the pass is over, so the channels are read only after this
    // wait. The number is a running total: the refresh and the two country changes make it 1, 2
    // and 3.
    ASSERT_TRUE(passes_ended(1));
    const Json all = rows.reply("livetv.channels");
    ASSERT_EQ(all["channels"].size(), 2u);
    const std::string uk = all["channels"][0]["id"], us = all["channels"][1]["id"];
    rows.call("livetv.favorite", {{"id", us}});
    rows.call("livetv.favorite", {{"id", uk}});
    EXPECT_EQ(rows.reply("livetv.channels")["favorites"], Json::array({uk, us}));

    EXPECT_EQ(rows.call("livetv.setCountries", {{"countries", {"US"}}}), "ok: null");
    ASSERT_TRUE(passes_ended(2));
    // Hiding a country only filters the reply. If the hidden favourite were also removed from the
    // preferences, it couldn't come back below.
    EXPECT_EQ(rows.reply("livetv.channels")["favorites"], Json::array({us}));
    // Without a list of countries the choice is cleared and both channels are shown again.
    EXPECT_EQ(rows.call("livetv.setCountries"), "ok: null");
    ASSERT_TRUE(passes_ended(3));
    EXPECT_EQ(rows.reply("livetv.channels")["favorites"], Json::array({uk, us}));
    // The stored list is still in the order of marking, US first, although the reply gives UK
    // first.
    EXPECT_EQ(rows.stored_iptv()["favorites"], Json::array({us, uk}));
}

} // namespace
} // namespace vt::livetv
