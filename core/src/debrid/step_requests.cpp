/*
 * Builds the requests of the link steps, sends them and reads their replies. get, del and form all
 * take their address from url, and send attaches the caller's cancel token just before the request
 * goes out. clean_up takes no such token, so cancelling the caller's doesn't reach it.
 */
#include "debrid/step_requests.h"

#include "runtime/lenient.h"

namespace vt::debrid::link_steps {

std::string url(Provider provider, std::string_view path) {
    // The two parts are joined as they are, so path must bring any slash it needs.
    return api_address(provider) + std::string(path);
}

http::Request get(const DebridResolver& c, Provider provider, std::string_view path,
                  const std::string& token) {
    auto r = c.client().get(url(provider, path));
    r.header("Authorization", "Bearer " + token);
    return r;
}

http::Request del(const DebridResolver& c, Provider provider, std::string_view path,
                  const std::string& token) {
    auto r = c.client().request("DELETE", url(provider, path));
    r.header("Authorization", "Bearer " + token);
    return r;
}

http::Request form(const DebridResolver& c, Provider provider, std::string_view path,
                   const Headers& fields, const std::optional<std::string>& token) {
    // The token is optional here and is handed on as given, whereas get and del always write an
    // Authorization header.
    return http::form_post(c.client(), url(provider, path), fields, token);
}

awaitable<std::optional<http::HttpReply>> send(http::Request request, async::CancelToken cancel) {
    request.cancel_with(std::move(cancel));
    auto reply = co_await http::send(std::move(request));
    // The error is dropped, so a caller learns only that no reply came, not why.
    if (!reply) co_return std::nullopt;
    co_return std::move(*reply);
}

awaitable<void> clean_up(http::Request request) {
    request.total_timeout(std::chrono::seconds(10));
    co_await http::send(std::move(request));
}

const Json& body(const http::HttpReply& reply) {
    // Static because the function returns a reference, which must stay valid after the call.
    static const Json null;
    return reply.json ? *reply.json : null;
}

const Json& object_at(const Json& value, std::string_view key) {
    static const Json null;
    const Json* m = lenient::member(value, key);
    return m && m->is_object() ? *m : null;
}

std::optional<std::string> text(const Json& value, std::string_view key) {
    return lenient::value_text(value, key);
}

ResolvedLink link_for(Provider provider, std::string url, const DebridFile& file,
                      std::optional<std::string> name, std::optional<std::int64_t> size) {
    // Only an absent size falls back to the file's: a reported 0 stays 0. In the same way an empty
    // but present name is kept.
    return {std::move(url), name ? std::move(*name) : file_name_of(file), size.value_or(file.size),
            provider};
}

} // namespace vt::debrid::link_steps
