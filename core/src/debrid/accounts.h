// The debrid accounts: one stored sign-in (Credential) per connected service, kept in the
// preferences under "debrid_accounts", and the "debrid" state the interface shows.
//
// Locks, always taken in this order: the refresh lock (asynchronous, held by a token refresh
// across its request), the listener lock (held while the listener runs), the accounts lock
// (held to read or change the list, and across the save of the preferences that follows a
// change, so saves reach "prefs.json" in the order of the changes), the preferences' own locks.
// Nothing takes the accounts lock under the preferences' locks.
#pragma once

#include "accounts/records.h"
#include "debrid/services.h"
#include "dispatch/published_state.h"
#include "http/client.h"
#include "http/renewal.h"
#include "names/debrid.h"
#include "runtime/async.h"
#include "runtime/json.h"
#include "runtime/wall_clock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vt::store {
struct PrefsStore;
}

namespace vt::debrid {

using accounts::Credential;

// What the sign-in sends that isn't an address.
struct Settings {
    std::string client_id = VT_REALDEBRID_CLIENT_ID;
    std::string grant_type = "http://oauth.net/grant_type/device/1.0";
    // Milliseconds since 1970-01-01 UTC; tests move it.
    std::function<std::int64_t()> now = wall_ms;
};

class DebridService {
  public:
    DebridService(std::shared_ptr<store::PrefsStore> prefs, http::Client client,
                  std::vector<std::pair<Provider, Credential>> accounts, Settings settings);

    // A copy of the service's Credential, or none.
    std::optional<Credential> credential(Provider provider) const;
    // Replaces the service's account (moving it to the end of the list) or removes it, saves the
    // list and tells the listener. Never fails; a failed write shows at the next save.
    void store_credential(Provider provider, std::optional<Credential> credential);
    // Stores renewed in place of the account renewed from, only if that is still the stored
    // one (the same refresh token): a remove or a new sign-in made meanwhile wins. True when
    // stored.
    bool store_renewal(Provider provider, const Credential& renewed_from, Credential renewed);
    // The services of `services` that have an account, in the order of `services`.
    std::vector<Provider> connected_services(std::span<const Provider> services) const;
    // The five services as the "debrid" event lists them; no secret leaves the core.
    Json providers_json() const;
    // Called after every change of an account; replaces an earlier one. It must not store.
    void set_on_change(std::function<void()> listener);
    // The "debrid" event, posted in change order (debrid::publish).
    mutable dispatch::PublishedState<Json> published{names::event::debrid,
                                                     [](const Json& state) { return state; }};

    async::Mutex& refresh_lock() { return refresh_; }
    // Cancelled once a renewal has stored its token (and then replaced by a fresh one), so that
    // the callers queued at the refresh lock read the account again all at once instead of
    // being handed the lock one after another.
    async::CancelToken renewal_stored() const;
    void tell_renewal_stored();
    http::RenewalRests& renewal_rests() { return rests_; }
    const http::Client& client() const { return client_; }
    const Settings& settings() const { return settings_; }
    std::int64_t now() const { return settings_.now(); }

  private:
    // Saves the list and tells the listener; called with accounts_lock_ held, which it frees.
    void save_and_tell(std::unique_lock<std::mutex> held);

    const std::shared_ptr<store::PrefsStore> prefs_;
    const http::Client client_;
    const Settings settings_;
    async::Mutex refresh_;
    http::RenewalRests rests_;
    mutable std::mutex stored_lock_;
    async::CancelToken stored_; // guarded by stored_lock_

    mutable std::mutex accounts_lock_;
    std::vector<std::pair<Provider, Credential>> accounts_; // guarded by accounts_lock_

    std::mutex listener_lock_;
    std::function<void()> listener_; // guarded by listener_lock_
};

// The accounts stored in the preferences; entries under no service id, or that don't read as
// a Credential, are dropped.
std::shared_ptr<DebridService> load_accounts(std::shared_ptr<store::PrefsStore> prefs,
                                             http::Client client, Settings settings = {});

// The provider object of the "debrid" event without "account".
Json provider_object(Provider provider);

} // namespace vt::debrid
