// The published states of both services, the account store and "trakt.cancel".
#include "trakt_simkl_rig.h"

#include <gtest/gtest.h>

namespace vt::test {
namespace {

using accounts::Scrobbler;

constexpr const char* kNobody = R"({"configured":true,"connected":false,"user":null,)"
                                R"("lastSync":null,"code":null,"syncing":false,"error":null})";

TEST(ScrobblerState, DefaultsOfBothServices) {
    ScrobblerRig rig("");
    EXPECT_EQ(rig.said("trakt.state"), std::string("ok: ") + kNobody);
    // No SIMKL id in this build: not configured, and no sign-in.
    EXPECT_EQ(rig.said("simkl.state"),
              R"(ok: {"configured":false,"connected":false,"user":null,"lastSync":null,)"
              R"("code":null,"syncing":false,"error":null})");
    EXPECT_EQ(rig.said("simkl.connect"), "SIMKL isn't set up in this build yet.");
    EXPECT_EQ(simkl_fake().log().size(), 0u);
    // The state commands publish nothing.
    EXPECT_TRUE(rig.event_names().empty());
}

TEST(ScrobblerState, WhatCountsAsAnAccount) {
    ScrobblerRig rig("");
    struct Case {
        const char* entry;
        bool connected;
        const char* user;
        const char* last_sync;
    };
    const Case cases[] = {
        {R"({"access":"a","user":"ada","lastSync":17})", true, R"("ada")", "17"},
        {R"({"access":"a","lastSync":"17"})", true, "null", "17"},
        {R"({"access":"a","user":null,"lastSync":"later"})", true, "null", "null"},
        {R"({"access":"","user":"ada"})", false, "null", "null"},
        {R"({"access":"   ","user":"ada"})", false, "null", "null"},
        {R"({"refresh":"r","user":"ada"})", false, "null", "null"},
        {R"({"access":["a"]})", false, "null", "null"},
        {R"("a text")", false, "null", "null"},
    };
    for (const auto& c : cases) {
        for (auto service : {Scrobbler::trakt, Scrobbler::simkl}) {
            accounts::store_account(*rig.s, service, "default", Json::parse(c.entry));
            const Json state = accounts::state_json(*rig.s, service);
            EXPECT_EQ(state["connected"], c.connected) << c.entry;
            EXPECT_EQ(json::dump(state["user"]), c.user) << c.entry;
            EXPECT_EQ(json::dump(state["lastSync"]), c.last_sync) << c.entry;
        }
    }
    // A SIMKL account already stored still works without an id in the build.
    rig.simkl_account("default", "simkl-old");
    EXPECT_TRUE(rig.simkl_request("GET", "/nothing-here").error() == "SIMKL answered 404");
    // Sent as "simkl-api-key:" (cpp-httplib keeps no header without a value to show it).
    EXPECT_EQ(simkl_fake().log().back().header("simkl-api-key"), "");
    EXPECT_EQ(simkl_fake().log().back().header("Authorization"), "Bearer simkl-old");
}

TEST(ScrobblerState, StoringKeepsOtherProfilesAndSaves) {
    ScrobblerRig rig;
    // Removing what isn't there turns a null preference into {} and still saves.
    accounts::store_account(*rig.s, Scrobbler::trakt, "default", std::nullopt);
    EXPECT_EQ(json::dump(rig.stored("trakt")), "{}");
    EXPECT_TRUE(rig.stored("simkl").is_null());

    for (const char* who : {"a", "b", "c"})
        accounts::store_account(*rig.s, Scrobbler::simkl, who, Json{{"access", who}});
    accounts::store_account(*rig.s, Scrobbler::simkl, "a", std::nullopt);
    const Json simkl = rig.stored("simkl");
    EXPECT_FALSE(simkl.contains("a"));
    EXPECT_EQ(simkl["b"]["access"], "b");
    EXPECT_EQ(simkl["c"]["access"], "c");
    // A change that finds nothing to do saves nothing.
    const auto generation = rig.prefs->generation.load();
    EXPECT_FALSE(accounts::update_account(*rig.s, Scrobbler::simkl, "b",
                                          [](std::optional<Json>&) { return false; }));
    EXPECT_EQ(rig.prefs->generation.load(), generation);
}

TEST(ScrobblerState, CancelAndAProfileSwitch) {
    ScrobblerRig rig;
    rig.trakt_account("default", rig.now() + 30 * kDay);
    ASSERT_EQ(rig.said("trakt.connect"), "ok: null");
    Json shown = rig.last("trakt");
    ASSERT_TRUE(shown["connected"] == true && shown["code"].is_object());
    EXPECT_EQ(shown["code"]["userCode"], "5055CC52");
    EXPECT_EQ(shown["code"]["url"], "https://trakt.tv/activate");
    EXPECT_EQ(shown["code"]["expiresAt"], rig.now() + 600'000);
    // Every Trakt change posts "trakt" then "simkl".
    EXPECT_EQ(rig.event_names(), (std::vector<std::string>{"trakt", "simkl"}));

    // Another profile: not connected, the code still showing.
    rig.select("kid");
    accounts::trakt::publish(*rig.s);
    Json other = rig.last("trakt");
    EXPECT_EQ(other["connected"], false);
    EXPECT_EQ(other["code"], shown["code"]);

    // Cancel: the code goes at once, the error stays as it was, nothing is asked of Trakt.
    trakt_fake().clear_log();
    const auto before = rig.generation(Scrobbler::trakt);
    EXPECT_EQ(rig.said("trakt.cancel"), "ok: null");
    EXPECT_TRUE(rig.last("trakt")["code"].is_null());
    EXPECT_TRUE(rig.last("trakt")["error"].is_null());
    EXPECT_EQ(rig.generation(Scrobbler::trakt), before + 1);
    // With nothing pending it still counts a generation and replies null; an unchanged state
    // is not posted again.
    const auto posted = rig.events("trakt").size();
    EXPECT_EQ(rig.said("trakt.cancel"), "ok: null");
    EXPECT_EQ(rig.generation(Scrobbler::trakt), before + 2);
    EXPECT_EQ(rig.events("trakt").size(), posted);
    EXPECT_TRUE(trakt_fake().log().empty());
}

} // namespace
} // namespace vt::test
