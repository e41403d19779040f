/*
 * Runs the ambient and integrations commands from a real command table and checks their replies,
 * the saved prefs and the events posted to the interface. The fixture loads "prefs.json" from a
 * new temporary folder and puts record_post in as the bridge's poster, so a posted event ends up
 * as text in a shared vector. That vector and the bridge's memory of its last events outlive a
 * single test, so SetUp has to reset both. The last test needs neither prefs nor bridge and builds
 * its own table for each case.
 */
#include "ambient/ambient.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "integrations/integrations.h"
#include "store/prefs_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace vt {
namespace {
namespace fs = std::filesystem;

// Guards posted. It must not be held while a command runs, because record_post takes it too and a
// std::mutex can't be locked twice by one thread.
std::mutex posted_lock;
std::vector<std::string> posted;

// Copies the text, so the vector does not depend on how long the message lives.
bool record_post(std::int64_t, const vt_message* message) {
    std::lock_guard guard(posted_lock);
    posted.emplace_back(message->text);
    return true;
}

class Settings : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so it needs a string it may change.
        std::string tmpl = (fs::temp_directory_path() / "vt-settings-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        bridge::set_poster(&record_post);
        bridge::set_port(1);
        // An event equal to the last one of its name may be left out, so without this a test could
        // miss a post because of what an earlier test sent.
        bridge::clear_last_events();
        prefs_ = store::load_prefs(dir_ / "prefs.json");
        ambient::register_commands(table_, {*prefs_});
        integrations::register_commands(table_);
        // Cleared as the last step, so that anything posted during the set-up is not counted.
        std::lock_guard guard(posted_lock);
        posted.clear();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Looks the handler up by name and waits for its result. An unknown name marks the test as
    // failed and comes back as an error, instead of dereferencing an empty handler.
    Outcome call(const std::string& name, Json args) {
        auto handler = table_.find(name);
        EXPECT_TRUE(handler.has_value()) << name;
        if (!handler) return tl::unexpected(handler.error());
        return async::block_on((**handler)(dispatch::Request{1, name, std::move(args), "default"}));
    }

    fs::path dir_;
    std::shared_ptr<store::PrefsStore> prefs_;
    dispatch::CommandTable table_;
};

TEST_F(Settings, AmbientSetStoresSavesAndPosts) {
    struct Case {
        const char* args;
        bool enabled;
        int timeout;
    };
    // The cases run in order on the same prefs, and an absent value means the default, not the
    // stored one: "null" after false and 15 gives true and 5. Text is read as well, so "FALSE" and
    // "30" count as false and 30.
    const Case cases[] = {
        {R"({"enabled":false,"timeoutMinutes":15})", false, 15},
        {"null", true, 5}, // absent: enabled, 5 minutes
        {R"({"enabled":"FALSE","timeoutMinutes":"30"})", false, 30},
        {R"({"enabled":[1],"timeoutMinutes":"soon"})", true, 5}, // unreadable reads as absent
        {R"({"timeoutMinutes":10})", true, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        {
            // The inner scope releases the lock before the command posts.
            std::lock_guard guard(posted_lock);
            posted.clear();
        }
        Outcome reply = call("ambient.set", Json::parse(c.args));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(*reply, Json(nullptr));

        Json expected = {{"enabled", c.enabled},
                         {"timeoutMinutes", c.timeout},
                         {"options", {1, 2, 5, 10, 15, 30}}};
        EXPECT_EQ(json::dump(ambient::ambient_settings(*prefs_)), json::dump(expected));
        // Saved: a fresh load of the file reads the same.
        auto reloaded = store::load_prefs(dir_ / "prefs.json");
        EXPECT_EQ(json::dump(ambient::ambient_settings(*reloaded)), json::dump(expected));

        // Taken after the call has returned, and held to the end of this round while the vector is
        // read.
        std::lock_guard guard(posted_lock);
        // Posted unless the same settings were already the last "ambient" the interface got.
        ASSERT_LE(posted.size(), 1u);
        if (!posted.empty()) {
            EXPECT_EQ(posted[0], json::dump(Json{{"t", "e"}, {"n", "ambient"}, {"v", expected}}));
        }
    }
}

TEST_F(Settings, AmbientSetWithNoArgumentsAfterAChangePostsTheDefaults) {
    // Moves both values away from the defaults, so that the next call is a real change and has to
    // post.
    call("ambient.set", Json::parse(R"({"enabled":false,"timeoutMinutes":2})"));
    {
        std::lock_guard guard(posted_lock);
        posted.clear();
    }
    call("ambient.set", Json::object());
    std::lock_guard guard(posted_lock);
    // Exactly one event: the first call's was cleared above, and the return to the defaults must
    // not be dropped as a repeat.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(
        posted[0],
        R"({"t":"e","n":"ambient","v":{"enabled":true,"timeoutMinutes":5,"options":[1,2,5,10,15,30]}})");
}

// The fixture registers the row without a Discord check, which reads as not set up.
TEST_F(Settings, IntegrationsInfoIsFixed) {
    Outcome reply = call("integrations.info", Json::object());
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(json::dump(*reply), R"({"discord":false,"trakt":true,"simkl":false})");
}

// Discord shows as set up exactly when a client id is: without one the presence sends nothing.
TEST(IntegrationsInfo, DiscordFollowsTheClientId) {
    // An empty function is allowed and counts as "no client id", the same as one returning false.
    const std::pair<std::function<bool()>, const char*> cases[] = {
        {nullptr, R"({"discord":false,"trakt":true,"simkl":false})"},
        {[] { return false; }, R"({"discord":false,"trakt":true,"simkl":false})"},
        {[] { return true; }, R"({"discord":true,"trakt":true,"simkl":false})"},
    };
    for (const auto& [configured, answer] : cases) {
        // A new table each time, so every case registers the row with its own check.
        dispatch::CommandTable table;
        integrations::register_commands(table, {configured});
        auto handler = table.find("integrations.info");
        ASSERT_TRUE(handler.has_value());
        Outcome reply = async::block_on(
            (**handler)(dispatch::Request{1, "integrations.info", Json::object(), "default"}));
        ASSERT_TRUE(reply.has_value());
        EXPECT_EQ(json::dump(*reply), answer);
    }
}

} // namespace
} // namespace vt
