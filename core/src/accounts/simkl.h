// SIMKL: the account of a profile, the request executor, the PIN sign-in (available only with a
// client id in this build), the cancel and the disconnect. Every change posts "simkl".
#pragma once

#include "accounts/trakt_simkl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vt::accounts::simkl {

inline constexpr std::string_view kNotSignedIn = "Not signed in to SIMKL";
inline constexpr std::string_view kNotSetUp = "SIMKL isn't set up in this build yet.";
inline constexpr std::string_view kNoCode = "SIMKL didn't give a sign-in code. Try again.";
inline constexpr std::string_view kCodeExpired = "The SIMKL code expired. Try again.";

Json state_json(Scrobblers& s);
std::optional<Json> load_account(Scrobblers& s, const std::string& profile);
void publish(Scrobblers& s);

// The executor: POST when the method text is exactly "POST", else GET, with "simkl-api-key"
// (sent even when the build has no id) and the account's bearer token. A 401 forgets the
// account while it still holds the refused token. The answer's JSON (null when it isn't JSON),
// or "Not signed in to SIMKL", a transport failure's text, or "SIMKL answered <status>".
awaitable<Outcome> request(std::shared_ptr<Scrobblers> s, std::string profile, std::string method,
                           std::string path, std::optional<Json> body);

// A fire-and-forget POST for the pushes: the outcome is dropped.
awaitable<void> post_task(std::string profile, Json body, std::shared_ptr<Scrobblers> s,
                          std::string path);

// "simkl.connect": a PIN shown in the state and its poll started for the current profile; null,
// kNotSetUp, a transport failure's text or kNoCode.
awaitable<Outcome> connect(std::shared_ptr<Scrobblers> s);
awaitable<void> poll_pin(std::string user_code, std::string profile, Json pin,
                         std::shared_ptr<Scrobblers> s, std::uint64_t generation,
                         async::CancelToken wake);
// "simkl.cancel" and "simkl.disconnect" (nothing is sent to SIMKL).
void cancel(Scrobblers& s);
void disconnect(Scrobblers& s);

} // namespace vt::accounts::simkl
