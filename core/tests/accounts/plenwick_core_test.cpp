// The link and the sync in a started core, through the commands as the interface sends them: the
// code in the "plenwick" event, then signed in with the account's name and the account's records
// pulled; a refused session ending with its sentence; and the session token kept in "prefs.json"
// alone, never in another file, the diagnostic log, an event or stderr.
#include "dispatch/bridge.h"
#include "remotes/log.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_account.h"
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

constexpr const char* kToken = "SESSION-7f3a9c21-secret";

// The newest "plenwick" event value so far that satisfies wanted, waiting up to 20 s.
std::optional<Json> plenwick_event(const std::function<bool(const Json&)>& wanted) {
    return test::newest_event("plenwick", wanted);
}

bool library_holds(const std::string& id) {
    for (int i = 0; i < 400; ++i) {
        for (const auto& text : Capture::instance().texts()) {
            const Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == "library")
                for (const auto& item : m["v"])
                    if (item.value("id", "") == id) return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(PlenwickInCore, LinksSyncsAndKeepsTheSessionToItself) {
    testing::internal::CaptureStderr();
    test::FakeAccount account;
    account.use_in_environment();
    account.accept(kToken, {"Ada Lovelace", "ada@example.org"});
    account.script("/devices/poll", {test::FakeAccount::granted(kToken)});
    account.put_record("profiles/default/library/tt0903747",
                       R"({"_id":"tt0903747","id":"tt0903747","type":"series",)"
                       R"("name":"Breaking Bad","added":1,"removed":false,"temp":false})",
                       1);
    ::setenv("COMPUTERNAME", "DESKTOP-1", 1);
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12");

    // Published at start, not signed in; the loops stay quiet without a session.
    ASSERT_TRUE(plenwick_event([](const Json& v) { return v["signedIn"] == false; }));
    EXPECT_EQ(test::reply("plenwick.startLink", Json::object())["v"], nullptr);
    auto shown = plenwick_event([](const Json& v) { return !v["link"].is_null(); });
    ASSERT_TRUE(shown);
    EXPECT_EQ((*shown)["link"]["userCode"], "WXYZ-1234");
    EXPECT_EQ((*shown)["link"]["url"], account.base() + "/account/link");
    auto synced = plenwick_event([](const Json& v) { return v["lastSync"] != 0; });
    ASSERT_TRUE(synced);
    EXPECT_EQ((*synced)["signedIn"], true);
    EXPECT_EQ((*synced)["name"], "Ada Lovelace");
    EXPECT_EQ((*synced)["email"], "ada@example.org");
    EXPECT_EQ((*synced)["link"], nullptr);
    EXPECT_EQ((*synced)["error"], nullptr);
    EXPECT_TRUE(library_holds("tt0903747"));
    EXPECT_EQ(account.log().front().body, R"({"name":"Vantrel on DESKTOP-1"})");

    // The token: in "prefs.json" (0600), and nowhere else.
    const fs::path prefs = dir / "data" / "prefs.json";
    EXPECT_EQ(Json::parse(test::slurp(prefs))["plenwick_token"], kToken);
    EXPECT_EQ(test::mode_of(prefs), 0600u);

    // A refused session ends with its sentence, and the session leaves the file.
    account.refuse_sync(true);
    EXPECT_EQ(test::reply("plenwick.sync", Json::object())["v"], nullptr);
    auto ended = plenwick_event([](const Json& v) { return v["signedIn"] == false; });
    ASSERT_TRUE(ended);
    EXPECT_EQ((*ended)["error"], "Your session ended. Link this computer again to keep syncing.");
    EXPECT_EQ((*ended)["name"], nullptr);
    EXPECT_TRUE(Json::parse(test::slurp(prefs))["plenwick_token"].is_null());

    EXPECT_TRUE(test::first_update_check_ended());
    store::flush_all();
    std::vector<fs::path> folders{dir / "data", dir / "cache"};
    if (auto log = remotes::log_path()) folders.push_back(log->parent_path());
    EXPECT_EQ(test::files_holding(folders, kToken, prefs), std::vector<std::string>{});
    for (const auto& text : Capture::instance().texts())
        EXPECT_EQ(text.find(kToken), std::string::npos) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr().find(kToken), std::string::npos);
    ::unsetenv("COMPUTERNAME");
}

} // namespace
} // namespace vt
