#include "catalog/tmdb.h"

#include "dispatch/args.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/record_store.h"

namespace vt::tmdb {
namespace {

// Keys up to 40 bytes are API keys; longer ones are read access tokens.
constexpr std::size_t kBearerFrom = 41;

} // namespace

std::optional<std::string> api_key(store::RecordStore& records) {
    auto value = store::get(records, std::string(kKeyRecord));
    if (!value || !value->is_string()) return std::nullopt;
    auto key = std::string(text::trim(value->get<std::string>()));
    if (key.empty()) return std::nullopt;
    return key;
}

awaitable<TmdbResult<Json>> request(http::Client client, std::string key, std::string path,
                                    Headers pairs) {
    const bool bearer = key.size() >= kBearerFrom;
    std::string query;
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) query += '&';
        query += name + "=" + http::form_encode(value);
    }
    if (!bearer) {
        if (!query.empty()) query += '&';
        query += "api_key=" + http::form_encode(key);
    }
    auto req =
        client.get(endpoints::address(endpoints::Service::Tmdb) + path + "?" + std::move(query));
    if (bearer) req.header("Authorization", "Bearer " + key);
    auto reply = co_await http::send(std::move(req));
    if (!reply) co_return tl::unexpected(TmdbError{reply.error().text, std::nullopt});
    if (reply->status >= 200 && reply->status <= 299) {
        if (!reply->json) co_return tl::unexpected(TmdbError{"TMDB sent an empty answer", {}});
        co_return std::move(*reply->json);
    }
    std::string message;
    if (reply->json)
        if (auto text = lenient::value_text(*reply->json, "status_message")) message = *text;
    if (message.empty()) message = "TMDB answered " + std::to_string(reply->status);
    co_return tl::unexpected(TmdbError{std::move(message), reply->status});
}

std::optional<std::string> image_url(const std::optional<std::string>& path,
                                     std::string_view size) {
    if (!path || !path->starts_with('/')) return std::nullopt;
    return endpoints::address(endpoints::Service::TmdbImage) + "/" + std::string(size) + *path;
}

bool is_imdb_id(std::string_view id) {
    if (id.size() < 3 || !id.starts_with("tt")) return false;
    for (char c : id.substr(2))
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::string> imdb_part(std::string_view id) {
    auto head = id.substr(0, id.find(':'));
    if (!is_imdb_id(head)) return std::nullopt;
    return std::string(head);
}

} // namespace vt::tmdb
