// The computer's link to the plenwick account and the sync of the record store with it: one
// shared PlenwickSync for the life of the process, the device-code link that hands it a session,
// the syncs (a pull of the account's records after a link, then the push of every local change
// with the account's answer merged back), the two loops that run them and the sign-out.
//
// Locks: `state_lock` and `link_lock` are short plain locks, never held across a wait or a post
// and never together with each other or with the preferences lock; `sync_lock` is held across a
// whole sync (requests and merges) so syncs run strictly one after another, in arrival order.
#pragma once

#include "accounts/records.h"
#include "dispatch/published_state.h"
#include "http/client.h"
#include "runtime/async.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::accounts {

using namespace std::chrono_literals;

struct PlenwickSettings {
    std::string api;                   // the account API: every call is api + "?route=" + the route
    std::string page;                  // the account page where a code is confirmed
    std::function<std::int64_t()> now; // ms since 1970: lastSync and a code's expiresAt
    // The name device_name() registers the computer under, asked at each link.
    std::function<std::optional<std::string>()> computer_name;
};

// From the end of one periodic sync to the next; from the last local change to its sync.
inline constexpr async::Duration kSyncPeriod = 60s;
inline constexpr async::Duration kChangeSettle = 2s;

// The account service's addresses from PLENWICK_ACCOUNT, the wall clock and this computer's name.
PlenwickSettings plenwick_settings();

struct PlenwickSync {
    PlenwickSync(http::Client client, std::shared_ptr<store::RecordStore> records,
                 std::shared_ptr<store::PrefsStore> prefs, PlenwickSettings settings);

    const http::Client client;
    const std::shared_ptr<store::RecordStore> records;
    const std::shared_ptr<store::PrefsStore> prefs; // the session: "plenwick_*"
    const PlenwickSettings settings;

    // The state, posted as "plenwick" in change order.
    dispatch::PublishedState<PlenwickState> state;

    async::Mutex sync_lock; // held from the start of a sync to its end

    std::mutex link_lock;
    std::optional<async::TaskHandle<void>> link_task; // guarded by link_lock
};

// Made once at start-up; the state comes from the stored session.
std::shared_ptr<PlenwickSync> new_plenwick_sync(http::Client client,
                                                std::shared_ptr<store::RecordStore> records,
                                                std::shared_ptr<store::PrefsStore> prefs,
                                                PlenwickSettings settings = plenwick_settings());

// A copy of the published state, and its post as the "plenwick" event (only when it changed).
PlenwickState plenwick_state(PlenwickSync& sync);
void publish_plenwick(PlenwickSync& sync);

// The periodic loop (a sync at once, then kSyncPeriod after each one ends) and the change loop
// (a sync kChangeSettle after the last of a burst of local changes), until stop is cancelled.
void start_plenwick_loops(std::shared_ptr<PlenwickSync> sync, async::CancelToken stop = {});

// One sync; every outcome goes to the state, the event and the preferences. Without a session it
// does nothing at all.
awaitable<void> run_plenwick_sync(std::shared_ptr<PlenwickSync> sync);

// Forgets the session (the account's logout is sent on a task of its own and not waited for)
// and clears the state.
void sign_out_plenwick(std::shared_ptr<PlenwickSync> sync);

// "plenwick.startLink": ends a running link task and starts a new one, which shows its code in
// the state's "link" and polls until the account hands over a session, fails or expires.
void start_plenwick_link(std::shared_ptr<PlenwickSync> sync);
// "plenwick.cancelLink": ends the link task and removes the link from the state.
void cancel_plenwick_link(PlenwickSync& sync);

// The session token of a poll answer: the first of the token members that reads as text, else
// the same search inside "session", "device", "auth" and "data".
std::optional<std::string> session_token(const Json& answer);

// "Vantrel on " and the computer's name; "Vantrel on Linux" without one.
std::string device_name(const std::optional<std::string>& computer_name);

// A service's count of seconds as milliseconds after `from`: negative counts as 0 and anything
// past ten years as ten years, so no answer can overflow the time.
std::int64_t seconds_after(std::int64_t from, std::int64_t seconds);

} // namespace vt::accounts
