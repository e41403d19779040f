// The Stremio account: one shared StremioSync for the life of the process, the calls of the
// Stremio API, sign-in with an e-mail and password, sign-out, and the sync that keeps the current
// profile's add-ons and the account's add-on collection in step (at start-up, 900 s after each
// pass, on "stremio.sync" and after a sign-in).
//
// Locks: `status_lock` is a short lock, never held across a wait or a post and never together
// with the preferences lock; `sync_lock` is held across a whole run, so runs go one at a time,
// in arrival order. The session key is never copied into the object: each step reads
// "stremio_auth" when it needs it, and the password lives only in the sign-in's request.
#pragma once

#include "accounts/records.h"
#include "dispatch/published_state.h"
#include "http/client.h"
#include "runtime/async.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::accounts {

using namespace std::chrono_literals;

struct StremioSettings {
    std::string api;                   // the API's base address; a method is api + "/" + name
    std::function<std::int64_t()> now; // ms since 1970: lastSync
};

// From the end of one periodic pass to the next.
inline constexpr async::Duration kStremioPeriod = 900s;

// STREMIO_API + "/api" and the wall clock.
StremioSettings stremio_settings();

struct StremioSync {
    StremioSync(http::Client client, std::shared_ptr<store::RecordStore> records,
                std::shared_ptr<store::PrefsStore> prefs, StremioSettings settings);

    const http::Client client;
    const std::shared_ptr<store::RecordStore> records;
    const std::shared_ptr<store::PrefsStore> prefs; // the session: "stremio_*"
    const StremioSettings settings;

    // The status, posted as "stremio" in change order.
    dispatch::PublishedState<StremioState> status;

    async::Mutex sync_lock; // held from the start of a run to its end
};

// Made once at start-up; the status comes from the stored session.
std::shared_ptr<StremioSync> new_stremio_sync(http::Client client,
                                              std::shared_ptr<store::RecordStore> records,
                                              std::shared_ptr<store::PrefsStore> prefs,
                                              StremioSettings settings = stremio_settings());

// A copy of the status, and its post as the "stremio" event (only when it changed).
StremioState stremio_state(StremioSync& sync);
void publish_stremio(StremioSync& sync);

// POST api/<method>: the answer's "result" object ({} without one), or the failure. An answer
// that is no object fails with "Stremio is unavailable."; an "error" object with its "message"
// (or "Stremio request failed."), as a status 401 when that mentions "session".
awaitable<http::HttpResult<Json>> stremio_call(http::Client client, std::string api,
                                               std::string method, Json body);
// The same with the body as JSON text already written.
awaitable<http::HttpResult<Json>> stremio_call_text(http::Client client, std::string api,
                                                    std::string method, std::string body);

// The user's sentence for a failure of a sign-in or a sync.
std::string stremio_error_message(const http::HttpError& error);

// One sign-in and, once it stored its session, one run waited for. Every outcome goes to the
// status; a failure keeps the session stored before.
awaitable<void> stremio_login(std::shared_ptr<StremioSync> sync, std::string email,
                              std::string password);
// "stremio.login": the same on a task of its own.
void start_stremio_login(std::shared_ptr<StremioSync> sync, std::string email,
                         std::string password);

// One run; without a session it does nothing at all.
awaitable<void> run_stremio_sync(std::shared_ptr<StremioSync> sync);
// "stremio.sync": one run on a task of its own.
void start_stremio_sync(std::shared_ptr<StremioSync> sync);

// A run when a session is stored, then kStremioPeriod after each pass, until stop is cancelled.
void start_stremio_loop(std::shared_ptr<StremioSync> sync, async::CancelToken stop = {});

// "stremio.disconnect": the logout sent on a task of its own (only with a session), the
// session and the snapshots forgotten, the status cleared.
void disconnect_stremio(std::shared_ptr<StremioSync> sync);

// A local entry made from an account descriptor (its manifest moved over), and a descriptor
// made from a stored entry, also as the compact JSON text of the push.
Json entry_from_descriptor(Json descriptor);
Json descriptor_from_entry(const Json& entry);
std::string descriptor_text(const Json& entry);

} // namespace vt::accounts
