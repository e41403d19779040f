// Trakt: the account of a profile, the request executor every call on a profile's behalf goes
// through (the token renewed within a day of its end, one renewal at a time), the device
// sign-in with a PKCE challenge, the cancel and the disconnect. Every change posts "trakt" and
// then "simkl".
#pragma once

#include "accounts/trakt_items.h"
#include "accounts/trakt_simkl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::accounts::trakt {

inline constexpr std::string_view kNotSignedIn = "Not signed in to Trakt";
inline constexpr std::string_view kNoCode = "Trakt didn't give a sign-in code. Try again.";
inline constexpr std::string_view kCodeExpired = "The Trakt code expired. Try again.";

// A token is renewed once the time reaches its expiry less this.
inline constexpr std::int64_t kRenewAheadMs = 86'400'000;
// A token answer without "expires_in" lives a week.
inline constexpr std::int64_t kDefaultTokenLife = 604'800; // seconds
// A renewal that got no token (no answer, a server failure, 429) rests by the shared rule of
// http/renewal.h: the requests queued behind it fail at once, so a burst costs one renewal.

Json state_json(Scrobblers& s);
std::optional<Json> load_account(Scrobblers& s, const std::string& profile);
void publish(Scrobblers& s);

// Whether the account's token is due for renewal at now (ms since 1970): at or past "expires"
// less a day; an account without a readable "expires" is always due.
bool token_due(const Json& account, std::int64_t now);

// The executor: the method is POST or DELETE when the text is exactly that, else GET; the body,
// when given, goes as JSON whatever the method. The answer's JSON (null for an empty or non-JSON
// body), or "Not signed in to Trakt", "Trakt isn't answering right now" (a renewal got no
// token), a transport failure's text, or "Trakt answered <status>".
awaitable<Outcome> request(std::shared_ptr<Scrobblers> s, std::string profile, std::string method,
                           std::string path, std::optional<Json> body);

// Fire-and-forget posts for the pushes: the outcome is dropped.
awaitable<void> post_items_task(std::string profile, std::vector<Item> items,
                                std::shared_ptr<Scrobblers> s, std::string path);
awaitable<void> scrobble_task(std::string profile, Json body, std::shared_ptr<Scrobblers> s,
                              std::string action);

// The PKCE pair of RFC 7636: the verifier, two random UUIDs as 64 hex digits, and its "S256"
// challenge, the SHA-256 in unpadded base64url (43 characters).
struct Pkce {
    std::string verifier;
    std::string challenge;
};
Pkce make_pkce();
std::string pkce_challenge(std::string_view verifier);

// "trakt.connect": a device code shown in the state and its poll started for the current
// profile; null, a transport failure's text or kNoCode. The code never travels in the reply.
awaitable<Outcome> connect(std::shared_ptr<Scrobblers> s);
// The poll of one code, until it signs in, runs out, is refused or its generation is retired.
awaitable<void> poll_token(std::string verifier, std::string profile, Json device,
                           std::shared_ptr<Scrobblers> s, std::uint64_t generation,
                           async::CancelToken wake);
// "trakt.cancel".
void cancel(Scrobblers& s);
// "trakt.disconnect": the token revoked at Trakt (outcome ignored), the account forgotten.
awaitable<void> disconnect(std::shared_ptr<Scrobblers> s);

} // namespace vt::accounts::trakt
