// Stream lists in a started core, sent as vt_call sends them, with two instances of our add-on
// built with the add-on SDK under the same manifest name (one answering slowly), an add-on that
// answers 500 and one whose answer has no "streams".
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "streams/core_calls.h"
#include "streams/streams_peer.h"
#include "support/capture.h"
#include "support/core_rig.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::PlainAddon;
using test::StreamsPeer;
using test::value;
using test::views;

// Waits up to 10 s for a view of token with nobody searching.
std::vector<Json> settled(std::int64_t token) {
    for (int i = 0; i < 200; ++i) {
        auto all = views(token);
        // Views come in the order they were posted, so the last one tells whether the search is
        // over.
        if (!all.empty() && all.back()["searching"] == 0) return all;
        std::this_thread::sleep_for(50ms);
    }
    // When time runs out, the views so far are returned all the same, and the caller's checks show
    // how far the list got.
    return views(token);
}

// Counts every stream request since the peer started, so times is a running total over all lists
// and not a number for the latest one. It gives up after 200 looks 25 ms apart, about 5 seconds.
bool asked_for_streams(const StreamsPeer& peer, std::size_t times) {
    for (int i = 0; i < 200; ++i) {
        std::size_t n = 0;
        for (const auto& path : peer.requests())
            if (path.get<std::string>().starts_with("/stream/")) ++n;
        if (n >= times) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

const Json kMeta =
    Json::parse(R"({"id":"tt0111161","type":"movie","name":"The Long Way","releaseInfo":"2019"})");

Json open_args(std::int64_t token) {
    return {{"token", token}, {"meta", kMeta}, {"videoId", "tt0111161"}, {"display", nullptr}};
}

// One core serves three lists in turn: 11 is searched to its end and played from, 12 is closed
// half way, and 13 must know what was played in 11. The order can't be changed, since the request
// counts and the remembered stream build on the earlier lists.
TEST(StreamsCore, ListsPlayAndRememberWithRealAddons) {
    StreamsPeer quick("quick", 0);
    StreamsPeer slow("slow", 600);
    ASSERT_GT(quick.port(), 0) << "the stream peer did not start";
    ASSERT_GT(slow.port(), 0) << "the stream peer did not start";
    PlainAddon broken("Broken", 500, R"({"error":"down"})");
    PlainAddon bare("Bare", 200, R"({"metas":[]})");

    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(8);
    test::start_core(dir / "data", dir / "cache", "0.3.12");
    for (const auto& url : {quick.base() + "/manifest.json", slow.base() + "/manifest.json",
                            broken.manifest(), bare.manifest()})
        ASSERT_EQ(value("addons.install", Json{{"url", url}}), nullptr);

    ASSERT_EQ(value("streams.open", open_args(11)), nullptr);
    auto all = settled(11);
    std::vector<std::int64_t> searching;
    for (const auto& v : all)
        searching.push_back(v["searching"]);
    // The first view has all four add-ons searching, and each answer then takes one off. The
    // add-on that fails with 500 is counted down like the others, or the list would never settle.
    EXPECT_EQ(searching, (std::vector<std::int64_t>{4, 3, 2, 1, 0}));
    const Json& last = all.back();
    std::vector<std::string> labels;
    for (const auto& g : last["groups"])
        labels.push_back(g["addonName"]);
    // The groups stand in the order of installing, not of answering: the slow peer is second
    // although it answers late. Its manifest name equals the first one's, so it gets "(2)" to tell
    // them apart.
    EXPECT_EQ(labels, (std::vector<std::string>{"Vantrel Streams", "Vantrel Streams (2)", "Broken",
                                                "Bare"}));
    // An answer of 500 marks the group as failed, while a good answer without "streams" is just an
    // empty group with a total of 0.
    EXPECT_EQ(last["groups"][2]["error"], true);
    EXPECT_EQ(last["groups"][3]["error"], false);
    EXPECT_EQ(last["groups"][3]["total"], 0);
    EXPECT_EQ(last["groups"][1]["total"], 3);
    ASSERT_TRUE(last["best"].is_object()) << last.dump();
    EXPECT_EQ(last["best"]["key"], "0#0");
    EXPECT_EQ(last["best"]["addonName"], "Vantrel Streams");

    // The key from the view is all that is sent back, so the core must still hold the list open
    // under token 11 to find the stream.
    const Json played = value("streams.play", {{"token", 11}, {"key", last["best"]["key"]}});
    EXPECT_EQ(played["ok"], true);
    EXPECT_EQ(played["url"], "http://127.0.0.1:9/quick/way-1080.mkv");
    EXPECT_EQ(played["title"], "Peer\n1080p");
    EXPECT_EQ(json::dump(played["headers"]), R"({"User-Agent":"VantrelPeer"})");
    EXPECT_EQ(played["bingeGroup"], "quick-1080");
    ASSERT_EQ(value("streams.close", {{"token", 11}}), nullptr);

    // A list closed while the slow add-on works: its answer comes and is dropped.
    ASSERT_TRUE(asked_for_streams(slow, 1));
    ASSERT_EQ(value("streams.open", open_args(12)), nullptr);
    // The second request has reached the slow peer, so the close below comes while that search is
    // truly under way.
    ASSERT_TRUE(asked_for_streams(slow, 2));
    ASSERT_EQ(value("streams.close", {{"token", 12}}), nullptr);
    const std::size_t closed_at = views(12).size();
    // This has to outlast the slow peer's answer, or the unchanged count would prove nothing.
    // Raise it together with the 600 given to that peer.
    std::this_thread::sleep_for(900ms);
    EXPECT_EQ(views(12).size(), closed_at);
    // The last view still shows someone searching, so the close itself posted no final view
    // either.
    EXPECT_GT(views(12).back()["searching"], 0);

    // The next list of the title offers the played stream again.
    ASSERT_EQ(value("streams.open", open_args(13)), nullptr);
    const Json used = settled(13).back()["lastUsed"];
    ASSERT_TRUE(used.is_object());
    EXPECT_EQ(used["key"], "0#0");
    EXPECT_EQ(used["addonName"], "Vantrel Streams");
    EXPECT_EQ(used["exact"], true);
    EXPECT_EQ(used["sameVideo"], true);
    EXPECT_TRUE(used["at"].is_number_integer());
    ASSERT_EQ(value("streams.close", {{"token", 13}}), nullptr);
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
