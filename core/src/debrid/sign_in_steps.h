// What the sign-in files share: sending one request as a sign-in step, and reading a reply's
// fields as the services write them.
#pragma once

#include "debrid/sign_in.h"
#include "http/client.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt::debrid::steps {

// The reply, or the unreachable failure (its text redacted).
awaitable<SignInResult<http::HttpReply>> ask(http::Request request);

inline SignInFailure message(std::string text) {
    return {SignInFailure::Kind::message, std::move(text)};
}

bool success(const http::HttpReply& reply);
// The body's object member key, or null.
const Json& object_at(const Json& body, std::string_view key);
// The reply's JSON body, or null.
const Json& body_of(const http::HttpReply& reply);
// A flag that is not false: true or absent.
bool not_false(const Json& obj, std::string_view key);

} // namespace vt::debrid::steps
