/*
 * Sends a sign-in request and reads its reply without failing on a missing body or member: readers
 * get a shared null value instead.
 */
#include "debrid/sign_in_steps.h"

#include "runtime/lenient.h"

namespace vt::debrid::steps {
namespace {

// Returned by reference from object_at and body_of, so it has to outlive every call.
const Json null_json;

} // namespace

awaitable<SignInResult<http::HttpReply>> ask(http::Request request) {
    auto reply = co_await http::send(std::move(request));
    // The status isn't examined here; callers tell a refusal from an acceptance with success.
    if (!reply)
        co_return tl::unexpected(
            SignInFailure{SignInFailure::Kind::unreachable, http::redact(reply.error().what())});
    co_return std::move(*reply);
}

bool success(const http::HttpReply& reply) {
    return reply.status >= 200 && reply.status <= 299;
}

const Json& object_at(const Json& body, std::string_view key) {
    const Json* m = lenient::member(body, key);
    return m && m->is_object() ? *m : null_json;
}

const Json& body_of(const http::HttpReply& reply) {
    return reply.json ? *reply.json : null_json;
}

bool not_false(const Json& obj, std::string_view key) {
    // An absent flag is an empty optional, which compares unequal to false and so counts as true.
    return lenient::value_bool(obj, key) != false;
}

} // namespace vt::debrid::steps
