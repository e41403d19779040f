// The three cloud listings, each one request with the account's token, and "cloud.list", which
// runs them side by side.
#include "debrid/cloud.h"

#include "debrid/sign_in.h"
#include "debrid/time.h"
#include "http/without_address.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vt::debrid::cloud {
namespace {

using Listing = tl::expected<std::vector<CloudItem>, std::string>;

// The services list_files asks about. read_listing sends whatever isn't TorBox or Premiumize to
// the Real-Debrid reader, so a service added here needs its own case there and its own branch in
// listing_request.
constexpr std::array<Provider, 3> cloud_services = {Provider::RealDebrid, Provider::TorBox,
                                                    Provider::Premiumize};

bool is_2xx(const http::HttpReply& r) {
    return r.status >= 200 && r.status <= 299;
}

// Strict on purpose of the type: a missing key, a number or the text "true" all count as false.
bool json_true(const Json& obj, std::string_view key) {
    const Json* m = lenient::member(obj, key);
    return m && m->is_boolean() && m->get<bool>();
}

// The part after the last "/" or "\".
std::string base_name(const std::string& path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The local text keeps the string alive while parse_time_ms reads the view made from it.
std::int64_t time_of(const Json& obj, std::string_view key) {
    auto text = lenient::value_text(obj, key);
    return parse_time_ms(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

// Appends one item per video file, so a season pack gives many items with the same added time.
// Either flag is enough to count the torrent as ready; without an id or a file array it adds
// nothing.
void torbox_torrent(const Json& t, std::vector<CloudItem>& out) {
    if (!json_true(t, "download_finished") && !json_true(t, "download_present")) return;
    const auto id = lenient::arg_i64(t, "id");
    if (!id) return;
    const std::int64_t added = time_of(t, "created_at");
    const Json* files = lenient::member(t, "files");
    if (!files || !files->is_array()) return;
    for (const auto& f : *files) {
        auto name = lenient::value_text(f, "name");
        if (!name) name = lenient::value_text(f, "short_name");
        const std::string cut = base_name(name.value_or(""));
        const auto file_id = lenient::arg_i64(f, "id");
        // The file id is half of the play key, so a file without one is dropped. A file with no
        // name reaches this as empty text, which has no dot and so isn't a video.
        if (!file_id || !is_video_name(cut)) continue;
        // Torrent 12 with file 3 named "Show/e01.mkv" becomes key "torbox:12:3" and name
        // "e01.mkv"; play_file takes the same key apart again.
        out.push_back({fmt::format("torbox:{}:{}", *id, *file_id), cut, lenient::arg_i64(f, "size"),
                       "TorBox", added});
    }
}

// An answer without a "data" array gives an empty list, not a failure; read_listing has already
// turned away bad statuses and non-objects.
std::vector<CloudItem> torbox_items(const Json& answer) {
    std::vector<CloudItem> out;
    const Json* data = lenient::member(answer, "data");
    if (data && data->is_array())
        for (const auto& t : *data)
            torbox_torrent(t, out);
    return out;
}

std::vector<CloudItem> premiumize_items(const Json& answer) {
    std::vector<CloudItem> out;
    const Json* files = lenient::member(answer, "files");
    if (!files || !files->is_array()) return out;
    for (const auto& f : *files) {
        auto text = lenient::value_text(f, "name");
        // The path stands in when there is no name; base_name then cuts it to its last part, so
        // both give the same kind of title.
        if (!text) text = lenient::value_text(f, "path");
        if (!text) continue;
        const std::string cut = base_name(*text);
        auto id = lenient::value_text(f, "id");
        if (!is_video_name(cut) || !id) continue;
        const auto created = lenient::arg_i64(f, "created_at");
        // created_at is a number of seconds here, unlike the time texts time_of reads. Without one
        // the item gets 0 and sorts after every item with a positive time.
        out.push_back({"premiumize:" + *id, cut, lenient::arg_i64(f, "size"), "Premiumize",
                       created ? seconds_ms(*created) : 0});
    }
    return out;
}

// One item per finished torrent, whatever its files are: the name isn't checked for a video
// ending, and the file to play is chosen later, in realdebrid_pick.
std::vector<CloudItem> realdebrid_items(const Json& answer) {
    std::vector<CloudItem> out;
    if (!answer.is_array()) return out;
    for (const auto& t : answer) {
        auto id = lenient::value_text(t, "id");
        // A missing status is an empty optional, which differs from "downloaded", so that torrent
        // is skipped as well.
        if (lenient::value_text(t, "status") != "downloaded" || !id) continue;
        out.push_back({"realdebrid:" + *id, lenient::value_text(t, "filename").value_or(""),
                       lenient::arg_i64(t, "bytes"), "Real-Debrid", time_of(t, "added")});
    }
    return out;
}

// Premiumize takes the token in the address, form-encoded so that its characters can't break the
// query; the other two take it as a bearer header. Because the address can hold the token,
// list_service passes a transport error through http::without_address before returning its text.
http::Request listing_request(const DebridResolver& c, Provider provider,
                              const std::string& token) {
    const std::string base = api_address(provider);
    if (provider == Provider::Premiumize)
        return c.client().get(base + "/api/item/listall?apikey=" + http::form_encode(token));
    auto r = c.client().get(provider == Provider::TorBox
                                ? base + "/v1/api/torrents/mylist?bypass_cache=true"
                                : base + "/rest/1.0/torrents?limit=200");
    r.header("Authorization", "Bearer " + token);
    return r;
}

// Takes its arguments by value so the coroutine's own frame holds them: the lambda in list_files
// that starts it may be gone while the request is still running.
awaitable<Listing> list_one(std::shared_ptr<DebridResolver> context, Provider provider) {
    co_return co_await list_service(std::move(context), provider, async::CancelToken());
}

} // namespace

tl::expected<std::vector<CloudItem>, std::string> read_listing(Provider provider,
                                                               const http::HttpReply& reply) {
    const auto silent = fmt::format("{} didn't answer", info(provider).display_name);
    // TorBox and Premiumize wrap their lists in an object, so anything else counts as no answer.
    // Real-Debrid's list is a bare array, so its case asks only for some JSON, and JSON that isn't
    // an array reads as no items.
    const bool object = reply.json && reply.json->is_object();
    switch (provider) {
    case Provider::TorBox:
        if (!is_2xx(reply) || !object) return tl::unexpected(silent);
        return torbox_items(*reply.json);
    case Provider::Premiumize:
        if (!is_2xx(reply) || !object) return tl::unexpected(silent);
        return premiumize_items(*reply.json);
    default:
        if (!is_2xx(reply) || !reply.json) return tl::unexpected(silent);
        return realdebrid_items(*reply.json);
    }
}

Json write_item(const CloudItem& item) {
    Json o = Json::object();
    o["key"] = item.key;
    o["name"] = item.name;
    o["size"] = json::or_null(item.size);
    o["provider"] = item.provider;
    o["added"] = item.added;
    return o;
}

bool is_video_name(std::string_view name) {
    // The size must match the number of endings: a larger one would leave an empty entry at the
    // end, and a name ending in "." would then count as a video.
    static constexpr std::array<std::string_view, 9> extensions = {
        "mkv", "mp4", "avi", "mov", "m4v", "wmv", "webm", "m2ts", "ts"};
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    // "Film.MKV" gives "mkv" and passes; "film.mkv.part" gives "part" and doesn't.
    const std::string ext = text::ascii_lower(name.substr(dot + 1));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

awaitable<tl::expected<std::vector<CloudItem>, std::string>>
list_service(std::shared_ptr<DebridResolver> context, Provider provider,
             async::CancelToken cancel) {
    // The token comes first because the request is built around it; the same cancel token covers
    // both waits.
    auto token = co_await fresh_token(context->service(), provider, cancel);
    // Being signed out gets its own sentence, which tells the user where to go; the other reasons
    // share no_token_text with play_file.
    if (!token && token.error() == NoToken::signed_out)
        co_return tl::unexpected(std::string("Sign in again in Settings › Debrid"));
    if (!token) co_return tl::unexpected(no_token_text(provider, token.error()));
    auto request = listing_request(*context, provider, *token);
    request.cancel_with(cancel);
    auto reply = co_await http::send(std::move(request));
    if (!reply) co_return tl::unexpected(http::without_address(reply.error().what()));
    co_return read_listing(provider, *reply);
}

// The position counts every entry, not just the videos, because realdebrid_pick uses it as an
// index into the torrent's links. For a.mkv of 700 bytes, b.txt of 900 and c.mp4 of 700 the answer
// is 2: the text file is passed over and the later equal size wins.
std::optional<std::size_t> largest_video(const std::vector<Json>& files) {
    std::optional<std::size_t> best;
    std::int64_t best_size = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!is_video_name(lenient::value_text(files[i], "path").value_or(""))) continue;
        const std::int64_t size = lenient::arg_i64(files[i], "bytes").value_or(0);
        // An entry without a size counts as 0. The test for no best yet lets the first video in
        // whatever its size.
        if (!best || size >= best_size) {
            best = i;
            best_size = size;
        }
    }
    return best;
}

awaitable<Json> list_files(std::shared_ptr<DebridResolver> context) {
    const auto listed = context->service()->connected_services(cloud_services);
    std::vector<async::TaskHandle<Listing>> tasks;
    // All the requests are started before the first one is awaited below; joining inside this loop
    // would run them one after another.
    for (Provider p : listed)
        tasks.push_back(
            async::spawn([context, p](async::CancelToken) { return list_one(context, p); }));

    Json providers = Json::array(), problems = Json::array();
    std::vector<CloudItem> items;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto name = info(listed[i]).display_name;
        providers.push_back(name);
        // Two layers can fail: the outer one when the task ended without a listing, the inner one
        // when list_service returned its failure text. Either costs only this service's items.
        // Joining in the order of listed keeps tasks[i] matched to its service and the problems in
        // a fixed order.
        auto result = co_await tasks[i].join();
        if (!result) {
            problems.push_back(fmt::format("{}: {}", name, "didn't answer"));
        } else if (!*result) {
            problems.push_back(fmt::format("{}: {}", name, result->error()));
        } else {
            items.insert(items.end(), (*result)->begin(), (*result)->end());
        }
    }
    // Stable, so items with equal times, such as the files of one torrent, keep their service's
    // order.
    std::stable_sort(items.begin(), items.end(),
                     [](const CloudItem& a, const CloudItem& b) { return a.added > b.added; });
    Json written = Json::array();
    for (const auto& item : items)
        written.push_back(write_item(item));
    Json answer = Json::object();
    answer["providers"] = std::move(providers);
    answer["items"] = std::move(written);
    answer["problems"] = std::move(problems);
    co_return answer;
}

} // namespace vt::debrid::cloud
