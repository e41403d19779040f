// GOG's web services with the sign-in's bearer token: the credentials gogdl keeps (and renews),
// GET requests answered as JSON, and the account's name.
#pragma once

#include "pcgames/state.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

// The failure of a credentials run whose output isn't one JSON value: that output may hold the
// tokens, so it is never shown or logged.
inline constexpr std::string_view kGogUnreadable = "GOG sign-in couldn't be read. Sign in again.";

// gogdl's "auth" answer when it has a usable "access_token".
awaitable<tl::expected<Json, std::string>> gog_credentials(StatePtr state);
// The JSON body of a GET answered 200 to 299; none for anything else.
awaitable<std::optional<Json>> gog_fetch_json(StatePtr state, std::string url,
                                              std::optional<std::string> token);
// The account's "username" on GOG's user service; none when any step fails.
awaitable<std::optional<std::string>> gog_account_name(StatePtr state);

} // namespace vt::pcgames
