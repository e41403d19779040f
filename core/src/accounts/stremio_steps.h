// The steps the Stremio sign-in, sync and sign-out share: the status changes (each posts
// "stremio") and the session's preferences. Inside the accounts area only.
#pragma once

#include "accounts/stremio.h"

#include <functional>
#include <optional>
#include <string>

namespace vt::accounts::stremio_steps {

// Changes the status under its lock, then posts the whole status (unless a newer copy went out).
void change_status(StremioSync& sync, const std::function<void(StremioState&)>& change);

void busy(StremioSync& sync);                           // busy, error and message cleared
void connected(StremioSync& sync, std::string email);   // connected with email, not busy
void no_session(StremioSync& sync);                     // "Stremio did not return a session."
void failed(StremioSync& sync, const http::HttpError&); // its sentence, not busy
void synced(StremioSync& sync, std::int64_t when, std::size_t count);

// "stremio_auth", read under the preferences lock.
std::optional<std::string> stored_key(StremioSync& sync);
// Forgets the session and every snapshot (the last sync kept), then shows it signed out; with a
// key, only while that key is still the stored one. True when it forgot.
bool forget_session(StremioSync& sync, const std::optional<std::string>& key);

} // namespace vt::accounts::stremio_steps
