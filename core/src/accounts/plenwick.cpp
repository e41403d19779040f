// The shared object, its published state and the session's preferences.
#include "accounts/plenwick.h"
#include "accounts/plenwick_steps.h"
#include "names/accounts.h"

#include "dispatch/bridge.h"
#include "http/endpoints.h"
#include "platform/computer_name.h"
#include "runtime/lenient.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vt::accounts {

// The address is worked out once per call, but the clock and the computer's name are kept as
// functions, so each use asks again.
PlenwickSettings plenwick_settings() {
    const std::string base = endpoints::address(endpoints::Service::PlenwickAccount);
    return {base + "/account/api.php", base + "/account/", [] { return wall_ms(); },
            platform::computer_name};
}

namespace {

// The state as the stored session gives it.
PlenwickState initial_state(store::PrefsStore& prefs) {
    const store::PrefsData stored = store::prefs_snapshot(prefs);
    // Only the session is stored. The members not set here, syncing, error and link, keep their
    // defaults, so a link begun before a restart is not shown again.
    PlenwickState state;
    state.signedIn = stored.plenwick_token.has_value();
    state.name = stored.plenwick_name;
    state.email = stored.plenwick_email;
    state.lastSync = stored.plenwick_last_sync;
    return state;
}

} // namespace

// The parameter p is already moved from when state is built, so initial_state reads the member
// prefs. That works because members are initialised in the order the struct declares them: prefs
// has to stay declared before state.
PlenwickSync::PlenwickSync(http::Client c, std::shared_ptr<store::RecordStore> r,
                           std::shared_ptr<store::PrefsStore> p, PlenwickSettings s)
    : client(std::move(c)), records(std::move(r)), prefs(std::move(p)), settings(std::move(s)),
      state(names::event::plenwick, write_plenwick_state, initial_state(*prefs)) {}

std::shared_ptr<PlenwickSync> new_plenwick_sync(http::Client client,
                                                std::shared_ptr<store::RecordStore> records,
                                                std::shared_ptr<store::PrefsStore> prefs,
                                                PlenwickSettings settings) {
    return std::make_shared<PlenwickSync>(std::move(client), std::move(records), std::move(prefs),
                                          std::move(settings));
}

PlenwickState plenwick_state(PlenwickSync& sync) {
    return sync.state.get();
}

void publish_plenwick(PlenwickSync& sync) {
    sync.state.publish();
}

std::string device_name(const std::optional<std::string>& computer_name) {
    return "Vantrel on " + computer_name.value_or("Linux");
}

// With from 1000 and 600 seconds the result is 601000; with -5 seconds it is from itself.
std::int64_t seconds_after(std::int64_t from, std::int64_t seconds) {
    constexpr std::int64_t ten_years = 10LL * 366 * 24 * 3600;
    // The clamp comes before the multiplication, so the product is at most 316,224,000,000 and
    // cannot overflow itself.
    const std::int64_t ms = std::clamp<std::int64_t>(seconds, 0, ten_years) * 1000;
    std::int64_t at = 0;
    // ms is never negative, so the sum can only overflow upwards, and the largest value is the
    // right end to stop at.
    if (__builtin_add_overflow(from, ms, &at)) return std::numeric_limits<std::int64_t>::max();
    return at;
}

std::optional<std::string> session_token(const Json& answer) {
    if (!answer.is_object()) return std::nullopt;
    constexpr std::array<std::string_view, 6> names{"token",        "accessToken", "access_token",
                                                    "sessionToken", "deviceToken", "authToken"};
    // The order is the priority, and this level is tried in full before a nested one:
    // {"authToken": "a", "session": {"token": "b"}} gives "a".
    for (auto name : names)
        if (auto token = lenient::value_text(answer, name)) return token;
    // The search calls itself, so containers may sit inside each other: {"data": {"session":
    // {"token": "b"}}} gives "b". The depth is bounded by the nesting of the answer.
    for (auto inner : {"session", "device", "auth", "data"})
        if (const Json* nested = lenient::member(answer, inner); nested && nested->is_object())
            if (auto token = session_token(*nested)) return token;
    return std::nullopt;
}

namespace steps {

// Nothing is escaped, so the route must already be fit for a query: "/sync" gives api +
// "?route=/sync".
std::string route_url(const PlenwickSync& sync, std::string_view route) {
    return sync.settings.api + "?route=" + std::string(route);
}

http::Headers bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
}

void change_state(PlenwickSync& sync, const std::function<void(PlenwickState&)>& change) {
    sync.state.change(change);
}

std::optional<std::string> stored_token(PlenwickSync& sync) {
    return sync.prefs->read([](const store::PrefsData& d) { return d.plenwick_token; });
}

bool first_sync_pending(PlenwickSync& sync) {
    return sync.prefs->read([](const store::PrefsData& d) { return d.plenwick_first_sync; });
}

// Token and mark go in with one update, so no sync can read the new token without also finding its
// first pull pending.
void store_token(PlenwickSync& sync, const std::string& token) {
    store::update_prefs(*sync.prefs, [&](store::PrefsData& d) {
        d.plenwick_token = token;
        d.plenwick_first_sync = true;
    });
}

// Both values are overwritten even when empty, so a new link does not keep the name or email of
// the account before it.
void store_user(PlenwickSync& sync, std::optional<std::string> name,
                std::optional<std::string> email) {
    store::update_prefs(*sync.prefs, [&](store::PrefsData& d) {
        d.plenwick_name = std::move(name);
        d.plenwick_email = std::move(email);
    });
}

void save_last_sync(PlenwickSync& sync, std::int64_t when) {
    store::update_prefs(*sync.prefs, [&](store::PrefsData& d) { d.plenwick_last_sync = when; });
}

void clear_first_sync(PlenwickSync& sync, const std::string& token) {
    store::update_prefs_if(*sync.prefs, [&](store::PrefsData& d) {
        // The token is compared inside the update: a sync that began under an older token must not
        // clear the mark of a link made meanwhile, or that link would miss its first pull.
        if (d.plenwick_token != token || !d.plenwick_first_sync) return false;
        d.plenwick_first_sync = false;
        return true;
    });
}

bool forget_session(PlenwickSync& sync, const std::optional<std::string>& token) {
    return store::update_prefs_if(*sync.prefs, [&](store::PrefsData& d) {
        // Without a token this test is skipped and whatever is stored goes; the answer is then
        // true even when no session was there.
        if (token && d.plenwick_token != token) return false;
        d.plenwick_token.reset();
        d.plenwick_name.reset();
        d.plenwick_email.reset();
        d.plenwick_first_sync = false;
        return true;
    });
}

} // namespace steps
} // namespace vt::accounts
