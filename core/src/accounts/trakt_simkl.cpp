/*
 * Tracks device-code sign-ins, reads and writes the accounts of each profile, and turns both into
 * the posted states. A sign-in starts with show_code, which gives its poll a generation and a wake
 * token, and ends through code_used, code_ran_out or withdraw_code; the generation decides whether
 * a poll's timeout still counts. Account writes go through update_account, while load_account
 * filters what counts as signed in. state_json joins the current profile's account with the
 * runtime record for the publish functions. The functions that change a record or an account don't
 * publish, so their caller does that afterwards.
 */
#include "accounts/trakt_simkl.h"

#include "accounts/plenwick.h"
#include "accounts/scrobbler_steps.h"
#include "accounts/trakt_simkl_sync.h"
#include "dispatch/bridge.h"
#include "http/client_ids.h"
#include "http/endpoints.h"
#include "names/accounts.h"
#include "runtime/lenient.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"

#include <algorithm>

namespace vt::accounts {
namespace {

Json& pref_of(store::PrefsData& data, Scrobbler service) {
    return service == Scrobbler::trakt ? data.trakt : data.simkl;
}

const Json& pref_of(const store::PrefsData& data, Scrobbler service) {
    return service == Scrobbler::trakt ? data.trakt : data.simkl;
}

} // namespace

ScrobblerSettings scrobbler_settings(std::function<std::string()> current_profile,
                                     std::shared_ptr<store::RecordStore> records) {
    using endpoints::Service;
    ScrobblerSettings s;
    s.trakt_api = endpoints::address(Service::Trakt);
    s.simkl_api = endpoints::address(Service::Simkl);
    s.simkl_pin_page = endpoints::address(Service::SimklPin);
    s.trakt_client_id = endpoints::trakt_client_id();
    s.simkl_client_id = endpoints::simkl_client_id();
    s.now = [] { return wall_ms(); };
    s.current_profile = std::move(current_profile);
    s.trakt_sync = trakt::sync;
    s.simkl_sync = simkl::sync;
    s.records = std::move(records);
    s.artwork = endpoints::address(Service::Artwork);
    return s;
}

Json write_pending_code(const PendingCode& code) {
    Json out = Json::object();
    out["userCode"] = code.userCode;
    out["url"] = code.url;
    out["expiresAt"] = code.expiresAt;
    return out;
}

Scrobblers::Scrobblers(http::Client client, std::shared_ptr<store::PrefsStore> prefs,
                       ScrobblerSettings settings)
    : client(std::move(client)), prefs(std::move(prefs)), settings(std::move(settings)),
      local_cache(std::make_shared<scrobbler_steps::LocalCache>()) {
    // Set in the body because stop is declared after both cells and so is constructed after them.
    // Starting with a live child gives the first show_code or withdraw_code a token to cancel that
    // no poll waits on.
    trakt.poll_wake = stop.child();
    simkl.poll_wake = stop.child();
}

std::shared_ptr<Scrobblers> new_scrobblers(http::Client client,
                                           std::shared_ptr<store::PrefsStore> prefs,
                                           ScrobblerSettings settings) {
    return std::make_shared<Scrobblers>(std::move(client), std::move(prefs), std::move(settings));
}

RuntimeCell& cell_of(Scrobblers& s, Scrobbler service) {
    return service == Scrobbler::trakt ? s.trakt : s.simkl;
}

std::pair<std::uint64_t, async::CancelToken> show_code(Scrobblers& s, Scrobbler service,
                                                       PendingCode code) {
    RuntimeCell& cell = cell_of(s, service);
    async::CancelToken previous, wake = s.stop.child();
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(cell.lock);
        // Generation, code and wake token change in one hold, so a withdrawal on another thread
        // sees either the old sign-in or the new one whole. With generation 4 stored, the new poll
        // gets 5 and the poll of 4 no longer matches.
        generation = ++cell.record.generation;
        cell.record.error.reset();
        cell.record.pendingCode = std::move(code);
        previous = std::exchange(cell.poll_wake, wake);
    }
    // Outside the lock: a cancel runs the waits' callbacks on this thread.
    previous.cancel();
    return {generation, wake};
}

void withdraw_code(Scrobblers& s, Scrobbler service) {
    RuntimeCell& cell = cell_of(s, service);
    async::CancelToken previous;
    {
        std::lock_guard guard(cell.lock);
        ++cell.record.generation;
        cell.record.pendingCode.reset();
        // A fresh token takes the cancelled one's place, so the cell keeps a live one for the next
        // exchange.
        previous = std::exchange(cell.poll_wake, s.stop.child());
    }
    previous.cancel();
}

void code_ran_out(Scrobblers& s, Scrobbler service, std::uint64_t generation,
                  std::string_view error) {
    change_runtime(cell_of(s, service), [&](ScrobblerRuntime& r) {
        // If poll 3 runs out after show_code has moved on to 4, it returns here and leaves the new
        // code and its cleared error alone.
        if (r.generation != generation) return;
        r.pendingCode.reset();
        r.error = std::string(error);
    });
}

