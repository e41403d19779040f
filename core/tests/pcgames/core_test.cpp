// The PC-games area in a started core: "pcgames.state" answers the state object built from the
// state file at start-up, and "pcgames.setInstallDir" saves and posts.
#include "pcgames_rig.h"
#include "support/core_rig.h"
#include "support/reply.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::pcgames_events;
using test::slurp;
using test::touch;

TEST(PcGamesInCore, AnswersTheStateAndSavesTheInstallFolder) {
    test::PcGamesRig rig;
    touch(rig.state_file(),
          R"({"queue":[{"store":"gog","id":"1","title":"Ys","status":"running","added":5}]})");
    ::setenv("VANTREL_MDNS", "off", 1);
    test::start_core(rig.data(), rig.data().parent_path() / "cache", "0.3.12");

    const Json state = test::reply("pcgames.state", Json::object());
    ASSERT_EQ(state["ok"], true) << state.dump();
    const Json& v = state["v"];
    std::string keys;
    for (const auto& [key, value] : v.items())
        keys += key + " ";
    EXPECT_EQ(keys, "stores games downloads installDir toolDownloading ");
    ASSERT_EQ(v["stores"].size(), 4u);
    EXPECT_EQ(v["stores"][0]["id"], "epic");
    EXPECT_EQ(v["stores"][3]["id"], "steam");
    EXPECT_EQ(v["installDir"], (rig.data().parent_path() / "home/Games/Vantrel").string());
    EXPECT_EQ(v["downloads"][0]["status"], "paused");

    const Json set = test::reply("pcgames.setInstallDir", {{"path", "/mnt/games"}});
    ASSERT_EQ(set["ok"], true) << set.dump();
    EXPECT_TRUE(test::eventually([&] {
        return slurp(rig.state_file()).find(R"("installDir":"/mnt/games")") != std::string::npos;
    }));
    const auto text = slurp(rig.state_file());
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    EXPECT_NE(text.find(R"("status":"paused")"), std::string::npos) << text;
    // The change is posted (the start-up's own post of every state may come after it and show
    // it too; exactly one post per change is the unit tests' business).
    const auto events = pcgames_events();
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [](const Json& e) { return e["installDir"] == "/mnt/games"; }),
              1);
    EXPECT_TRUE(test::first_update_check_ended());
}

TEST(PcGamesInCore, AFileWithADuplicateKeyStartsTheDefaultsAndIsKept) {
    test::PcGamesRig rig;
    const std::string bad = R"({"installDir":"/a","names":{},"installDir":"/b"})";
    touch(rig.state_file(), bad);
    ::setenv("VANTREL_MDNS", "off", 1);
    test::start_core(rig.data(), rig.data().parent_path() / "cache", "0.3.12");
    const Json state = test::reply("pcgames.state", Json::object());
    ASSERT_EQ(state["ok"], true) << state.dump();
    EXPECT_EQ(state["v"]["installDir"], (rig.data().parent_path() / "home/Games/Vantrel").string());
    EXPECT_EQ(slurp(rig.folder() / "state.json.bad"), bad);
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
