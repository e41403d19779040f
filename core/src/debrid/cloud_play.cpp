// "cloud.play": the direct link of one cloud item, asked of the service its key names. Every
// outcome is a play start; only a missing key fails the call (in the command row).
#include "debrid/cloud.h"
#include "debrid/files.h"
#include "debrid/sign_in.h"
#include "runtime/lenient.h"

#include <fmt/format.h>

namespace vt::debrid::cloud {
namespace {

using Link = tl::expected<std::string, std::string>;

// The title is the service's display name, since the key carries no file name.
Json playing(const std::string& url, Provider provider) {
    Json o = Json::object();
    o["ok"] = true;
    o["url"] = url;
    o["title"] = info(provider).display_name;
    return o;
}

Json play_failed(std::string message) {
    Json o = Json::object();
    o["ok"] = false;
    o["message"] = std::move(message);
    return o;
}

// Empty parts are kept and there is at least one part, so the count tells the key's shape:
// "torbox:12:3" gives three parts, "premiumize:" two with the last empty, and an empty key one.
std::vector<std::string> split(const std::string& key) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const auto colon = key.find(':', at);
        parts.push_back(
            key.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
        if (colon == std::string::npos) return parts;
        at = colon + 1;
    }
}

// Ends in a full stop, unlike the listing's text, because it is the whole message of a failed
// play.
std::string silent(Provider p) {
    return fmt::format("{} didn't answer.", info(p).display_name);
}

// Returns a reference into the reply, so the reply must outlive it. The shared null stands in for
// a reply without JSON, which lets the link functions handle it together with JSON of the wrong
// kind.
const Json& body_of(const http::HttpReply& reply) {
    static const Json null;
    return reply.json ? *reply.json : null;
}

// Asks for one file's link, not a zip, and reads it from "data" in the JSON answer. The token goes
// in both the query and the header.
awaitable<Link> torbox_link(std::shared_ptr<DebridResolver> c, std::string token,
                            std::string torrent, std::string file) {
    auto r = c->client().get(api_address(Provider::TorBox) + "/v1/api/torrents/requestdl");
    r.query("token", token)
        .query("torrent_id", torrent)
        .query("file_id", file)
        .query("zip_link", "false")
        .query("redirect", "false");
    r.header("Authorization", "Bearer " + token);
    auto reply = co_await http::send(std::move(r));
    if (!reply) co_return tl::unexpected(silent(Provider::TorBox));
    auto data = lenient::value_text(body_of(*reply), "data");
    // "data" can hold text that isn't a link, so only text beginning with "http" is accepted. The
    // HTTP status isn't looked at: the shape of the body alone decides.
    if (!body_of(*reply).is_object() || !data || data->size() < 4 || !data->starts_with("http"))
        co_return tl::unexpected(std::string("TorBox didn't give a link for this file."));
    co_return std::move(*data);
}

awaitable<Link> premiumize_link(std::shared_ptr<DebridResolver> c, std::string token,
                                std::string id) {
    auto r = c->client().get(api_address(Provider::Premiumize) + "/api/item/details");
    r.query("id", id).query("apikey", token);
    auto reply = co_await http::send(std::move(r));
    if (!reply) co_return tl::unexpected(silent(Provider::Premiumize));
    const Json& body = body_of(*reply);
    auto link = body.is_object() ? lenient::value_text(body, "link") : std::nullopt;
    // "stream_link" is read only when "link" gave no text, so "link" wins when both are there.
    if (!link && body.is_object()) link = lenient::value_text(body, "stream_link");
    if (!link)
        co_return tl::unexpected(std::string("Premiumize didn't give a link for this file."));
    co_return std::move(*link);
}

// The link at the largest selected video's place among the torrent's links.
std::optional<std::string> realdebrid_pick(const Json& torrent) {
    const Json* files = lenient::member(torrent, "files");
    // The links are matched to the selected files by position, so the unselected ones must be
    // dropped before the largest is sought; their entries would shift the index.
    const auto selected = selected_entries(files ? *files : Json());
    // With no video among the selected files this falls back to place 0, the first link. Selected
    // files of 50 and 900 bytes, both videos, give place 1 and so the second link.
    const std::size_t at = largest_video(selected).value_or(0);
    const Json* links = lenient::member(torrent, "links");
    const auto texts = links ? lenient::string_values(*links) : std::vector<std::string>();
    // Covers a torrent without links as well as one with fewer links than selected files;
    // realdebrid_link then reports no playable file.
    if (at >= texts.size()) return std::nullopt;
    return texts[at];
}

// Takes two requests in order: the torrent's details give the link stored for the chosen file, and
// unrestricting that link gives the address to play. A failure at the first step ends it before
// the second is sent.
awaitable<Link> realdebrid_link(std::shared_ptr<DebridResolver> c, std::string token,
                                std::string id) {
    const std::string base = api_address(Provider::RealDebrid) + "/rest/1.0";
    // The id comes from the caller's key, so it is encoded to stay a single piece of the path.
    auto r = c->client().get(base + "/torrents/info/" + http::encode_path(id));
    r.header("Authorization", "Bearer " + token);
    auto reply = co_await http::send(std::move(r));
    if (!reply) co_return tl::unexpected(silent(Provider::RealDebrid));
    auto link = realdebrid_pick(body_of(*reply));
    if (!link)
        co_return tl::unexpected(std::string("Real-Debrid has no playable file in this torrent."));

    auto unrestrict =
        http::form_post(c->client(), base + "/unrestrict/link", {{"link", *link}}, token);
    auto answer = co_await http::send(std::move(unrestrict));
    if (!answer) co_return tl::unexpected(silent(Provider::RealDebrid));
    const Json& body = body_of(*answer);
    if (body.is_object()) {
        // A download address wins over an error text. The service's own error is passed on as it
        // stands, and the general sentence is used only when neither is there.
        if (auto download = lenient::value_text(body, "download")) co_return std::move(*download);
        if (auto error = lenient::value_text(body, "error"))
            co_return tl::unexpected(std::move(*error));
    }
    co_return tl::unexpected(std::string("Real-Debrid didn't give a link."));
}

} // namespace

// The key is checked before a token is fetched, so a malformed one costs no request. Each service
// needs its exact number of parts: "torbox:12" names no file and is refused like an unknown
// service.
awaitable<Json> play_file(std::shared_ptr<DebridResolver> context, std::string key) {
    const auto parts = split(key);
    std::optional<Provider> provider;
    if (parts.size() == 3 && parts[0] == "torbox") provider = Provider::TorBox;
    if (parts.size() == 2 && parts[0] == "premiumize") provider = Provider::Premiumize;
    if (parts.size() == 2 && parts[0] == "realdebrid") provider = Provider::RealDebrid;
    if (!provider) co_return play_failed("That item is no longer available.");

    auto token = co_await fresh_token(context->service(), *provider);
    if (!token) co_return play_failed(no_token_text(*provider, token.error()));
    // Starts as a failure only because a Link needs some value; each branch below overwrites it.
    // TorBox is chosen only for a key of three parts, so parts[2] exists there.
    Link link = tl::unexpected(std::string());
    if (*provider == Provider::TorBox)
        link = co_await torbox_link(context, *token, parts[1], parts[2]);
    else if (*provider == Provider::Premiumize)
        link = co_await premiumize_link(context, *token, parts[1]);
    else
        link = co_await realdebrid_link(context, *token, parts[1]);
    if (!link) co_return play_failed(std::move(link.error()));
    co_return playing(*link, *provider);
}

} // namespace vt::debrid::cloud
