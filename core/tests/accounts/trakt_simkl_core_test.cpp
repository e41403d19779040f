// Trakt and SIMKL in a started core, through the commands as the interface sends them: both
// states published at start, both sign-ins against the fakes, the states following a profile
// switch, "integrations.info", and the tokens kept in "prefs.json" alone, never in another
// file, the diagnostic log, an event or stderr.
#include "dispatch/bridge.h"
#include "remotes/log.h"
#include "store/save.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_trakt_simkl.h"
#include "support/reply.h"
#include "support/started_core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
namespace fs = std::filesystem;

constexpr const char* kSimklToken = "simkl-secret-token-77";

// The newest value of event name that satisfies wanted, waiting up to 20 s.
std::optional<Json> event(const std::string& name, const std::function<bool(const Json&)>& wanted) {
    return test::newest_event(name, wanted);
}

TEST(TraktSimklInCore, SignInsStatesAndTokensKeptToPrefs) {
    testing::internal::CaptureStderr();
    test::FakeTrakt trakt;
    test::FakeSimkl simkl;
    ::setenv("VANTREL_TRAKT_CLIENT_ID", test::FakeTrakt::kClientId, 1);
    ::setenv("VANTREL_SIMKL_CLIENT_ID", test::FakeSimkl::kClientId, 1);
    // Short intervals: these polls run on the real clock.
    trakt.script("/oauth/device/code",
                 {{200,
                   R"({"device_code":"dc","user_code":"5055CC52",)"
                   R"("verification_url":"https://trakt.tv/activate","interval":1})",
                   {}}});
    trakt.script("/oauth/device/token", {test::FakeTrakt::pending(), test::FakeTrakt::grant()});
    simkl.script("/oauth/pin", {{200, R"({"result":"OK","user_code":"AB12C","interval":2})", {}}});
    simkl.script("/oauth/pin/AB12C",
                 {test::FakeSimkl::pending(), test::FakeSimkl::granted(kSimklToken)});
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12",
                     {{"TRAKT", trakt.base()}, {"SIMKL", simkl.base()}});

    // Both states go out at start.
    ASSERT_TRUE(event("trakt", [](const Json& v) { return v["connected"] == false; }));
    ASSERT_TRUE(event("simkl", [](const Json& v) { return v["configured"] == true; }));
    EXPECT_EQ(json::dump(test::reply("integrations.info", Json::object())["v"]),
              R"({"discord":false,"trakt":true,"simkl":false})");

    EXPECT_EQ(test::reply("trakt.connect", Json::object())["v"], nullptr);
    auto shown = event("trakt", [](const Json& v) { return v["code"].is_object(); });
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["code"]["userCode"], "5055CC52");
    auto signed_in = event("trakt", [](const Json& v) { return v["user"] == "ada"; });
    ASSERT_TRUE(signed_in);
    EXPECT_EQ((*signed_in)["connected"], true);
    EXPECT_EQ((*signed_in)["code"], nullptr);
    // The sign-in starts the first sync at once, so only the account's own fields are steady.
    const Json state = test::reply("trakt.state", Json::object())["v"];
    EXPECT_EQ(state["user"], "ada");
    EXPECT_EQ(state["connected"], true);
    EXPECT_EQ(state["code"], nullptr);

    EXPECT_EQ(test::reply("simkl.connect", Json::object())["v"], nullptr);
    ASSERT_TRUE(event("simkl", [](const Json& v) { return v["user"] == "Ada Lovelace"; }));

    // Another profile: both states follow it at once.
    const Json added = test::reply("profiles.add", Json{{"name", "Kid"}});
    ASSERT_TRUE(added["ok"] == true) << added.dump();
    const std::string kid = added["v"];
    ASSERT_TRUE(test::reply("profiles.select", Json{{"id", kid}})["ok"] == true);
    EXPECT_TRUE(event("trakt", [](const Json& v) { return v["connected"] == false; }));
    EXPECT_TRUE(event("simkl", [](const Json& v) { return v["connected"] == false; }));
    EXPECT_EQ(test::reply("trakt.state", Json::object())["v"]["connected"], false);

    // The tokens: in "prefs.json" (0600) under the profile that signed in, and nowhere else.
    const fs::path prefs = dir / "data" / "prefs.json";
    const Json stored = Json::parse(test::slurp(prefs));
    const std::string access = trakt.last_access(), refresh = trakt.last_refresh();
    EXPECT_EQ(stored["trakt"]["default"]["access"], access);
    EXPECT_EQ(stored["trakt"]["default"]["refresh"], refresh);
    EXPECT_EQ(stored["simkl"]["default"]["access"], kSimklToken);
    EXPECT_FALSE(stored["trakt"].contains(kid));
    EXPECT_EQ(test::mode_of(prefs), 0600u);

    EXPECT_TRUE(test::first_update_check_ended());
    store::flush_all();
    std::vector<fs::path> folders{dir / "data", dir / "cache"};
    if (auto log = remotes::log_path()) folders.push_back(log->parent_path());
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    for (const std::string& secret : {access, refresh, std::string(kSimklToken)}) {
        EXPECT_EQ(test::files_holding(folders, secret, prefs), std::vector<std::string>{})
            << secret;
        for (const auto& text : Capture::instance().texts())
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
        EXPECT_EQ(stderr_text.find(secret), std::string::npos);
    }
}

} // namespace
} // namespace vt
