/*
 * Keeps the connected accounts in memory, writes changes to the preferences and tells a listener
 * about them. store_credential and store_renewal both alter the list under the accounts lock and
 * hand that lock to save_and_tell, which saves, frees it and then calls the listener. Readers
 * return copies, so nothing they give out depends on the lock afterwards. load_accounts builds the
 * service from the stored list.
 */
#include "debrid/accounts.h"

#include "store/prefs_store.h"

#include <algorithm>

namespace vt::debrid {
namespace {

using Accounts = std::vector<std::pair<Provider, Credential>>;

Accounts read_accounts(const Json& stored) {
    Accounts list;
    if (!stored.is_object()) return list;
    for (const auto& [id, value] : stored.items()) {
        auto provider = service_from_id(id);
        auto credential = accounts::read_credential(value);
        // A dropped entry also disappears from the preferences at the next save, which replaces
        // the stored object with one written from this list.
        if (provider && credential) list.emplace_back(*provider, std::move(*credential));
    }
    return list;
}

Json write_accounts(const Accounts& list) {
    // An object from the start, so an empty list is stored as {} and not as null.
    Json out = Json::object();
    for (const auto& [provider, credential] : list)
        out[std::string(info(provider).id)] = accounts::write_credential(credential);
    return out;
}

// Carries neither the token nor the refresh token, because this object goes out to the interface.
Json account_object(const Credential& c) {
    return Json{{"username", json::or_null(c.username)},
                {"premium", c.premium},
                {"premiumUntil", c.premiumUntil}};
}

} // namespace

DebridService::DebridService(std::shared_ptr<store::PrefsStore> prefs, http::Client client,
                             Accounts accounts, Settings settings)
    : prefs_(std::move(prefs)), client_(std::move(client)), settings_(std::move(settings)),
      accounts_(std::move(accounts)) {}

std::optional<Credential> DebridService::credential(Provider provider) const {
    std::lock_guard guard(accounts_lock_);
    for (const auto& [p, c] : accounts_)
        if (p == provider) return c;
    return std::nullopt;
}

void DebridService::store_credential(Provider provider, std::optional<Credential> credential) {
    // A unique_lock because its ownership moves into save_and_tell, which frees it before calling
    // the listener.
    std::unique_lock guard(accounts_lock_);
    // Erasing first keeps at most one entry per provider. With no new credential this is the whole
    // removal, and it saves and tells the listener even if there was nothing to erase.
    std::erase_if(accounts_, [provider](const auto& pair) { return pair.first == provider; });
    if (credential) accounts_.emplace_back(provider, std::move(*credential));
    save_and_tell(std::move(guard));
}

async::CancelToken DebridService::renewal_stored() const {
    std::lock_guard lock(stored_lock_);
    return stored_;
}

void DebridService::tell_renewal_stored() {
    async::CancelToken told;
    {
        std::lock_guard lock(stored_lock_);
        // The fresh token is in place before the old one is cancelled, so a woken caller that asks
        // again gets one not yet cancelled. Cancelling outside the lock lets such a caller use
        // renewal_stored, which takes the same lock.
        told = std::exchange(stored_, async::CancelToken());
    }
    told.cancel();
}

bool DebridService::store_renewal(Provider provider, const Credential& renewed_from,
                                  Credential renewed) {
    std::unique_lock guard(accounts_lock_);
    auto it = std::find_if(accounts_.begin(), accounts_.end(),
                           [provider](const auto& pair) { return pair.first == provider; });
    // Checked and replaced under one hold of the lock, so no sign-in can slip in between. If the
    // renewal began from refresh token A and a new sign-in has since stored B, the renewed
    // credential is discarded and nothing is saved.
    if (it == accounts_.end() || it->second.refreshToken != renewed_from.refreshToken) return false;
    accounts_.erase(it);
    accounts_.emplace_back(provider, std::move(renewed));
    save_and_tell(std::move(guard));
    return true;
}

void DebridService::save_and_tell(std::unique_lock<std::mutex> held) {
    // The save stays under the accounts lock, so saves reach the file in the order of changes.
    Json stored = write_accounts(accounts_);
    // Without preferences the list lives only in memory, but the listener is still told.
    if (prefs_)
        store::update_prefs(*prefs_, [&stored](store::PrefsData& data) {
            data.debrid_accounts = std::move(stored);
        });
    // Must be freed before the listener lock is taken: the lock order puts the listener lock
    // first, and a listener that calls providers_json needs the accounts lock itself.
    held.unlock();
    // Under the listener lock, so that the last event out was built after the last change.
    std::lock_guard guard(listener_lock_);
    // Runs under the listener lock, so the listener must not call set_on_change or store an
    // account; either would wait for a lock its own thread holds.
    if (listener_) listener_();
}

std::vector<Provider> DebridService::connected_services(std::span<const Provider> services) const {
    std::lock_guard guard(accounts_lock_);
    std::vector<Provider> out;
    for (Provider p : services)
        if (std::any_of(accounts_.begin(), accounts_.end(),
                        [p](const auto& pair) { return pair.first == p; }))
            out.push_back(p);
    return out;
}

Json DebridService::providers_json() const {
    Accounts list;
    {
        std::lock_guard guard(accounts_lock_);
        // Copied so that the JSON is built without holding up other users of the list.
        list = accounts_;
    }
    Json out = Json::array();
    for (Provider p : all_providers) {
        Json object = provider_object(p);
        // "account" is added only for a connected service; the others go out without that key.
        for (const auto& [provider, credential] : list)
            if (provider == p) object["account"] = account_object(credential);
        out.push_back(std::move(object));
    }
    return out;
}

void DebridService::set_on_change(std::function<void()> listener) {
    // Waits for a listener call under way, so once this returns the earlier listener is no longer
    // running.
    std::lock_guard guard(listener_lock_);
    listener_ = std::move(listener);
}

std::shared_ptr<DebridService> load_accounts(std::shared_ptr<store::PrefsStore> prefs,
                                             http::Client client, Settings settings) {
    // Without preferences this is null, which read_accounts turns into an empty list.
    Json stored =
        prefs ? prefs->read([](const store::PrefsData& d) { return d.debrid_accounts; }) : Json();
    return std::make_shared<DebridService>(std::move(prefs), std::move(client),
                                           read_accounts(stored), std::move(settings));
}

Json provider_object(Provider provider) {
    const ServiceInfo& s = info(provider);
    return Json{{"id", std::string(s.id)},
                {"displayName", std::string(s.display_name)},
                {"shortName", std::string(s.short_name)},
                {"keyUrl", key_url(provider)},
                {"codeSignIn", s.code_sign_in},
                {"checksCache", s.checks_cache}};
}

} // namespace vt::debrid
