#include "startup/background_task.h"

#include "dispatch/bridge.h"
#include "runtime/clock.h"
#include "startup/areas.h"
#include "startup/core_app.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/eventually.h"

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

// A core with real stores, the real hooks and recording stand-ins for the features to come,
// on a manual clock: a pause lasts until the test moves the time on.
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
                last_calendar_key_ = facts.calendar_key;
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
        settle_ = hooks->settle;
        hooks_ = hooks;
        app_->background = hooks;
    }

    void TearDown() override {
        stop();
        store::flush_all(); // the stores' saves end before their folder goes
        app_.reset();
        fs::remove_all(dir_);
    }

    void start() {
        task_ = async::spawn([app = app_, stop = stop_](async::CancelToken) {
            return startup::background_task(app, stop);
        });
    }

    // Ends the task; every count is final afterwards.
    void stop() {
        if (!task_) return;
        stop_.cancel();
        EXPECT_TRUE(async::block_on(task_->join()));
        task_.reset();
    }

    // The task runs its passes on its own threads; these show where it is.
    //
    // Returns once the pass under way is over: a record no key depends on wakes the task as soon
    // as it waits again, and its pause shows that. Changes made before the next end_pause() fall
    // into that pause.
    void await_pass_end() {
        store::put(*app_->records, "test:probe", Json(++probes_));
        ASSERT_TRUE(clock_.await_sleepers(1)) << "the task never paused again";
    }

    // Waits until the calendar was rebuilt n times in all. That rebuild is the last thing a pass
    // does, so a change made afterwards is taken in by a pass of its own.
    bool await_calendar_rebuilds(int n) {
        return test::eventually([&] { return rebuilds_[2] >= n; });
    }

    // Moves the time to the end of the pause the task waits in, so that its pass starts.
    void end_pause() {
        ASSERT_EQ(clock_.sleepers(), 1u) << "the task is not in a pause";
        clock_.advance(settle_);
    }

    std::array<int, 3> rebuilds() const { return {rebuilds_[0], rebuilds_[1], rebuilds_[2]}; }
    void clear_rebuilds() {
        for (auto& r : rebuilds_)
            r = 0;
    }

    async::ManualClock clock_;
    async::ScopedClock use_clock_{clock_};
    async::Duration settle_{};
    fs::path dir_;
    std::shared_ptr<CoreApp> app_;
    std::shared_ptr<startup::BackgroundHooks> hooks_; // before start() only
    async::CancelToken stop_;
    std::optional<async::TaskHandle<void>> task_;
    int probes_ = 0;
    std::string last_calendar_key_; // written by the task's passes, read once it has ended
    std::atomic<int> passes_{0}, services_{0}, link_registrations_{0};
    std::atomic<int> rebuilds_[3] = {0, 0, 0};
};

TEST_F(BackgroundTask, FirstPassPublishesEveryStateAndBuildsEverything) {
    start();
    ASSERT_TRUE(await_calendar_rebuilds(1));
    auto messages = take_posted();
    auto names = event_names(messages);
    // publish_all, then the first pass's own profile states (unchanged, so not posted again).
    EXPECT_EQ(names, (std::vector<std::string>{"profiles", "debrid", "ambient", "playerSettings",
                                               "remotes"}));
    EXPECT_EQ(
        json::dump(messages.at(2)),
        R"({"t":"e","n":"ambient","v":{"enabled":true,"timeoutMinutes":5,"options":[1,2,5,10,15,30]}})");
    EXPECT_EQ(passes_, 2); // publish_all's profile states and the first pass
    EXPECT_EQ(services_, 1);
    EXPECT_EQ(link_registrations_, 1);
    EXPECT_EQ(rebuilds(), (std::array<int, 3>{1, 1, 1}));
}

awaitable<void> wait_for(async::Notify done, async::CancelToken token) {
    co_await done.wait(token);
}

// The first home rebuild runs alone: the services and the episode passes start once it has
// ended, or once the wait for it is over when it takes too long.
TEST_F(BackgroundTask, TheRestOfTheStartWaitsForTheFirstHome) {
    for (const bool ends : {true, false}) {
        SCOPED_TRACE(ends ? "the rebuild ends" : "the wait ends");
        stop();
        stop_ = {};
        services_ = 0;
        link_registrations_ = 0;
        clear_rebuilds();
        async::Notify done;
        auto rebuild =
            async::spawn([done](async::CancelToken token) { return wait_for(done, token); });
        hooks_->home_rebuild = [rebuild](const std::shared_ptr<CoreApp>&) { return rebuild; };
        start();
        ASSERT_TRUE(clock_.await_sleepers(1)) << "nothing waits for the home";
        EXPECT_EQ(rebuilds(), (std::array<int, 3>{1, 0, 0}));
        EXPECT_EQ(services_, 0);
        EXPECT_EQ(link_registrations_, 0);
        if (ends)
            done.notify();
        else
            clock_.advance(hooks_->home_wait);
        ASSERT_TRUE(await_calendar_rebuilds(1));
        EXPECT_EQ(rebuilds(), (std::array<int, 3>{1, 1, 1}));
        EXPECT_EQ(services_, 1);
        EXPECT_EQ(link_registrations_, 1);
        rebuild.abort();
    }
}

