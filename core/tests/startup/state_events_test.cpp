// The current profile's states as a started core posts them: each change made through a command
// reaches the interface as its "profiles", "library", "progress" or "addons" event.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_web.h"
#include "support/started_core.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;

// How many messages have been posted so far.
std::size_t mark() {
    return Capture::instance().posted().size();
}

// The newest value posted as event `name` after message `from` that satisfies `wanted`,
// waiting up to 10 s for it.
std::optional<Json> event(std::size_t from, const std::string& name,
                          const std::function<bool(const Json&)>& wanted) {
    for (int i = 0; i < 200; ++i) {
        auto texts = Capture::instance().texts();
        for (auto it = texts.rbegin(); it != texts.rend() - std::ptrdiff_t(from); ++it) {
            Json message = Json::parse(*it);
            if (message["t"] == "e" && message["n"] == name && wanted(message["v"]))
                return message["v"];
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// The result of one command sent the way vt_call sends it.
Json call(const std::string& name, const Json& args) {
    return test::submit_value(name, args, std::chrono::seconds(5));
}

bool has(const Json& list, const std::string& key, const Json& value) {
    if (!list.is_array()) return false;
    for (const auto& item : list)
        if (item.is_object() && item.value(key, Json(nullptr)) == value) return true;
    return false;
}

TEST(StateEvents, EveryChangeOfTheCurrentProfileGoesOutWithIt) {
    test::FakeServer addon;
    addon.routes().Get("/peer/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"id":"org.test.peer","name":"Peer","version":"1.2.0","types":["movie"],"resources":["stream"],"catalogs":[]})",
            "application/json");
    });
    addon.start();
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12");

    // The first pass: the default profile with empty lists and the default add-on.
    ASSERT_TRUE(
        event(0, "profiles", [](const Json& v) { return v["current"]["id"] == "default"; }));
    ASSERT_TRUE(event(0, "library", [](const Json& v) { return v == Json::array(); }));
    ASSERT_TRUE(event(0, "addons", [](const Json& v) { return v.size() == 1; }));

    auto from = mark();
    const Json ada = call("profiles.add", {{"name", "Ada"}});
    ASSERT_TRUE(ada.is_string());
    EXPECT_TRUE(
        event(from, "profiles", [](const Json& v) { return has(v["list"], "name", "Ada"); }));
    from = mark();
    call("profiles.select", {{"id", ada}});
    auto now = event(from, "profiles", [&](const Json& v) { return v["current"]["id"] == ada; });
    ASSERT_TRUE(now);
    EXPECT_EQ((*now)["current"]["name"], "Ada");

    from = mark();
    call("library.add", {{"meta", {{"id", "tt0050083"}, {"name", "12 Angry Men"}}}});
    auto library = event(from, "library", [](const Json& v) { return has(v, "id", "tt0050083"); });
    ASSERT_TRUE(library);
    EXPECT_EQ(library->size(), 1u);
    EXPECT_EQ((*library)[0]["name"], "12 Angry Men");

    from = mark();
    call("progress.save",
         {{"meta", {{"id", "tt0903747"}, {"name", "Breaking Bad"}, {"type", "series"}}},
          {"videoId", "tt0903747:1:2"},
          {"positionMs", 600000},
          {"durationMs", 2880000}});
    auto progress = event(from, "progress",
                          [](const Json& v) { return has(v["all"], "videoId", "tt0903747:1:2"); });
    ASSERT_TRUE(progress);
    EXPECT_EQ((*progress)["all"][0]["positionMs"], 600000);
    EXPECT_TRUE(has((*progress)["continue"], "metaId", "tt0903747"));

    from = mark();
    const std::string url = addon.base() + "/peer/manifest.json";
    call("addons.install", {{"url", url}});
    auto addons = event(from, "addons", [&](const Json& v) { return has(v, "url", url); });
    ASSERT_TRUE(addons);
    EXPECT_EQ(addons->size(), 2u);
    EXPECT_EQ(addons->back()["manifest"]["name"], "Peer");

    // Back on the default profile its own, untouched states go out again.
    from = mark();
    call("profiles.select", {{"id", "default"}});
    EXPECT_TRUE(
        event(from, "profiles", [](const Json& v) { return v["current"]["id"] == "default"; }));
    EXPECT_TRUE(event(from, "library", [](const Json& v) { return v == Json::array(); }));
    EXPECT_TRUE(event(from, "addons", [](const Json& v) { return v.size() == 1; }));

    // The start-up check asked the local feed, which offers nothing.
    ASSERT_TRUE(test::first_update_check_ended());
    EXPECT_GE(test::LocalUpdateFeed::instance().checks(), 1);
    auto update = event(0, "update", [](const Json& v) { return v["lastChecked"] != 0; });
    ASSERT_TRUE(update);
    EXPECT_EQ((*update)["error"], nullptr);
    EXPECT_EQ((*update)["available"], nullptr);
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
