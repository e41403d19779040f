// The debrid marks of stream rows in a started core: our SDK add-on answers two torrent-only
// streams (hashes in mixed case) beside two with links, TorBox and Premiumize fakes answer their
// cache checks, and "streams.open" posts rows marked by what the services hold; "cachedOnly" then
// drops the row known not to be held.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "streams/core_calls.h"
#include "streams/streams_peer.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_debrid.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::StreamsPeer;
using test::value;

// The peer's hashes lower-cased (it spells them in mixed case); TorBox holds the first.
constexpr const char* kHeld = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kNotHeld = "fedcba9876543210fedcba9876543210fedcba98";
// The names of the rows: those two torrents, and a stream with its own link.
constexpr const char* kHeldRow = "Peer 4K";
constexpr const char* kNotHeldRow = "Peer 4K DV";
constexpr const char* kLinkRow = "Peer\n1080p";

// The last view posted for token once nobody searches (up to 10 s).
Json settled(std::int64_t token) {
    Json last;
    for (int i = 0; i < 200; ++i) {
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == "streams" && m["v"]["token"] == token)
                last = m["v"]["view"];
        }
        if (last.is_object() && last["searching"] == 0) return last;
        std::this_thread::sleep_for(50ms);
    }
    return last;
}

// The debrid mark of every row of the view, by the row's name: the playable English rows sit in
// the English section, the others in the add-on's group.
std::map<std::string, Json> marks(const Json& view) {
    std::map<std::string, Json> out;
    for (const auto& row : view["english"])
        out[row["name"].get<std::string>()] = row["debrid"];
    for (const auto& group : view["groups"])
        for (const auto& row : group["streams"])
            out[row["name"].get<std::string>()] = row["debrid"];
    return out;
}

Json open_args(std::int64_t token) {
    return {{"token", token},
            {"meta", {{"id", "tt0111161"}, {"type", "movie"}, {"name", "The Long Way"}}},
            {"videoId", "tt0111161"},
            {"display", nullptr}};
}

const Json kTorBox = Json::parse(R"({"cached":true,"provider":"TorBox","providerShort":"TB"})");
const Json kNotCached = Json::parse(R"({"cached":false,"provider":null,"providerShort":null})");
const Json kUnknown = Json::parse(R"({"cached":null,"provider":null,"providerShort":null})");

TEST(StreamsMarksCore, RowsCarryTheMarksOfTheConnectedServicesChecks) {
    test::FakeDebrid tb, pm, rd;
    test::script_torbox(tb);
    tb.script("POST /v1/api/torrents/checkcached",
              {{200, Json{{"success", true},
                          {"error", nullptr},
                          {"detail", "Found cached."},
                          {"data", {{kHeld, {{"name", "The.Long.Way"}, {"size", 5000}}}}}}
                         .dump()}});
    test::script_premiumize(pm);
    pm.script("POST /api/cache/check",
              {{200, R"({"status":"success","response":[false,false],"transcoded":[false,false],
                         "filename":["",""],"filesize":["",""]})"}});
    test::script_realdebrid(rd);
    StreamsPeer peer("marks", 0, 2);
    ASSERT_GT(peer.port(), 0) << "the stream peer did not start";

    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(9);
    test::start_core(dir / "data", dir / "cache", "0.3.12",
                     {{"TORBOX", tb.base()}, {"PREMIUMIZE", pm.base()}, {"REALDEBRID", rd.base()}});
    ASSERT_EQ(value("addons.install", Json{{"url", peer.base() + "/manifest.json"}}), nullptr);
    for (const char* provider : {"torbox", "premiumize"})
        value("debrid.connectKey", {{"provider", provider}, {"key", "KEY"}});

    // Both checking services answered: the one TorBox holds is marked TorBox, the other known
    // not cached; the streams with their own links keep no mark. Each service saw both hashes
    // once, lower-cased, in the answer's order.
    ASSERT_EQ(value("streams.open", open_args(21)), nullptr);
    auto rows = marks(settled(21));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[kHeldRow], kTorBox);
    EXPECT_EQ(rows[kNotHeldRow], kNotCached);
    EXPECT_EQ(rows[kLinkRow], nullptr);
    EXPECT_EQ(rows["Peer 720p"], nullptr);
    const std::vector<std::string> asked{kHeld, kNotHeld};
    EXPECT_EQ(tb.count("POST /v1/api/torrents/checkcached"), 1u);
    for (const auto& request : tb.log())
        if (request.path == "/v1/api/torrents/checkcached") {
            EXPECT_EQ(Json::parse(request.body)["hashes"], Json(asked));
        }
    EXPECT_EQ(pm.count("POST /api/cache/check"), 1u);
    for (const auto& request : pm.log())
        if (request.path == "/api/cache/check") {
            std::vector<std::string> items;
            for (const auto& [name, field] : request.fields)
                if (name == "items[]") items.push_back(field);
            EXPECT_EQ(items, asked);
        }
    ASSERT_EQ(value("streams.close", {{"token", 21}}), nullptr);

    // Only sources the services hold: the row known not cached is gone.
    ASSERT_EQ(value("player.set", {{"key", "cachedOnly"}, {"value", true}}), nullptr);
    ASSERT_EQ(value("streams.open", open_args(22)), nullptr);
    rows = marks(settled(22));
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[kHeldRow], kTorBox);
    EXPECT_FALSE(rows.contains(kNotHeldRow));
    EXPECT_EQ(rows[kLinkRow], nullptr);
    ASSERT_EQ(value("streams.close", {{"token", 22}}), nullptr);

    // Real-Debrid can't say what it holds: the hash no checker holds is unknown now, and stays
    // under cachedOnly.
    value("debrid.connectKey", {{"provider", "realdebrid"}, {"key", "KEY"}});
    ASSERT_EQ(value("streams.open", open_args(23)), nullptr);
    rows = marks(settled(23));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[kHeldRow], kTorBox);
    EXPECT_EQ(rows[kNotHeldRow], kUnknown);
    ASSERT_EQ(value("streams.close", {{"token", 23}}), nullptr);
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
