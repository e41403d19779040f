// Clients, requests and the reply rules every caller of get_json and post_json relies on.
#include "http/client.h"

#include "http/endpoints.h"
#include "http/engine.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <fmt/format.h>

namespace vt::http {

Settings client_settings() {
    Settings s;
    s.extra_ca_file = endpoints::ca_file();
    return s;
}

Settings transfer_settings() {
    Settings s = client_settings();
    s.read = 60s;
    // With no total limit a long transfer may run on while data keeps coming; each wait for more
    // is still held to 60 seconds.
    s.total.reset();
    return s;
}

Client::Client(Settings settings)
    : settings_(std::make_shared<const Settings>(std::move(settings))) {}

Settings Client::settings() const {
    return settings_ ? *settings_ : client_settings();
}

Request Client::request(std::string method, std::string url) const {
    Request r;
    r.method = std::move(method);
    r.url = std::move(url);
    // The request gets its own copy of the settings, so total_timeout changes this request and
    // leaves the client's other requests alone.
    r.settings = settings();
    return r;
}

Request Client::get(std::string url) const {
    return request("GET", std::move(url));
}
Request Client::post(std::string url) const {
    return request("POST", std::move(url));
}

Client build_client() {
    engine::prepare();
    return Client(client_settings());
}
Client build_transfer_client() {
    return Client(transfer_settings());
}

Request& Request::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

Request& Request::query(std::string_view name, std::string_view value) {
    const auto fragment = url.find('#');
    const auto end = fragment == std::string::npos ? url.size() : fragment;
    // A "?" counts only before the fragment, and npos is never below end. Adding y=2 turns
    // "/list?x=1#top" into "/list?x=1&y=2#top", and "/list#a?b" into "/list?y=2#a?b".
    const char joint = url.find('?') < end ? '&' : '?';
    url.insert(end, joint + form_encode(name) + "=" + form_encode(value));
    return *this;
}

Request& Request::with_body(std::string content_type, std::string data) {
    // Appends without looking for an earlier Content-Type, so a second call on the same request
    // leaves two such lines.
    headers.emplace_back("Content-Type", std::move(content_type));
    body = std::move(data);
    return *this;
}

// Invalid UTF-8 in a string is written as U+FFFD; under nlohmann's default handler dump would
// throw instead.
Request& Request::with_json(const Json& value) {
    return with_body("application/json",
                     value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Request& Request::total_timeout(async::Duration d) {
    settings.total = d;
    return *this;
}

Request& Request::cancel_with(async::CancelToken token) {
    cancel = std::move(token);
    return *this;
}

namespace {

// One transfer on the HTTP thread; resumes on the runtime with its outcome. Cancelling the
// request's token removes the transfer at once.
awaitable<engine::Outcome> run_transfer(Request request, std::optional<Sink> sink) {
    // Handed over by pointer: the wait gives a copy of what was set, and the body is large.
    async::Oneshot<std::shared_ptr<engine::Outcome>> result;
    // Copied out first, because the request that holds the token is moved into the engine on the
    // next statement.
    const async::CancelToken token = request.cancel;
    const auto id =
        engine::start(std::move(request), std::move(sink), [result](engine::Outcome out) {
            result.set(std::make_shared<engine::Outcome>(std::move(out)));
        });
    // Can only be registered after start, which gives the id to cancel. The wait below still ends
    // through the engine's callback, so a cancelled transfer also comes back as an Outcome.
    const auto hook = token.on_cancel([id] { engine::cancel(id); });
    auto out = co_await result.wait();
    // The transfer is over, so its hook is taken off a token that may live on and serve other
    // requests.
    token.forget(hook);
    co_return std::move(**out);
}

// A transfer that didn't end well; one ended by a limit says so, since callers that keep a limit
// of their own count it as unanswered whichever limit ran out first.
HttpError transfer_error(engine::Outcome out) {
    return out.timed_out ? HttpError::time_out(std::move(out.error))
                         : HttpError::network(std::move(out.error));
}

std::string status_message(std::uint16_t status, const std::string& text) {
    // Looks for a text in "error", then in "error"."message", then in "message", and the first one
    // found wins. A 503 whose body is an HTML page doesn't parse and gives "Request failed (503)".
    if (auto value = parse_json(text)) {
        if (auto m = lenient::value_text(*value, "error")) return *m;
        if (value->is_object() && value->contains("error"))
            if (auto m = lenient::value_text((*value)["error"], "message")) return *m;
        if (auto m = lenient::value_text(*value, "message")) return *m;
    }
    return fmt::format("Request failed ({})", status);
}

} // namespace

// The status is judged before the body: an empty 500 is a Status error, while an empty 204
// succeeds with JSON null, which callers must be ready for. The callback sees successful bodies
// only; an error body is parsed without it.
HttpResult<Json> judge_reply(std::uint16_t status, const std::string& text,
                             const Json::parser_callback_t& callback) {
    if (status < 200 || status > 299)
        return tl::unexpected(HttpError::status_error(status, status_message(status, text)));
    if (text::is_blank(text)) return Json(nullptr);
    auto value = parse_json(text, callback);
    if (!value) return tl::unexpected(HttpError::message("Unexpected reply: " + value.error()));
    return std::move(*value);
}

// Unlike send_json, this hands back whatever status came, a 404 included, and leaves the judging
// to the caller. A body that isn't JSON is no error either: json stays unset and text keeps the
// body.
awaitable<HttpResult<HttpReply>> send(Request request) {
    engine::Outcome out = co_await run_transfer(std::move(request), std::nullopt);
    if (!out.ok) {
        // Once the head is in, a body cut short leaves the status standing; one that stalled
        // until a time-out is no answer at all.
        if (!out.head_done || out.too_large || out.cancelled || out.timed_out)
            co_return tl::unexpected(transfer_error(std::move(out)));
        // Half a body could be taken for the whole answer, so the reply carries the status with an
        // empty text and no json.
        out.body.clear();
    }
    HttpReply reply{out.status, std::move(out.body), std::nullopt};
    if (!text::is_blank(reply.text))
        if (auto value = parse_json(reply.text)) reply.json = std::move(*value);
    co_return reply;
}

awaitable<HttpResult<Json>> send_json(Request request) {
    engine::Outcome out = co_await run_transfer(std::move(request), std::nullopt);
    if (!out.ok) co_return tl::unexpected(transfer_error(std::move(out)));
    co_return judge_reply(out.status, out.body);
}

awaitable<HttpResult<Json>> send_json(Request request, Json::parser_callback_t callback) {
    engine::Outcome out = co_await run_transfer(std::move(request), std::nullopt);
    if (!out.ok) co_return tl::unexpected(transfer_error(std::move(out)));
    // out and callback live in this coroutine's frame, which stays suspended until the blocking
    // work is done, so the references hold. The callback runs on a pool thread, and whatever it
    // touches must allow for that.
    co_return co_await async::run_blocking(
        [&out, &callback] { return judge_reply(out.status, out.body, callback); });
}

awaitable<HttpResult<Json>> get_json(Client client, std::string url, Headers headers) {
    Request r = client.get(std::move(url));
    for (auto& h : headers)
        r.headers.push_back(std::move(h));
    co_return co_await send_json(std::move(r));
}

awaitable<HttpResult<Json>> post_json(Client client, std::string url, Json body, Headers headers) {
    Request r = client.post(std::move(url));
    // Puts Content-Type ahead of the caller's headers, which are appended after it and don't
    // replace it.
    r.with_json(body);
    for (auto& h : headers)
        r.headers.push_back(std::move(h));
    co_return co_await send_json(std::move(r));
}

Request form_post(const Client& client, std::string url, const Headers& fields,
                  std::optional<std::string> bearer) {
    std::string body;
    // Each pair contains at least "=", so an empty body can only mean the first pair, which takes
    // no "&". The fields a: "1" and b: "x y" give "a=1&b=x+y".
    for (const auto& pair : encode_form_pairs(fields))
        body += (body.empty() ? "" : "&") + pair;
    Request r = client.post(std::move(url));
    r.with_body("application/x-www-form-urlencoded", std::move(body));
    if (bearer) r.header("Authorization", "Bearer " + *bearer);
    return r;
}

void resume_streams() {
    engine::wake();
}

// Succeeds for any status once the body is through, a 404 included, so the caller or the sink's
// head must check it. A sink that returns false ends up in the error branch.
awaitable<HttpResult<std::uint16_t>> stream(Request request, Sink sink) {
    engine::Outcome out = co_await run_transfer(std::move(request), std::move(sink));
    if (!out.ok) co_return tl::unexpected(transfer_error(std::move(out)));
    co_return out.status;
}

} // namespace vt::http
