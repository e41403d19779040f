// The episodes area on stores of its own in a scratch folder: one add-on serving series
// metadata and a Trakt fake on 127.0.0.1, the time on a ManualClock, the events captured.
#pragma once

#include "addons/installed.h"
#include "addons/lookup.h"
#include "addons/manifest_cache.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "episodes/calendar.h"
#include "episodes/commands.h"
#include "episodes/upcoming.h"
#include "library/library.h"
#include "library/progress.h"
#include "runtime/clock.h"
#include "runtime/time.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_lists.h"
#include "support/scratch.h"
#include "support/table_caller.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

using namespace std::chrono_literals;

// The Trakt fake requires this id in a header and the services send it from their callback, so
// both have to use the same constant.
inline constexpr const char* kTraktId = "test-client-id";

// A day relative to the real today, as "%Y-%m-%d".
inline std::string day_from_today(int days) {
    using namespace std::chrono;
    auto today = time::local_day(wall_ms()).value();
    return time::format_day(time::Day(sys_days(today) + std::chrono::days(days)));
}

// An empty title leaves the key out instead of sending an empty text. "released" goes in
// unchecked, so a test can pass "TBA" for an episode without a date.
inline Json episode(const std::string& id, int season, int number, const std::string& released,
                    const std::string& title = "") {
    Json v = {{"id", id}, {"season", season}, {"episode", number}, {"released", released}};
    if (!title.empty()) v["title"] = title;
    return v;
}

// The body an add-on gives for /meta/series/<id>.json, with everything under "meta"; serve_series
// takes it as it is.
inline Json series_meta(const std::string& id, const std::string& name, Json videos) {
    return {{"meta", {{"id", id}, {"type", "series"}, {"name", name}, {"videos", videos}}}};
}

// Member order matters here. The folder and the fakes come first because the stores open files in
// that folder, and the clock comes before the object that puts it in force. The services are
// declared early but stay empty until the constructor body fills them, when the stores and the
// clock exist.
class EpisodesRig : public TableCaller {
  public:
    EpisodesRig() : scoped_(clock_) {
        // Days and midnights in UTC unless a test sets another zone.
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The capture and the bridge are shared by the whole process, so whatever an earlier test
        // left in them is cleared before this rig can post anything.
        Capture::instance().clear();
        bridge::set_poster(&Capture::post);
        bridge::set_port(7);
        bridge::clear_last_events();
        keep_web_local(UpdateFeed::closed, {{"TRAKT", trakt.base()}});
        trakt.require({{"trakt-api-version", "2"}, {"trakt-api-key", kTraktId}});
        // The add-on's manifest has to be served before the add-on is listed as installed below.
        // It offers only "meta" for series whose ids start with "tt" or "kitsu".
        addon.answer("/manifest.json", Json{{"id", "org.test.meta"},
                                            {"version", "1.0.0"},
                                            {"name", "Meta"},
                                            {"resources", {"meta"}},
                                            {"types", {"series"}},
                                            {"idPrefixes", {"tt", "kitsu"}},
                                            {"catalogs", Json::array()}}
                                           .dump());
        addons::save_list(*records_, "default", {Json{{"url", addon.base() + "/manifest.json"}}});
        // These two are one moment on two scales, the manual clock and the wall clock, and
        // now_ms() counts from the pair. They are taken before the services because the calendar
        // cache is loaded with the wall time.
        started_ = clock_.now();
        wall_start_ = wall_ms();
        // The values are given by position, so their order has to follow the fields of
        // episodes::Services. The region and alert callbacks read the rig's members at each call,
        // so a test can change them after construction.
        services = {records_,
                    prefs_,
                    std::make_shared<addons::ManifestCache>(),
                    std::make_shared<addons::SeriesCache>([this] { return now_ms(); }),
                    http::build_client(),
                    std::make_shared<episodes::Upcoming>(episodes::UpcomingState{}),
                    episodes::load_calendar_cache(dir.path(), wall_start_),
                    [this] { return now_ms(); },
                    [this] { return region; },
                    [this](std::string_view line) {
                        // Lines can come from worker threads while a test reads the log, hence the
                        // lock. The view is copied into a string because its text may not outlive
                        // the call.
                        std::lock_guard guard(log_lock_);
                        log_.emplace_back(line);
                    },
                    [] { return std::string(kTraktId); },
                    [this] { return alerts_on.load(); }};
        auto table = std::make_shared<dispatch::CommandTable>();
        episodes::register_commands(*table, services);
        table_ = table;
    }

    // Wall time that moves only with the manual clock: after advance(20s) it is 20000 ms later,
    // however long the test really took.
    std::int64_t now_ms() const {
        return wall_start_ +
               std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started_)
                   .count();
    }
    // Moves the time on once `sleepers` waits are parked.
    void advance(async::Duration d, std::size_t sleepers = 1) {
        // Waiting for the sleepers first matters: a wait that starts after the clock has moved
        // counts from the new time and would not be due yet.
        clock_.await_sleepers(sleepers);
        clock_.advance(d);
    }
    async::ManualClock& clock() { return clock_; }

    // A test can call this again for the same id to change what the next lookup finds, for example
    // after fail_series.
    void serve_series(const std::string& id, const Json& meta) {
        addon.answer("/meta/series/" + id + ".json", meta.dump());
    }
    // Status 500 makes the lookup itself fail, which is a different case from an add-on that
    // answers without knowing the series.
    void fail_series(const std::string& id) {
        addon.answer("/meta/series/" + id + ".json", {{500, "{}"}});
    }
    void add_title(const std::string& id, const std::string& type, const std::string& name) {
        library::add_to_library(*records_, "default", {.id = id, .type = type, .name = name});
    }

    // The values of event `name` posted so far.
    std::vector<Json> events(const std::string& name) const {
        std::vector<Json> out;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == name) out.push_back(m["v"]);
        }
        return out;
    }
    // Waits (real time, at most 10 s) until n events of name were posted.
    bool await_events(const std::string& name, std::size_t n) const {
        // Counts from the rig's construction, not from this call, so n is the total: after two
        // posts, waiting for one more means passing 3.
        for (int i = 0; i < 1000; ++i) {
            if (events(name).size() >= n) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::vector<std::string> log() {
        std::lock_guard guard(log_lock_);
        return log_;
    }
    store::RecordStore& records() { return *records_; }
    store::PrefsStore& prefs() { return *prefs_; }

    ScratchDir dir;
    FakeLists trakt;
    FakeLists addon;
    std::string region = "us";
    // Atomic so that a test can flip it while a worker reads it through the services' callback.
    std::atomic<bool> alerts_on{true};
    episodes::Services services;

  private:
    async::ManualClock clock_;
    // Declared after the clock, so it is built once the clock exists and is gone before the clock
    // is destroyed.
    async::ScopedClock scoped_;
    async::TimePoint started_;
    std::int64_t wall_start_ = 0;
    std::shared_ptr<store::PrefsStore> prefs_ = store::load_prefs(dir / "prefs.json");
    std::shared_ptr<store::RecordStore> records_ = store::open(dir / "records.json");
    std::mutex log_lock_;
    std::vector<std::string> log_;
};

} // namespace vt::test
