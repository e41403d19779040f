// The core's one HTTP client and the routines every web request goes through.
//
// Requests run on libcurl's multi interface on one dedicated thread with one connection cache
// shared by every client of the process; completions resume the awaiting task on the runtime.
// A request whose CancelToken is cancelled has its transfer removed at once.
#pragma once

#include "runtime/async.h"
#include "runtime/headers.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::http {

using namespace std::chrono_literals;

using vt::Header;
using vt::Headers;

inline constexpr std::string_view user_agent = "VantrelDesktop/0.2.6";
// Answers read into memory are capped; downloads to disk stream through a Sink instead.
inline constexpr std::size_t max_answer_bytes = 64u << 20;

// The settings of one client configuration. A total of nothing means no total time-out.
struct Settings {
    async::Duration connect = 15s;
    async::Duration read = 30s; // each wait for more data of an answer
    std::optional<async::Duration> total = 45s;
    std::size_t max_answer = max_answer_bytes;
    std::string extra_ca_file;      // a CA bundle trusted besides the system's store; empty: none
    std::size_t receive_buffer = 0; // bytes curl reads at once (at most 512 KiB); 0: its own
    // A transfer slower than low_speed_bytes a second for low_speed_time fails; 0: no floor.
    std::size_t low_speed_bytes = 0;
    std::chrono::seconds low_speed_time{0};
};

// The two configurations with the extra CA bundle of VANTREL_CA_FILE.
Settings client_settings();
Settings transfer_settings();

struct Request;

// A client: a configuration on the process's shared transfer thread. Copies are clones.
class Client {
  public:
    // The first configuration, read when a request is made (cheap, so records can hold one).
    Client() = default;
    explicit Client(Settings settings);
    Request request(std::string method, std::string url) const;
    Request get(std::string url) const;
    Request post(std::string url) const;
    Settings settings() const;

  private:
    std::shared_ptr<const Settings> settings_;
};

Client build_client();
Client build_transfer_client();

// A prepared request. Build it on a client, then hand it to send, send_json or stream.
struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::optional<std::string> body;
    Settings settings;
    async::CancelToken cancel;

    Request& header(std::string name, std::string value);
    // Appends name=value (both form-encoded) to the URL's query.
    Request& query(std::string_view name, std::string_view value);
    Request& with_body(std::string content_type, std::string data);
    Request& with_json(const Json& value);
    Request& total_timeout(async::Duration d);
    Request& cancel_with(async::CancelToken token);
};

struct HttpReply {
    std::uint16_t status = 0;
    std::string text;
    std::optional<Json> json;
};

struct HttpError {
    enum class Kind { Network, Message, Status };
    Kind kind = Kind::Network;
    std::uint16_t status = 0; // Status only
    std::string text;
    bool timed_out = false; // Network only: the total time or a read's wait ran out

    static HttpError network(std::string text) { return {Kind::Network, 0, std::move(text)}; }
    static HttpError time_out(std::string text) {
        return {Kind::Network, 0, std::move(text), true};
    }
    static HttpError message(std::string text) { return {Kind::Message, 0, std::move(text)}; }
    static HttpError status_error(std::uint16_t status, std::string text) {
        return {Kind::Status, status, std::move(text)};
    }
    // What a failing command shows: the text alone, in every kind.
    const std::string& what() const { return text; }
};

template <class T> using HttpResult = tl::expected<T, HttpError>;

awaitable<HttpResult<HttpReply>> send(Request request);
awaitable<HttpResult<Json>> send_json(Request request);
// send_json with the body parsed through callback (nlohmann's parser callback) on the blocking
// pool: for large answers that the caller sifts element by element as they are read.
awaitable<HttpResult<Json>> send_json(Request request, Json::parser_callback_t callback);
awaitable<HttpResult<Json>> get_json(Client client, std::string url, Headers headers);
awaitable<HttpResult<Json>> post_json(Client client, std::string url, Json body, Headers headers);
Request form_post(const Client& client, std::string url, const Headers& fields,
                  std::optional<std::string> bearer);

// Streams an answer's body to a sink: head(status, declared length or -1) once the final
// answer's head is in, then chunk(bytes) as data arrives. All run on the HTTP thread and must
// be short; returning false from head or chunk stops the transfer, which then fails.
struct Sink {
    std::function<bool(std::uint16_t status, std::int64_t length)> head{};
    std::function<bool(std::string_view chunk)> chunk{};
    // When set: the final answer's header lines (value trimmed), just before head.
    std::function<void(const Headers& lines)> headers{};
    // When set: while it answers false the transfer is paused before its next chunk; whoever
    // makes it true again calls resume_streams(). A paused transfer never times out.
    std::function<bool()> ready{};
};
// The final status once the whole body went to the sink.
awaitable<HttpResult<std::uint16_t>> stream(Request request, Sink sink);
// Wakes the HTTP thread so that paused streams whose sink is ready again carry on.
void resume_streams();

std::vector<std::string> encode_form_pairs(const Headers& fields);
std::string form_encode(std::string_view text);
std::string encode_path(std::string_view text);

// A URL or text with the values of key, api_key, apikey and token query parameters and bearer
// tokens replaced by "***", for logs and failure texts.
std::string redact(std::string_view text);

// The reply rules of send_json over a status and a body, a successful body parsed through
// callback when one is given; exposed for the routines' tests.
HttpResult<Json> judge_reply(std::uint16_t status, const std::string& text,
                             const Json::parser_callback_t& callback = nullptr);
// A JSON parse capped at 128 levels of nesting: the value, or the reader's description.
tl::expected<Json, std::string> parse_json(std::string_view text,
                                           const Json::parser_callback_t& callback = nullptr);

} // namespace vt::http
