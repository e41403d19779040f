// What the Trakt and SIMKL tests share: one fake of each service for the process, and a
// Scrobblers on a scratch preferences store whose waits run on a virtual clock; its wall time
// (expiries, a code's expiresAt) is kWallStart plus the virtual time that passed. The current
// profile is the rig's to set, and the library syncs after a sign-in are counted.
#pragma once

#include "accounts/simkl.h"
#include "accounts/trakt.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "runtime/clock.h"
#include "store/prefs_store.h"
#include "support/capture.h"
#include "support/eventually.h"
#include "support/fake_trakt_simkl.h"
#include "support/scratch.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

inline constexpr std::int64_t kWallStart = 1'900'000'000'000; // 2030-03-17
inline constexpr std::int64_t kDay = 86'400'000;

// The fakes of the process, never destroyed: they serve until the process ends.
inline FakeTrakt& trakt_fake() {
    static FakeTrakt* fake = new FakeTrakt();
    return *fake;
}
inline FakeSimkl& simkl_fake() {
    static FakeSimkl* fake = new FakeSimkl();
    return *fake;
}

class ScrobblerRig {
  public:
    // adjust changes the settings last (other fakes, the real syncs).
    explicit ScrobblerRig(std::string simkl_id = FakeSimkl::kClientId,
                          std::function<void(accounts::ScrobblerSettings&)> adjust = {}) {
        trakt_fake().reset();
        simkl_fake().reset();
        bridge::set_poster(&Capture::post);
        bridge::set_port(5);
        bridge::clear_last_events();
        Capture::instance().clear();
        prefs = store::load_prefs(dir / "prefs.json");
        accounts::ScrobblerSettings settings;
        settings.trakt_api = trakt_fake().base();
        settings.simkl_api = simkl_fake().base();
        settings.simkl_pin_page = "https://simkl.example/pin";
        settings.trakt_client_id = FakeTrakt::kClientId;
        settings.simkl_client_id = std::move(simkl_id);
        settings.now = [this] { return now(); };
        settings.current_profile = [this] {
            std::lock_guard guard(profile_lock);
            return profile;
        };
        settings.trakt_sync = [this](std::shared_ptr<accounts::Scrobblers>, bool initial) {
            return count_sync(trakt_syncs, initial);
        };
        settings.simkl_sync = [this](std::shared_ptr<accounts::Scrobblers>, bool initial) {
            return count_sync(simkl_syncs, initial);
        };
        if (adjust) adjust(settings);
        s = accounts::new_scrobblers(http::Client(), prefs, std::move(settings));
        table = std::make_shared<dispatch::CommandTable>();
        accounts::register_trakt_simkl_commands(*table, s);
        held = s.use_count();
    }
    ~ScrobblerRig() {
        s->stop.cancel();
        eventually([this] { return s->polls == 0; });
        // A run still ending (its last save and publish read the rig's clock and profile)
        // holds the scrobblers: wait until only the rig and its commands do.
        eventually([this] { return s.use_count() <= held; });
    }

    std::int64_t now() const {
        using namespace std::chrono;
        return kWallStart + duration_cast<milliseconds>(clock.now().time_since_epoch()).count();
    }
    void select(std::string who) {
        std::lock_guard guard(profile_lock);
        profile = std::move(who);
    }

    Outcome call(const std::string& name) {
        dispatch::Request req{++id, name, Json::object(), profile};
        return async::block_on(dispatch::dispatch(table, std::move(req)));
    }
    // "ok: <reply>" or the failure text.
    std::string said(const std::string& name) {
        auto r = call(name);
        return r ? "ok: " + json::dump(*r) : r.error();
    }

    // A Trakt account for the profile with a pair the fake issued, expiring at expires.
    std::pair<std::string, std::string> trakt_account(const std::string& who,
                                                      std::optional<std::int64_t> expires) {
        auto pair = trakt_fake().issue();
        Json account = Json::object();
        account["access"] = pair.first;
        account["refresh"] = pair.second;
        if (expires) account["expires"] = *expires;
        accounts::store_account(*s, accounts::Scrobbler::trakt, who, account);
        return pair;
    }
    void simkl_account(const std::string& who, const std::string& token) {
        simkl_fake().accept(token);
        accounts::store_account(*s, accounts::Scrobbler::simkl, who, Json{{"access", token}});
    }

    Outcome trakt_request(std::string method, std::string path,
                          std::optional<Json> body = std::nullopt, std::string who = "default") {
        return async::block_on(accounts::trakt::request(s, who, method, path, body));
    }
    Outcome simkl_request(std::string method, std::string path,
                          std::optional<Json> body = std::nullopt, std::string who = "default") {
        return async::block_on(accounts::simkl::request(s, who, method, path, body));
    }

    // "prefs.json" as saved, and one service's preference in it.
    Json stored() { return Json::parse(slurp(dir / "prefs.json")); }
    Json stored(const char* service) { return stored()[service]; }

    // Every value of the event posted since the rig was made, and the last one.
    std::vector<Json> events(const std::string& name) {
        std::vector<Json> out;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == name) out.push_back(m["v"]);
        }
        return out;
    }
    Json last(const std::string& name) {
        auto all = events(name);
        return all.empty() ? Json(nullptr) : all.back();
    }
    // The names of the events posted, in order.
    std::vector<std::string> event_names() {
        std::vector<std::string> out;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e") out.push_back(m["n"].get<std::string>());
        }
        return out;
    }

    std::uint64_t generation(accounts::Scrobbler service) {
        return accounts::change_runtime(
            accounts::cell_of(*s, service),
            [](const accounts::ScrobblerRuntime& r) { return r.generation; });
    }

    // Moves the virtual time on by d once a poll has parked in its sleep of d: waiting for a
    // sleep that ends then, not for any sleeper, so that no other timer stands in for the poll's.
    // (A poll replaced by a newer code keeps its sleep listed until it wakes: let it end first.)
    bool step(std::chrono::milliseconds d) {
        if (!clock.await_sleep_ending(clock.now() + d)) return false;
        clock.advance(d);
        return true;
    }

    async::ManualClock clock;
    async::ScopedClock scoped{clock};
    ScratchDir dir;
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<accounts::Scrobblers> s;
    std::shared_ptr<dispatch::CommandTable> table;
    long held = 0; // holders of s once the rig is made
    std::mutex profile_lock;
    std::string profile = "default"; // guarded by profile_lock
    std::int64_t id = 0;
    std::atomic<int> trakt_syncs{0}, simkl_syncs{0}; // initial ones

  private:
    static awaitable<void> count_sync(std::atomic<int>& n, bool initial) {
        if (initial) ++n;
        co_return;
    }
};

} // namespace vt::test