void code_used(Scrobblers& s, Scrobbler service) {
    change_runtime(cell_of(s, service), [](ScrobblerRuntime& r) { r.pendingCode.reset(); });
}

bool is_account(const Json& entry) {
    return lenient::value_text(entry, "access").has_value();
}

std::optional<Json> read_prefs_entry(Scrobblers& s, Scrobbler service, const std::string& profile) {
    return s.prefs->read([&](const store::PrefsData& d) -> std::optional<Json> {
        // member gives a pointer into the preferences, so the entry is copied before read returns
        // and no caller keeps a reference into data another thread may change.
        const Json* entry = lenient::member(pref_of(d, service), profile);
        if (!entry) return std::nullopt;
        return *entry;
    });
}

std::optional<Json> load_account(Scrobblers& s, Scrobbler service, const std::string& profile) {
    auto entry = read_prefs_entry(s, service, profile);
    // An entry without a usable "access" stays stored and only reads as no account here;
    // update_account still hands it to its change function.
    if (!entry || !is_account(*entry)) return std::nullopt;
    return entry;
}

bool update_account(Scrobblers& s, Scrobbler service, const std::string& profile,
                    const AccountChange& change) {
    return store::update_prefs_if(*s.prefs, [&](store::PrefsData& d) {
        Json& pref = pref_of(d, service);
        std::optional<Json> entry;
        // change works on a copy, so edits it makes before returning false never reach the stored
        // entry.
        if (const Json* stored = lenient::member(pref, profile)) entry = *stored;
        if (!change(entry)) return false;
        // Three outcomes: an entry is set under the profile, none on a preference that is no
        // object replaces it with {}, and none on an object removes just this profile's key. All
        // three count as a change, even when the key wasn't there.
        if (entry)
            store::set_pref_key(pref, profile, std::move(*entry));
        else if (!pref.is_object())
            pref = Json::object();
        else
            store::remove_pref_key(pref, profile);
        return true;
    });
}

void store_account(Scrobblers& s, Scrobbler service, const std::string& profile,
                   std::optional<Json> account) {
    update_account(s, service, profile, [&](std::optional<Json>& entry) {
        entry = std::move(account);
        return true;
    });
}

Json state_json(Scrobblers& s, Scrobbler service) {
    // The account first: the preferences lock is never taken inside the runtime lock.
    const auto account = load_account(s, service, s.settings.current_profile());
    // Trakt counts as configured without a check; SIMKL does only with a client id.
    const bool configured = service == Scrobbler::trakt || !s.settings.simkl_client_id.empty();
    Json state = Json::object();
    state["configured"] = configured;
    state["connected"] = account.has_value();
    // "user" is null both without an account and for an account with no readable name, so
    // "connected" is the field that tells the two apart.
    state["user"] = account ? json::or_null(lenient::value_text(*account, "user")) : Json(nullptr);
    state["lastSync"] =
        account ? json::or_null(lenient::arg_i64(*account, "lastSync")) : Json(nullptr);
    change_runtime(cell_of(s, service), [&](const ScrobblerRuntime& r) {
        state["code"] = r.pendingCode ? write_pending_code(*r.pendingCode) : Json(nullptr);
        state["syncing"] = r.syncing;
        state["error"] = json::or_null(r.error);
    });
    return state;
}

void publish_trakt(Scrobblers& s) {
    // Held from building to posting: otherwise one thread could build a state, a second build and
    // post a newer one, and the first then post its older state last. The caller must hold neither
    // this lock nor a record's lock, as std::mutex can't be taken twice by one thread.
    std::lock_guard guard(s.publish_lock);
    bridge::emit_state(names::event::trakt, state_json(s, Scrobbler::trakt));
    bridge::emit_state(names::event::simkl, state_json(s, Scrobbler::simkl));
}

void publish_simkl(Scrobblers& s) {
    std::lock_guard guard(s.publish_lock);
    bridge::emit_state(names::event::simkl, state_json(s, Scrobbler::simkl));
}

async::Duration poll_interval(const Json& answer, std::int64_t shortest, std::int64_t fallback) {
    const auto asked = lenient::arg_i64(answer, "interval");
    // seconds_after works in milliseconds, hence the division: an interval of 5 becomes 5000, then
    // 5 again. The lower bound applies to the fallback too, so with shortest 5 an answer of 1
    // still waits 5 seconds.
    const std::int64_t seconds = seconds_after(0, asked.value_or(fallback)) / 1000;
    return std::chrono::seconds(std::max(seconds, shortest));
}

async::Duration code_life(const Json& answer, std::int64_t fallback) {
    const auto asked = lenient::arg_i64(answer, "expires_in");
    // Counting from 0 instead of the current time makes the result a length, not a moment: 600
    // gives 600000 ms.
    return std::chrono::milliseconds(seconds_after(0, asked.value_or(fallback)));
}

} // namespace vt::accounts
