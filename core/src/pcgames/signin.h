// Signing in to the stores: Epic, GOG and Amazon through the store's own web page (the page's
// address out, the code it gives back turned into a sign-in by the store's tool), and Steam by
// account name and password or by a QR code, its progress posted as "pcgamesLogin" events.
#pragma once

#include "pcgames/state.h"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vt::pcgames {

// Epic's sign-in page on the EPIC_LOGIN host (GOG's is gog_library.h's).
std::string epic_login_url();

// "pcgames.loginUrl": the page to show for the store, from its record (Amazon's from nile, kept
// as pending).
awaitable<tl::expected<std::string, std::string>> handle_login_url(StatePtr state,
                                                                   std::string store);
// "pcgames.loginCode": the code (trimmed) signs the store in; then saved and refreshed.
awaitable<tl::expected<void, std::string>> handle_login_code(StatePtr state, std::string store,
                                                             std::string code);

struct SteamCredentials {
    std::string username;
    std::string password; // only ever written into the tool's input
};

// One Steam sign-in (credentials, or none for the QR code) under the job key "login"; refused
// while another one runs.
awaitable<tl::expected<void, std::string>>
steam_sign_in(StatePtr state, std::optional<SteamCredentials> credentials);
// The sign-in's line handler: the four progress lines become "pcgamesLogin" events.
void forward_steam_login_event(std::string_view line);
// Steam signed in, saved, its library refreshed.
void finish_steam_sign_in(StatePtr state);
// "pcgames.steamLogin" and "pcgames.steamQr": the sign-in, then on success the finish.
awaitable<tl::expected<void, std::string>>
handle_steam_login(StatePtr state, std::optional<SteamCredentials> credentials);
// "pcgames.steamGuard": the trimmed code and a line feed into the running sign-in's input; true
// when it was written.
awaitable<bool> handle_steam_guard(StatePtr state, std::string code);

} // namespace vt::pcgames
