// What the Stremio tests share: one fake Stremio API for the process, and a StremioSync on
// scratch stores whose waits run on a virtual clock; its wall time (lastSync) is kNow plus the
// virtual time that passed.
#pragma once

#include "accounts/stremio.h"
#include "addons/installed.h"
#include "dispatch/bridge.h"
#include "runtime/clock.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/fake_stremio.h"
#include "support/scratch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vt::test {

inline constexpr std::int64_t kStremioNow = 1'900'000'000'000; // 2030-03-17

// The one fake of the process, never destroyed: it serves until the process ends.
inline FakeStremio& stremio() {
    static FakeStremio* fake = new FakeStremio();
    return *fake;
}

// Waits (up to 10 s of real time) until ok() holds.
inline bool soon(const std::function<bool()>& ok) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class StremioRig {
  public:
    StremioRig() {
        stremio().reset();
        bridge::set_poster(&Capture::post);
        bridge::set_port(5);
        bridge::clear_last_events();
        Capture::instance().clear();
        prefs = store::load_prefs(dir / "prefs.json");
        records = store::open(dir / "records.json", [this] { return now(); });
        remake();
    }
    ~StremioRig() { stop.cancel(); }

    // A new StremioSync on the same stores, as a start-up makes it.
    void remake(std::string api = stremio().api()) {
        sync = accounts::new_stremio_sync(http::Client(), records, prefs,
                                          {std::move(api), [this] { return now(); }});
    }
    // A stored session the fake accepts, as a sign-in leaves it.
    void signed_in(const std::string& key = "KEY-A") {
        stremio().accept(key);
        store::update_prefs(*prefs, [&](store::PrefsData& d) {
            d.stremio_auth = key;
            d.stremio_email = FakeStremio::kEmail;
        });
        remake();
    }

    std::int64_t now() const {
        using namespace std::chrono;
        return kStremioNow + duration_cast<milliseconds>(clock.now().time_since_epoch()).count();
    }
    accounts::StremioState state() { return accounts::stremio_state(*sync); }
    void run() { async::block_on(accounts::run_stremio_sync(sync)); }
    void login(std::string email, std::string password) {
        async::block_on(accounts::stremio_login(sync, std::move(email), std::move(password)));
    }
    // "prefs.json" as saved.
    Json stored() { return Json::parse(slurp(dir / "prefs.json")); }
    // The profile's stored add-on list record, if any.
    std::optional<Json> list() { return store::get(*records, addons::list_key("default")); }
    // Every "stremio" event value posted since the rig was made.
    std::vector<Json> events() {
        std::vector<Json> out;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == "stremio") out.push_back(m["v"]);
        }
        return out;
    }

    ScratchDir dir;
    async::ManualClock clock;
    async::ScopedClock scoped{clock};
    async::CancelToken stop; // ends the loop a test starts
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<accounts::StremioSync> sync;
};

} // namespace vt::test
