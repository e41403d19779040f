// The steps the plenwick link and sync share: the API's addresses, the changes of the published
// state, and the session's preferences. Inside the accounts area only.
#pragma once

#include "accounts/plenwick.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt::accounts::steps {

// api + "?route=" + route, the route as it stands.
std::string route_url(const PlenwickSync& sync, std::string_view route);
// "Authorization: Bearer <token>".
http::Headers bearer(const std::string& token);

// Changes the state under its lock, then posts the whole state (unless a newer copy went out).
void change_state(PlenwickSync& sync, const std::function<void(PlenwickState&)>& change);

// The session's preferences, each read or changed under the preferences lock (changes saved).
std::optional<std::string> stored_token(PlenwickSync& sync);
bool first_sync_pending(PlenwickSync& sync);
void store_token(PlenwickSync& sync, const std::string& token); // also marks the first sync
void store_user(PlenwickSync& sync, std::optional<std::string> name,
                std::optional<std::string> email);
void save_last_sync(PlenwickSync& sync, std::int64_t when);
// Clears the first-sync mark, when the session is still the one of token.
void clear_first_sync(PlenwickSync& sync, const std::string& token);
// Forgets the session: only the one of token when one is given; true when it did.
bool forget_session(PlenwickSync& sync, const std::optional<std::string>& token);

} // namespace vt::accounts::steps
