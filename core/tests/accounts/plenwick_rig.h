// What the plenwick tests share: one fake account for the process, and a PlenwickSync on scratch
// stores whose waits run on a virtual clock; its wall time (lastSync, a code's expiry, the
// records' times) is kNow plus the virtual time that passed.
#pragma once

#include "accounts/plenwick.h"
#include "computer_name_fake.h"
#include "dispatch/bridge.h"
#include "runtime/clock.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/fake_account.h"
#include "support/scratch.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace vt::test {

inline constexpr std::int64_t kNow = 1'900'000'000'000; // 2030-03-17

// The one fake of the process, never destroyed: it serves until the process ends.
inline FakeAccount& account() {
    static FakeAccount* fake = new FakeAccount();
    return *fake;
}

// Waits (up to 10 s of real time) until ok() holds.
inline bool eventually(const std::function<bool()>& ok) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the saved preferences hold a value under key (the file writes null for none).
inline bool holds(const Json& stored, const std::string& key) {
    return stored.contains(key) && !stored[key].is_null();
}

class PlenwickRig {
  public:
    PlenwickRig() {
        account().reset();
        bridge::set_poster(&Capture::post);
        bridge::set_port(5);
        bridge::clear_last_events();
        Capture::instance().clear();
        prefs = store::load_prefs(dir / "prefs.json");
        records = store::open(dir / "records.json", [this] { return now(); });
        remake();
    }
    ~PlenwickRig() {
        stop.cancel();
        if (sync) accounts::cancel_plenwick_link(*sync);
    }

    accounts::PlenwickSettings settings() {
        return {account().api(), account().base() + "/account/", [this] { return now(); },
                platform::fixed_computer_name("DESKTOP-1")};
    }
    // A new PlenwickSync on the same stores, as a start-up makes it.
    void remake(std::optional<accounts::PlenwickSettings> s = std::nullopt) {
        sync = accounts::new_plenwick_sync(http::Client(), records, prefs, s ? *s : settings());
    }
    // A stored session, as a link leaves it, and the sync made again from it.
    void linked(const std::string& token = "TOKEN-1", bool first_sync = false) {
        store::update_prefs(*prefs, [&](store::PrefsData& d) {
            d.plenwick_token = token;
            d.plenwick_name = "Ada";
            d.plenwick_email = "ada@example.org";
            d.plenwick_first_sync = first_sync;
        });
        remake();
    }

    std::int64_t now() const {
        using namespace std::chrono;
        return kNow + duration_cast<milliseconds>(clock.now().time_since_epoch()).count();
    }
    void advance(std::chrono::milliseconds d) { clock.advance(d); }
    accounts::PlenwickState state() { return accounts::plenwick_state(*sync); }
    Json state_json() { return accounts::write_plenwick_state(state()); }
    void run_sync() { async::block_on(accounts::run_plenwick_sync(sync)); }
    bool link_running() {
        std::lock_guard guard(sync->link_lock);
        return sync->link_task && !sync->link_task->done();
    }
    // "prefs.json" as saved.
    Json stored() { return Json::parse(slurp(dir / "prefs.json")); }
    // Every "plenwick" event value posted since the rig was made.
    std::vector<Json> events() {
        std::vector<Json> out;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] == "e" && m["n"] == "plenwick") out.push_back(m["v"]);
        }
        return out;
    }

    ScratchDir dir;
    async::ManualClock clock;
    async::ScopedClock scoped{clock};
    async::CancelToken stop; // ends the loops a test starts
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<accounts::PlenwickSync> sync;
};

} // namespace vt::test
