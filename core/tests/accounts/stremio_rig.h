// What the Stremio tests share: one fake Stremio API for the process, and a StremioSync on the
// account rig's stores and virtual clock.
#pragma once

#include "account_stores_rig.h"
#include "accounts/stremio.h"
#include "addons/installed.h"
#include "store/record_store.h"
#include "support/fake_stremio.h"

#include <memory>

namespace vt::test {

inline constexpr std::int64_t kStremioNow = kAccountsNow;

// The one fake of the process, never destroyed: it serves until the process ends.
inline FakeStremio& stremio() {
    static FakeStremio* fake = new FakeStremio();
    return *fake;
}

class StremioRig : public AccountStoresRig {
  public:
    StremioRig() {
        stremio().reset();
        remake();
    }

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

    accounts::StremioState state() { return accounts::stremio_state(*sync); }
    void run() { async::block_on(accounts::run_stremio_sync(sync)); }
    void login(std::string email, std::string password) {
        async::block_on(accounts::stremio_login(sync, std::move(email), std::move(password)));
    }
    // The profile's stored add-on list record, if any.
    std::optional<Json> list() { return store::get(*records, addons::list_key("default")); }
    // Every "stremio" event value posted since the rig was made.
    std::vector<Json> events() { return posted("stremio"); }

    std::shared_ptr<accounts::StremioSync> sync;
};

} // namespace vt::test
