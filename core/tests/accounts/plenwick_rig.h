// What the plenwick tests share: one fake account for the process, and a PlenwickSync on the
// account rig's stores and virtual clock.
#pragma once

#include "account_stores_rig.h"
#include "accounts/plenwick.h"
#include "computer_name_fake.h"
#include "support/fake_account.h"

namespace vt::test {

inline constexpr std::int64_t kNow = kAccountsNow;

// The one fake of the process, never destroyed: it serves until the process ends.
inline FakeAccount& account() {
    static FakeAccount* fake = new FakeAccount();
    return *fake;
}

// Whether the saved preferences hold a value under key (the file writes null for none).
inline bool holds(const Json& stored, const std::string& key) {
    return stored.contains(key) && !stored[key].is_null();
}

class PlenwickRig : public AccountStoresRig {
  public:
    PlenwickRig() {
        account().reset();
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

    accounts::PlenwickState state() { return accounts::plenwick_state(*sync); }
    Json state_json() { return accounts::write_plenwick_state(state()); }
    void run_sync() { async::block_on(accounts::run_plenwick_sync(sync)); }
    bool link_running() {
        std::lock_guard guard(sync->link_lock);
        return sync->link_task && !sync->link_task->done();
    }
    // Every "plenwick" event value posted since the rig was made.
    std::vector<Json> events() { return posted("plenwick"); }

    std::shared_ptr<accounts::PlenwickSync> sync;
};

} // namespace vt::test
