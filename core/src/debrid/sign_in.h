// Connecting a debrid account: a device sign-in by a code shown on screen (Real-Debrid,
// AllDebrid, TorBox), an API key (every service), the account check that both end in, and the
// current token of a service, renewed at Real-Debrid shortly before it expires.
#pragma once

#include "accounts/records.h"
#include "debrid/accounts.h"
#include "runtime/async.h"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::debrid {

using accounts::DeviceCode;

inline constexpr std::string_view unreachable_text =
    "Couldn't reach the service. Check the connection and try again.";

// Unreachable: no answer came (its text is the client's, never shown). Message: a sentence for
// the user.
struct SignInFailure {
    enum class Kind { unreachable, message };
    Kind kind = Kind::message;
    std::string text;
};
// What a command answers for the failure.
std::string error_text(const SignInFailure& failure);

template <class T> using SignInResult = tl::expected<T, SignInFailure>;

struct PollOutcome {
    enum class Kind { pending, done, expired, failed };
    Kind kind = Kind::pending;
    std::string message; // failed only
};
// {"status": …} and, for a failure, "message".
Json write_poll_outcome(const PollOutcome& outcome);

using Service = std::shared_ptr<DebridService>;

awaitable<SignInResult<DeviceCode>> start_device_sign_in(Service service, Provider provider);
// One poll; nothing is stored unless the account check passed.
awaitable<PollOutcome> poll_device_sign_in(Service service, DeviceCode code);
awaitable<SignInResult<void>> connect_with_key(Service service, Provider provider, std::string key);
// The credential with the account's name and premium state filled in from the service.
awaitable<SignInResult<Credential>> check_account(Service service, Provider provider,
                                                  Credential credential);

// Why there is no token to use: the service has no account, or its token has expired and the
// renewal was refused, or got no answer (or rests after one that got none).
enum class NoToken { signed_out, refused, not_answering };
using TokenResult = tl::expected<std::string, NoToken>;
// "Sign in to <service> again in Settings › Debrid." or "<service> isn't answering right now".
std::string no_token_text(Provider provider, NoToken why);

// The token to use for the service, renewed first when it has a refresh token and expires
// within a minute, by the shared renewal rule (http/renewal.h): one renewal a burst, and one
// that got no token rests, so the callers queued behind it and those that come while it rests
// answer at once. A renewal that got no token answers the stored token while it still works.
// A cancelled token ends the wait for the refresh lock or the renewal's reply.
awaitable<TokenResult> fresh_token(Service service, Provider provider,
                                   async::CancelToken cancel = {});

} // namespace vt::debrid
