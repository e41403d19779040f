// What the core keeps of the two scrobbling services, Trakt and SIMKL: one shared Scrobblers for
// the life of the process with each service's runtime record (a sign-in code waiting for the
// user, the last failure, the syncing flag and the generation that retires stale sign-in polls),
// the accounts each profile stores in the preferences ("trakt" and "simkl": profile id to
// account), and the published states "trakt" and "simkl".
//
// Locks: each runtime record's lock is short, never held across a wait, a request or a post,
// and never together with the preferences lock or the other record's lock. Every account write
// goes through update_account, one hold of the preferences lock from reading the stored entry to
// writing it back, so a writer never puts back what another changed meanwhile (a renewed
// token). `refresh_lock` serialises Trakt's token renewals and is held across the renewal
// request; `publish_lock` is taken outside all of them to build and post the states in one step.
#pragma once

#include "http/client.h"
#include "http/renewal.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::dispatch {
class CommandTable;
}

namespace vt::accounts {

using namespace std::chrono_literals;

enum class Scrobbler { trakt, simkl };

struct Scrobblers;
namespace scrobbler_steps {
class LocalCache;
}

// A library sync of one service, run after a sign-in with initial = true: scrobbler_settings
// plugs in the real ones; without one a sign-in ends after the user name.
using LibrarySync = std::function<awaitable<void>(std::shared_ptr<Scrobblers>, bool initial)>;

struct ScrobblerSettings {
    std::string trakt_api;       // base address, no trailing "/"
    std::string simkl_api;       // base address, no trailing "/"
    std::string simkl_pin_page;  // where a SIMKL code is entered when the answer names no page
    std::string trakt_client_id; // never empty
    std::string simkl_client_id; // empty: SIMKL isn't set up in this build
    std::function<std::int64_t()> now;            // ms since 1970: expiries and a code's expiresAt
    std::function<std::string()> current_profile; // the id of the current profile
    LibrarySync trakt_sync;
    LibrarySync simkl_sync;
    std::shared_ptr<store::RecordStore> records; // what the syncs import into; none: no syncs
    std::string artwork;                         // the artwork service's base address
};

// The addresses and client ids of this build, the wall clock, the given profile lookup, and the
// library syncs into records.
ScrobblerSettings scrobbler_settings(std::function<std::string()> current_profile,
                                     std::shared_ptr<store::RecordStore> records = nullptr);

// A device code waiting for the user: {"userCode", "url", "expiresAt"}; the first two as the
// service gave them.
struct PendingCode {
    Json userCode;
    Json url;
    std::int64_t expiresAt = 0;
};
Json write_pending_code(const PendingCode& code);

struct ScrobblerRuntime {
    std::optional<std::string> error;
    std::optional<PendingCode> pendingCode;
    std::uint64_t generation = 0; // +1 for every new code and every cancel
    bool syncing = false;
    bool loopStarted = false;
};

// One service's runtime record under its own lock.
struct RuntimeCell {
    std::mutex lock;
    ScrobblerRuntime record; // guarded by lock
    // Cancelled when the pending code is withdrawn or replaced, so its poll's wait ends at once;
    // the poll then finds another generation and stops. Guarded by lock.
    async::CancelToken poll_wake;
};

struct Scrobblers {
    Scrobblers(http::Client client, std::shared_ptr<store::PrefsStore> prefs,
               ScrobblerSettings settings);

    const http::Client client;
    const std::shared_ptr<store::PrefsStore> prefs;
    const ScrobblerSettings settings;

    RuntimeCell trakt;
    RuntimeCell simkl;

    async::Mutex refresh_lock; // one Trakt renewal at a time, across all profiles
    // How many requests found their token due and went for the refresh lock.
    std::atomic<std::uint64_t> renewal_attempts{0};
    // The renewals that got no token, resting by the refresh token they spent.
    http::RenewalRests renewals_resting;

    std::mutex publish_lock; // taken outside every other lock; see above

    async::CancelToken
        stop; // ends every sign-in poll and sync loop at its next wait; never replaced
    std::atomic<int> polls{0}; // sign-in polls spawned and not yet ended

    // The current profile's progress and library as the last library sync read them.
    const std::shared_ptr<scrobbler_steps::LocalCache> local_cache;
};

std::shared_ptr<Scrobblers> new_scrobblers(http::Client client,
                                           std::shared_ptr<store::PrefsStore> prefs,
                                           ScrobblerSettings settings);

RuntimeCell& cell_of(Scrobblers& s, Scrobbler service);

// Changes a runtime record under its lock; f must not wait, post or take another lock.
template <class F> auto change_runtime(RuntimeCell& cell, F f) {
    std::lock_guard guard(cell.lock);
    return f(cell.record);
}

// A new pending code: generation + 1, the error cleared, the code set. Returns the generation
// and the wake token of its poll; the previous poll's wait is ended.
std::pair<std::uint64_t, async::CancelToken> show_code(Scrobblers& s, Scrobbler service,
                                                       PendingCode code);
// Withdraws the pending code (generation + 1, the error kept) and ends its poll's wait.
void withdraw_code(Scrobblers& s, Scrobbler service);
// A poll that ran out: only while generation is still its own, the code goes and error is set.
void code_ran_out(Scrobblers& s, Scrobbler service, std::uint64_t generation,
                  std::string_view error);
// A poll that signed in: the code goes, whatever the generation.
void code_used(Scrobblers& s, Scrobbler service);

// The accounts. An entry is an account only when its "access" reads as non-blank text.
bool is_account(const Json& entry);
// A copy of the profile's entry (any JSON), or none; a preference that is no object holds none.
std::optional<Json> read_prefs_entry(Scrobblers& s, Scrobbler service, const std::string& profile);
std::optional<Json> load_account(Scrobblers& s, Scrobbler service, const std::string& profile);
// The one way an account is written. change gets the stored entry (or none) and may edit it or
// set it to none (removed); only when it returns true is the entry written back and the
// preferences saved. A preference that is no object becomes an empty one on write.
using AccountChange = std::function<bool(std::optional<Json>& entry)>;
bool update_account(Scrobblers& s, Scrobbler service, const std::string& profile,
                    const AccountChange& change);
// Replaces the profile's entry with account, or removes it with none; always saves.
void store_account(Scrobblers& s, Scrobbler service, const std::string& profile,
                   std::optional<Json> account);

// The ScrobblerState of a service for the current profile: {"configured", "connected", "user",
// "lastSync", "code", "syncing", "error"}.
Json state_json(Scrobblers& s, Scrobbler service);
// Posts "trakt" then "simkl" (every Trakt change), or "simkl" alone; each only when it changed.
void publish_trakt(Scrobblers& s);
void publish_simkl(Scrobblers& s);

// A poll interval in seconds from a service's answer: its "interval", at least shortest, and
// fallback when it names none.
async::Duration poll_interval(const Json& answer, std::int64_t shortest, std::int64_t fallback);
// The life of a code from its "expires_in" seconds (fallback when missing), as a duration.
async::Duration code_life(const Json& answer, std::int64_t fallback);

// "trakt.state", "trakt.cancel", "trakt.connect", "trakt.disconnect", "trakt.sync" and
// "simkl.state", "simkl.connect", "simkl.cancel", "simkl.disconnect", "simkl.sync".
void register_trakt_simkl_commands(dispatch::CommandTable& table, std::shared_ptr<Scrobblers> s);

} // namespace vt::accounts
