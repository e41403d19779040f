#include "startup/background_task.h"

#include "dispatch/bridge.h"
#include "startup/areas.h"
#include "startup/core_app.h"
#include "store/prefs_store.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vt {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using startup::CoreApp;
using startup::ProfileStateKeys;
using startup::RebuildPlan;

// Every message the core posts, as parsed JSON.
std::mutex posted_lock;
std::vector<Json> posted;

bool record_post(std::int64_t, const vt_message* message) {
    std::lock_guard guard(posted_lock);
    posted.push_back(Json::parse(message->text));
    return true;
}

std::vector<Json> take_posted() {
    std::lock_guard guard(posted_lock);
    return std::exchange(posted, {});
}

std::vector<std::string> event_names(const std::vector<Json>& messages) {
    std::vector<std::string> names;
    for (const auto& m : messages)
        names.push_back(m.value("n", ""));
    return names;
}

TEST(BackgroundPlan, KeysDecideTheRebuilds) {
    const ProfileStateKeys base{"false\n{}\nurl", "a=1@2", "tt1,tt2", "default"};
    auto with = [&](auto change) {
        ProfileStateKeys k = base;
        change(k);
        return k;
    };
    struct Case {
        const char* name;
        std::optional<ProfileStateKeys> previous;
        ProfileStateKeys next;
        RebuildPlan plan;
    };
    const Case cases[] = {
        {"first pass", std::nullopt, base, {true, true, true}},
        {"nothing changed", base, base, {false, false, false}},
        {"add-on list", base, with([](auto& k) { k.home_key += "\nurl2"; }), {true, true, true}},
        {"other profile", base, with([](auto& k) { k.profile_id = "kids"; }), {true, true, true}},
        {"finished only",
         base,
         with([](auto& k) { k.finished_key = "a=1@3"; }),
         {false, true, false}},
        {"finished and calendar",
         base,
         with([](auto& k) {
             k.finished_key.clear();
             k.calendar_key = "tt1";
         }),
         {false, true, true}},
        {"calendar only",
         base,
         with([](auto& k) { k.calendar_key = "tt1"; }),
         {false, false, true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(startup::plan_rebuilds(c.previous, c.next), c.plan) << c.name;
}

TEST(BackgroundPlan, HomeKeyJoinsKidsLayoutAndAddons) {
    startup::ProfileFacts facts;
    EXPECT_EQ(startup::home_key(facts), "false\n{}\n");
    facts.kids = true;
    facts.home_layout = Json::parse(R"({"order":["b","a"], "hidden": []})");
    facts.addon_urls = {"https://a/manifest.json", "https://b/manifest.json"};
    EXPECT_EQ(startup::home_key(facts), "true\n{\"order\":[\"b\",\"a\"],\"hidden\":[]}\nhttps://a/"
                                        "manifest.json\nhttps://b/manifest.json");
}

// A core with real stores, the real hooks and recording stand-ins for the features to come.
class BackgroundTask : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vt-background-XXXXXX").string();
        dir_ = ::mkdtemp(tmpl.data());
        bridge::set_poster(&record_post);
        bridge::set_port(1);
        bridge::clear_last_events();
        take_posted();

        app_ = std::make_shared<CoreApp>();
        app_->records = store::open(dir_ / "records.json");
        app_->prefs = store::load_prefs(dir_ / "prefs.json");
        auto hooks = std::make_shared<startup::BackgroundHooks>(*startup::build_background_hooks());
        hooks->register_link_protocol = [this] { ++link_registrations_; };
        // The profile's publisher stands in for the real ones: posts "profiles" and takes its
        // keys from test records.
        hooks->profile.clear();
        hooks->profile.push_back(
            [this](const std::shared_ptr<CoreApp>& app, startup::ProfileFacts& facts) {
                ++passes_;
                facts.profile_id = app->prefs->current_profile();
                auto text = [&](const char* key) {
                    auto v = store::get(*app->records, key);
                    return v && v->is_string() ? v->get<std::string>() : std::string();
                };
                facts.addon_urls = {text("test:addon")};
                facts.finished_key = text("test:finished");
                facts.calendar_key = text("test:calendar");
                bridge::emit_state("profiles", Json{{"current", facts.profile_id}});
            });
        // A state posted before every area's own, and a service started before theirs.
        hooks->states.insert(hooks->states.begin(), [](const std::shared_ptr<CoreApp>&) {
            bridge::emit_state("debrid", Json::array());
        });
        hooks->services.insert(hooks->services.begin(),
                               [this](const std::shared_ptr<CoreApp>&) { ++services_; });
        for (auto step : {startup::RebuildStep::home, startup::RebuildStep::upcoming,
                          startup::RebuildStep::calendar})
            hooks->rebuild(step) = [this, step](const std::shared_ptr<CoreApp>&) {
                rebuilds_[std::size_t(step)]++;
            };
        app_->background = hooks;
    }

    void TearDown() override {
        if (task_) {
            stop_.cancel();
            EXPECT_TRUE(async::block_on(task_->join()));
        }
        app_.reset();
        fs::remove_all(dir_);
    }

    void start() {
        task_ = async::spawn([app = app_, stop = stop_](async::CancelToken) {
            return startup::background_task(app, stop);
        });
    }

    // Waits until the passes have gone quiet: no new pass for a little more than the settle time.
    void settle() {
        int seen = -1;
        for (int i = 0; i < 100 && seen != passes_.load(); ++i) {
            seen = passes_;
            std::this_thread::sleep_for(120ms);
        }
    }

    std::array<int, 3> rebuilds() const { return {rebuilds_[0], rebuilds_[1], rebuilds_[2]}; }
    void clear_rebuilds() {
        for (auto& r : rebuilds_)
            r = 0;
    }

    fs::path dir_;
    std::shared_ptr<CoreApp> app_;
    async::CancelToken stop_;
    std::optional<async::TaskHandle<void>> task_;
    std::atomic<int> passes_{0}, services_{0}, link_registrations_{0};
    std::atomic<int> rebuilds_[3] = {0, 0, 0};
};

TEST_F(BackgroundTask, FirstPassPublishesEveryStateAndBuildsEverything) {
    start();
    settle();
    auto messages = take_posted();
    auto names = event_names(messages);
    // publish_all, then the first pass's own profile states (unchanged, so not posted again).
    EXPECT_EQ(names, (std::vector<std::string>{"profiles", "debrid", "ambient", "playerSettings"}));
    EXPECT_EQ(
        json::dump(messages.at(2)),
        R"({"t":"e","n":"ambient","v":{"enabled":true,"timeoutMinutes":5,"options":[1,2,5,10,15,30]}})");
    EXPECT_EQ(passes_, 2); // publish_all's profile states and the first pass
    EXPECT_EQ(services_, 1);
    EXPECT_EQ(link_registrations_, 1);
    EXPECT_EQ(rebuilds(), (std::array<int, 3>{1, 1, 1}));
}

TEST_F(BackgroundTask, ChangesAreTakenInByPassesThatRebuildOnlyWhatTheirKeysSay) {
    start();
    settle();
    take_posted();
    clear_rebuilds();

    struct Step {
        const char* name;
        std::function<void(CoreApp&)> change;
        std::array<int, 3> rebuilt; // home, upcoming, calendar
    };
    const Step steps[] = {
        {"a record no key depends on",
         [](CoreApp& a) { store::put(*a.records, "test:other", Json("x")); },
         {0, 0, 0}},
        {"finished series",
         [](CoreApp& a) { store::put(*a.records, "test:finished", Json("s=1@2")); },
         {0, 1, 0}},
        {"calendar titles",
         [](CoreApp& a) { store::put(*a.records, "test:calendar", Json("tt1")); },
         {0, 0, 1}},
        {"add-on list",
         [](CoreApp& a) { store::put(*a.records, "test:addon", Json("https://x")); },
         {1, 1, 1}},
        {"current profile", [](CoreApp& a) { a.prefs->publish_profile("kids"); }, {1, 1, 1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        int before = passes_;
        step.change(*app_);
        settle();
        EXPECT_EQ(passes_ - before, 1);
        EXPECT_EQ(rebuilds(), step.rebuilt);
        clear_rebuilds();
    }
    // The new profile's states went out.
    auto messages = take_posted();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(json::dump(messages.back()), R"({"t":"e","n":"profiles","v":{"current":"kids"}})");
}

TEST_F(BackgroundTask, BurstOfChangesMakesAtMostTwoPasses) {
    start();
    settle();
    int before = passes_;
    auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        store::put(*app_->records, "test:burst", Json(i));
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_LT(std::chrono::steady_clock::now() - began, 60ms)
        << "the burst was too slow to fall into one pause";
    settle();
    EXPECT_GE(passes_ - before, 1);
    EXPECT_LE(passes_ - before, 2);
}

TEST_F(BackgroundTask, OtherPreferencesWakeNoPass) {
    start();
    settle();
    int before = passes_;
    store::update_prefs(*app_->prefs, [](store::PrefsData& d) { d.gemini_key = "key"; });
    store::update_prefs(*app_->prefs, [](store::PrefsData& d) { d.ambient_timeout = 10; });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(passes_, before);
}

TEST_F(BackgroundTask, PublishAllPostsEveryStateAgainAfterTheLastEventsWereForgotten) {
    startup::publish_all(app_);
    EXPECT_EQ(event_names(take_posted()),
              (std::vector<std::string>{"profiles", "debrid", "ambient", "playerSettings"}));
    startup::publish_all(app_);
    EXPECT_TRUE(take_posted().empty()); // unchanged states stay off the port
    bridge::clear_last_events();
    startup::publish_all(app_);
    EXPECT_EQ(event_names(take_posted()),
              (std::vector<std::string>{"profiles", "debrid", "ambient", "playerSettings"}));
}

} // namespace
} // namespace vt
