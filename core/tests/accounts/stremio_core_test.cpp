// The Stremio sign-in in a started core, through the commands as the interface sends them: busy,
// then connected with the account's e-mail, then the count of the first sync, with the account's
// add-on in the profile; the session key in "prefs.json" and the password in no file, log,
// event or stderr.
#include "dispatch/bridge.h"
#include "remotes/log.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_stremio.h"
#include "support/reply.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::FakeStremio;
namespace fs = std::filesystem;

// Every "stremio" event value so far.
std::vector<Json> stremio_events() {
    std::vector<Json> out;
    for (const auto& text : Capture::instance().texts()) {
        const Json m = Json::parse(text);
        if (m["t"] == "e" && m["n"] == "stremio") out.push_back(m["v"]);
    }
    return out;
}

bool waited_for(const std::function<bool()>& ok) {
    for (int i = 0; i < 400 && !ok(); ++i)
        std::this_thread::sleep_for(50ms);
    return ok();
}

// The newest "addons" event holds url.
bool addons_hold(const std::string& url) {
    return waited_for([&] {
        auto texts = Capture::instance().texts();
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            const Json m = Json::parse(*it);
            if (m["t"] != "e" || m["n"] != "addons") continue;
            for (const auto& item : m["v"])
                if (item.value("url", "") == url) return true;
            return false;
        }
        return false;
    });
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> files_holding(const std::vector<fs::path>& folders,
                                       const std::string& text) {
    std::vector<std::string> found;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (!fs::exists(folder, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ec))
            if (entry.is_regular_file(ec) && read_all(entry.path()).find(text) != std::string::npos)
                found.push_back(entry.path().string());
    }
    return found;
}

TEST(StremioInCore, SignsInSyncsAndKeepsNoPassword) {
    testing::internal::CaptureStderr();
    FakeStremio fake;
    fake.use_in_environment();
    const std::string x = "https://x.example/manifest.json";
    fake.set_collection("[" + FakeStremio::descriptor(x, "Ex") + "]");
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12");

    // Published at start, signed out; the loop asks nothing without a session.
    ASSERT_TRUE(waited_for([] {
        auto events = stremio_events();
        return !events.empty() && events.back()["connected"] == false;
    }));
    EXPECT_EQ(test::reply("stremio.login", Json::object())["e"], "missing email");
    // Without a password: an empty one, refused.
    EXPECT_EQ(test::reply("stremio.login", {{"email", " ada@example.org "}})["ok"], true);
    ASSERT_TRUE(waited_for([] {
        auto events = stremio_events();
        return !events.empty() && events.back()["error"] == "Wrong email or password.";
    }));
    const Json answer = test::reply(
        "stremio.login", {{"email", " ada@example.org "}, {"password", FakeStremio::kPassword}});
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["v"], nullptr);

    ASSERT_TRUE(waited_for([] {
        auto events = stremio_events();
        return !events.empty() && events.back()["message"] == "2 addons in sync";
    }));
    // The one without a password failed first; then busy, connected, busy, the count.
    std::vector<Json> seen;
    for (const auto& v : stremio_events())
        if (v["error"].is_null()) seen.push_back(v);
    ASSERT_GE(seen.size(), 4u);
    const auto n = seen.size();
    EXPECT_EQ(seen[n - 4]["busy"], true);
    EXPECT_EQ(seen[n - 3]["connected"], true);
    EXPECT_EQ(seen[n - 3]["email"], FakeStremio::kEmail);
    EXPECT_EQ(seen[n - 3]["busy"], false);
    EXPECT_EQ(seen[n - 2]["busy"], true);
    EXPECT_EQ(seen[n - 1]["busy"], false);
    EXPECT_NE(seen[n - 1]["lastSync"], 0);
    EXPECT_TRUE(addons_hold(x));
    EXPECT_EQ(fake.log("addonCollectionSet").size(), 1u);

    const fs::path prefs = dir / "data" / "prefs.json";
    const Json saved = Json::parse(test::slurp(prefs));
    EXPECT_EQ(saved["stremio_auth"], "KEY-1");
    EXPECT_EQ(saved["stremio_email"], FakeStremio::kEmail);

    EXPECT_TRUE(test::first_update_check_ended());
    store::flush_all();
    std::vector<fs::path> folders{dir / "data", dir / "cache"};
    if (auto log = remotes::log_path()) folders.push_back(log->parent_path());
    EXPECT_EQ(files_holding(folders, FakeStremio::kPassword), std::vector<std::string>{});
    for (const auto& text : Capture::instance().texts())
        EXPECT_EQ(text.find(FakeStremio::kPassword), std::string::npos) << text;
    EXPECT_EQ(testing::internal::GetCapturedStderr().find(FakeStremio::kPassword),
              std::string::npos);
}

} // namespace
} // namespace vt
