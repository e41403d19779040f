// The player settings in a started core: the start-up reads the stored settings (the state
// "playerSettings" and the torrent-direct flag), and "player.set" sent as vt_call sends it
// reaches the file and comes back as the next event.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "startup/core_app.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/reply.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::reply;

// The last "playerSettings" posted from message `from` on that satisfies wanted, waiting up to
// 10 s for it.
std::optional<Json> settings_event(std::size_t from,
                                   const std::function<bool(const Json&)>& wanted) {
    for (int i = 0; i < 200; ++i) {
        auto texts = Capture::instance().texts();
        for (std::size_t k = texts.size(); k > from; --k) {
            Json message = Json::parse(texts[k - 1]);
            if (message["n"] == "playerSettings" && wanted(message["v"])) return message["v"];
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

TEST(PlayerInCore, StoredSettingsAreReadAtStartAndChangesGoOutAsEvents) {
    test::ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    test::spit(dir / "data" / "prefs.json",
               R"({"player":{"torrentDirect":true,"theme":"ember","_alerted":["tt1:1:1"]}})");
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(dir / "data", dir / "cache", "0.3.12");
    // The record's torrentDirect flag, which stream choice reads: the stored value at start.
    const auto direct = startup::current()->torrent_direct;
    ASSERT_TRUE(direct);
    EXPECT_TRUE(*direct);

    auto first = settings_event(0, [](const Json&) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["theme"], "ember");
    EXPECT_EQ(first->size(), 30u);

    const Json all = reply("player.settings", Json::object());
    EXPECT_EQ(all["ok"], true);
    EXPECT_EQ(json::dump(all["v"]), json::dump(*first));

    const std::size_t from = Capture::instance().posted().size();
    const Json set = reply("player.set", {{"key", "theme"}, {"value", "ocean"}});
    EXPECT_EQ(json::dump(set), R"({"t":"r","id":2,"ok":true,"v":null})");
    auto ocean = settings_event(from, [](const Json& v) { return v["theme"] == "ocean"; });
    ASSERT_TRUE(ocean);
    EXPECT_EQ((*ocean)["torrentDirect"], true);
    EXPECT_TRUE(*direct); // another key leaves the flag alone

    const Json refused = reply("player.set", {{"key", "uiZoom"}, {"value", "1.0"}});
    EXPECT_EQ(refused["e"], R"(uiZoom can't be set to "1.0")");

    reply("player.set", {{"key", "torrentDirect"}, {"value", false}});
    EXPECT_FALSE(*direct);
    const Json refused_direct = reply("player.set", {{"key", "torrentDirect"}, {"value", 1}});
    EXPECT_EQ(refused_direct["ok"], false);
    EXPECT_FALSE(*direct); // a refused value changes nothing

    // The subtitle choice rows are the player area's too.
    reply("subtitles.setChoice", {{"metaId", "tt0111161"}, {"language", "fre"}});
    EXPECT_EQ(json::dump(reply("subtitles.choice", {{"metaId", "tt0111161"}})["v"]), R"("fre")");

    const Json stored = Json::parse(test::slurp(dir / "data" / "prefs.json"))["player"];
    EXPECT_EQ(json::dump(stored),
              R"({"torrentDirect":false,"theme":"ocean","_alerted":["tt1:1:1"]})");

    ASSERT_TRUE(test::first_update_check_ended());
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
