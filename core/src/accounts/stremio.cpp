// The shared object, its status, the API call with its failure texts, and the sign-out.
#include "accounts/stremio.h"
#include "accounts/stremio_steps.h"
#include "names/accounts.h"

#include "dispatch/bridge.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"

#include <algorithm>
#include <cctype>

namespace vt::accounts {
namespace {

constexpr std::string_view kUnavailable = "Stremio is unavailable.";

// The status as the stored session gives it.
StremioState initial_status(store::PrefsStore& prefs) {
    // One snapshot feeds all three fields, so the key, e-mail and time belong to the same stored
    // state.
    const store::PrefsData stored = store::prefs_snapshot(prefs);
    StremioState status;
    status.connected = stored.stremio_auth.has_value();
    status.email = stored.stremio_email;
    status.lastSync = stored.stremio_last_sync;
    return status;
}

// The result is dropped: sign-out on this device doesn't depend on the server's answer.
awaitable<void> send_logout(http::Client client, std::string api, std::string key) {
    Json body = Json::object();
    body["type"] = "Logout";
    body["authKey"] = std::move(key);
    (void)co_await stremio_call(std::move(client), std::move(api), "logout", std::move(body));
}

// Holds its own copies of the client, address and key, so the request can still be sent after
// disconnect_stremio has wiped the stored session.
struct Logout {
    http::Client client;
    std::string api;
    std::string key;
    awaitable<void> operator()(async::CancelToken) const { return send_logout(client, api, key); }
};

} // namespace

StremioSettings stremio_settings() {
    return {endpoints::address(endpoints::Service::StremioApi) + "/api", [] { return wall_ms(); }};
}

// initial_status reads the member prefs, as p has been moved from by then. This relies on prefs
// being declared before status in the class, and prefs must not be null.
StremioSync::StremioSync(http::Client c, std::shared_ptr<store::RecordStore> r,
                         std::shared_ptr<store::PrefsStore> p, StremioSettings s)
    : client(std::move(c)), records(std::move(r)), prefs(std::move(p)), settings(std::move(s)),
      status(names::event::stremio, write_stremio_state, initial_status(*prefs)) {}

std::shared_ptr<StremioSync> new_stremio_sync(http::Client client,
                                              std::shared_ptr<store::RecordStore> records,
                                              std::shared_ptr<store::PrefsStore> prefs,
                                              StremioSettings settings) {
    return std::make_shared<StremioSync>(std::move(client), std::move(records), std::move(prefs),
                                         std::move(settings));
}

StremioState stremio_state(StremioSync& sync) {
    return sync.status.get();
}

void publish_stremio(StremioSync& sync) {
    sync.status.publish();
}

awaitable<http::HttpResult<Json>> stremio_call(http::Client client, std::string api,
                                               std::string method, Json body) {
    // Writes the body to text up front, so both forms of the call share one request path and one
    // set of failure rules.
    return stremio_call_text(std::move(client), std::move(api), std::move(method),
                             json::dump(body));
}

awaitable<http::HttpResult<Json>> stremio_call_text(http::Client client, std::string api,
                                                    std::string method, std::string body) {
    // http::post_json's request, taken in large reads: a collection with its manifests is
    // megabytes, and the default reads cost three times its parse.
    http::Request request = client.post(api + "/" + method);
    request.with_body("application/json", std::move(body));
    // 512 KiB.
    request.settings.receive_buffer = 512u << 10;
    auto answer = co_await http::send_json(std::move(request));
    // Passed on unchanged, so stremio_error_message can still recognise a network failure by its
    // kind.
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    if (!answer->is_object())
        co_return tl::unexpected(http::HttpError::message(std::string(kUnavailable)));
    // Only an object counts as a failure; with "error": null the answer goes on to its result.
    if (const Json* error = lenient::member(*answer, "error"); error && error->is_object()) {
        std::string text =
            lenient::value_text(*error, "message").value_or("Stremio request failed.");
        // Turns a session complaint in the answer's body into a 401, the status on which
        // report_failure in the sync forgets the stored key. The test ignores case, so "Session
        // does not exist" matches.
        if (text::ascii_lower(text).find("session") != std::string::npos)
            co_return tl::unexpected(http::HttpError::status_error(401, std::move(text)));
        co_return tl::unexpected(http::HttpError::message(std::move(text)));
    }
    // A missing result is no failure here. Callers look for the key they need, such as "authKey"
    // or "addons", and report its absence themselves.
    auto result = answer->find("result");
    if (result != answer->end() && result->is_object()) co_return std::move(*result);
    co_return Json::object();
}

// The password test comes first and looks at the text whatever the kind of error. Other texts are
// shown as they came, with a general sentence for an empty one.
std::string stremio_error_message(const http::HttpError& error) {
    if (text::ascii_lower(error.text).find("password") != std::string::npos)
        return "Wrong email or password.";
    if (error.kind == http::HttpError::Kind::Network)
        return "Can't reach Stremio. Check the network connection.";
    return error.text.empty() ? "Stremio sync failed." : error.text;
}

void disconnect_stremio(std::shared_ptr<StremioSync> sync) {
    // The key has to be read before forget_session clears it. Without a stored key no logout is
    // sent, but the local state is still cleared.
    if (auto key = stremio_steps::stored_key(*sync))
        async::spawn(Logout{sync->client, sync->settings.api, *key});
    // With no key given, whichever session is stored is forgotten.
    stremio_steps::forget_session(*sync, std::nullopt);
    // forget_session resets only connected and email; this also clears busy, the error, the
    // message and the last sync time shown.
    stremio_steps::change_status(*sync, [](StremioState& s) { s = StremioState{}; });
}

namespace stremio_steps {

void change_status(StremioSync& sync, const std::function<void(StremioState&)>& change) {
    sync.status.change(change);
}

// Connected, email and lastSync keep their values, so the account stays visible during a run.
void busy(StremioSync& sync) {
    change_status(sync, [](StremioState& s) {
        s.busy = true;
        s.error.reset();
        s.message.reset();
    });
}

// The run that follows a sign-in sets busy again through busy().
void connected(StremioSync& sync, std::string email) {
    change_status(sync, [&](StremioState& s) {
        s.connected = true;
        s.email = std::move(email);
        s.busy = false;
    });
}

void no_session(StremioSync& sync) {
    change_status(sync, [](StremioState& s) {
        s.error = "Stremio did not return a session.";
        s.busy = false;
    });
}

// Leaves connected alone: a refused session has already been cleared by forget_session, and after
// other failures the account stays signed in.
void failed(StremioSync& sync, const http::HttpError& error) {
    std::string text = stremio_error_message(error);
    change_status(sync, [&](StremioState& s) {
        s.error = std::move(text);
        s.busy = false;
    });
}

// The count is the size of the merged list, so 3 gives "3 addons in sync".
void synced(StremioSync& sync, std::int64_t when, std::size_t count) {
    change_status(sync, [&](StremioState& s) {
        s.message = std::to_string(count) + " addons in sync";
        s.lastSync = when;
        s.busy = false;
    });
}

std::optional<std::string> stored_key(StremioSync& sync) {
    return sync.prefs->read([](const store::PrefsData& d) { return d.stremio_auth; });
}

bool forget_session(StremioSync& sync, const std::optional<std::string>& key) {
    const bool forgot = store::update_prefs_if(*sync.prefs, [&](store::PrefsData& d) {
        // Compared and cleared within one update, so a new sign-in can't slip in between. If a run
        // with key A is refused after key B was stored, the keys differ and B stays.
        if (key && d.stremio_auth != key) return false;
        d.stremio_auth.reset();
        d.stremio_email.reset();
        // Snapshots go with the session: kept for another account, they would make the merge take
        // add-ons missing there for removed ones and drop them here.
        d.stremio_snapshot.clear();
        d.stremio_snapshots.clear();
        return true;
    });
    // Done after the preferences update has returned, so the preferences lock and the status lock
    // are not held together.
    if (forgot)
        change_status(sync, [](StremioState& s) {
            s.connected = false;
            s.email.reset();
        });
    return forgot;
}

} // namespace stremio_steps
} // namespace vt::accounts