TEST_F(BackgroundTask, AChangeStartsAPassExactlyWhenThePauseAfterItEnds) {
    start();
    ASSERT_TRUE(await_calendar_rebuilds(1)); // the first pass is over
    struct Case {
        const char* name;
        std::function<void(CoreApp&)> change;
    };
    const Case cases[] = {
        {"record", [](CoreApp& a) { store::put(*a.records, "test:calendar", Json("tt9")); }},
        {"profile", [](CoreApp& a) { a.prefs->publish_profile("kids"); }},
    };
    int calendars = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = passes_;
        c.change(*app_);
        ASSERT_TRUE(clock_.await_sleepers(1)) << "the change woke no pause";
        clock_.advance(settle_ - async::Duration(1));
        EXPECT_EQ(clock_.sleepers(), 1u);
        EXPECT_EQ(passes_, before);
        clock_.advance(async::Duration(1));
        ASSERT_TRUE(await_calendar_rebuilds(++calendars));
        EXPECT_EQ(passes_, before + 1);
    }
}

TEST_F(BackgroundTask, ChangesAreTakenInByPassesThatRebuildOnlyWhatTheirKeysSay) {
    start();
    ASSERT_TRUE(await_calendar_rebuilds(1));
    await_pass_end();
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
        end_pause();
        await_pass_end();
        EXPECT_EQ(passes_ - before, 1);
        EXPECT_EQ(rebuilds(), step.rebuilt);
        clear_rebuilds();
    }
    // The new profile's states went out.
    auto messages = take_posted();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(json::dump(messages.back()), R"({"t":"e","n":"profiles","v":{"current":"kids"}})");
}

TEST_F(BackgroundTask, BurstOfChangesFallsIntoOnePass) {
    start();
    ASSERT_TRUE(await_calendar_rebuilds(1));
    const int before = passes_;
    store::put(*app_->records, "test:calendar", Json("tt0"));
    ASSERT_TRUE(clock_.await_sleepers(1));
    for (int i = 1; i < 10; ++i)
        store::put(*app_->records, "test:calendar", Json("tt" + std::to_string(i)));
    end_pause();
    ASSERT_TRUE(await_calendar_rebuilds(2));
    stop();
    EXPECT_EQ(passes_ - before, 1);
    EXPECT_EQ(rebuilds(), (std::array<int, 3>{1, 1, 2}));
    EXPECT_EQ(last_calendar_key_, "tt9");
}

TEST_F(BackgroundTask, OtherPreferencesWakeNoPass) {
    start();
    ASSERT_TRUE(await_calendar_rebuilds(1));
    const int before = passes_;
    const auto records_seen = app_->records->changes->value();
    const auto profile_seen = app_->prefs->profile_watch->value();
    store::update_prefs(*app_->prefs, [](store::PrefsData& d) { d.gemini_key = "key"; });
    store::update_prefs(*app_->prefs, [](store::PrefsData& d) { d.ambient_timeout = 10; });
    // The task wakes on the record store's and the current profile's signals only, and neither
    // moved: no wait of real time needed to see it stay asleep.
    EXPECT_EQ(app_->records->changes->value(), records_seen);
    EXPECT_EQ(app_->prefs->profile_watch->value(), profile_seen);
    EXPECT_EQ(clock_.sleepers(), 0u);
    EXPECT_EQ(passes_, before);
}

TEST_F(BackgroundTask, PublishAllPostsEveryStateAgainAfterTheLastEventsWereForgotten) {
    startup::publish_all(app_);
    EXPECT_EQ(event_names(take_posted()), (std::vector<std::string>{"profiles", "debrid", "ambient",
                                                                    "playerSettings", "remotes"}));
    startup::publish_all(app_);
    EXPECT_TRUE(take_posted().empty()); // unchanged states stay off the port
    bridge::clear_last_events();
    startup::publish_all(app_);
    EXPECT_EQ(event_names(take_posted()), (std::vector<std::string>{"profiles", "debrid", "ambient",
                                                                    "playerSettings", "remotes"}));
}

} // namespace
} // namespace vt
