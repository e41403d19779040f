// TorBox, Premiumize and Debrid-Link: each adds the magnet and, when the service already holds
// the torrent, answers the chosen file's link; only Debrid-Link removes what it added.
#include "debrid/resolve_steps.h"
#include "debrid/step_requests.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::debrid {
namespace {

using link_steps::body;
using link_steps::object_at;
using link_steps::text;

constexpr Provider tb = Provider::TorBox;
constexpr Provider pm = Provider::Premiumize;
constexpr Provider dl = Provider::DebridLink;

// A multipart form of text fields.
http::Request multipart(const DebridResolver& c, std::string url, const Headers& fields,
                        const std::string& token) {
    // Separates the parts and must match the one in the content type header. Field values are
    // written unchanged, so none may contain it. Each part opens with "--" and the boundary; the
    // last line adds a closing "--".
    static constexpr std::string_view boundary = "vantrel-form-7MA4YWxkTrZu0gW";
    std::string data;
    for (const auto& [name, value] : fields)
        data += "--" + std::string(boundary) + "\r\nContent-Disposition: form-data; name=\"" +
                name + "\"\r\n\r\n" + value + "\r\n";
    data += "--" + std::string(boundary) + "--\r\n";
    auto r = c.client().post(std::move(url));
    r.with_body("multipart/form-data; boundary=" + std::string(boundary), std::move(data));
    r.header("Authorization", "Bearer " + token);
    return r;
}

// Sorts a refused add into "not cached", which lets the final message name TorBox among such
// services, or a failure with its own sentence.
ServiceOutcome torbox_not_added(const http::HttpReply& reply) {
    if (reply.status == 409) return NotCached{};
    const auto detail = text(body(reply), "detail");
    const auto error = text(body(reply), "error");
    // Both texts are joined only for the search, so "cache" in either one is enough: no detail and
    // an error of "NOT_CACHED" gives NotCached. The failure below shows the detail alone, never
    // the error.
    std::string said = detail.value_or("");
    if (error) said += (said.empty() ? "" : " ") + *error;
    if (vt::text::ascii_lower(said).find("cache") != std::string::npos) return NotCached{};
    return StepFailed{detail.value_or("TorBox couldn't add this torrent.")};
}

// Second half of the TorBox step, run once the torrent has an id: reads its files, chooses one,
// and asks for the link by torrent id and file id.
awaitable<ServiceOutcome> torbox_link(std::shared_ptr<DebridResolver> c, std::string token,
                                      std::string id, FileHint hint, async::CancelToken cancel) {
    auto listing = link_steps::get(*c, tb, "/v1/api/torrents/mylist", token);
    listing.query("id", id).query("bypass_cache", "true");
    auto reply = co_await link_steps::send(std::move(listing), cancel);
    if (!reply) co_return NoAnswer{};
    const Json* files = lenient::member(object_at(body(*reply), "data"), "files");
    auto chosen = choose_file(torbox_files(files ? *files : Json()), hint.file);
    if (!chosen) co_return StepFailed{link_steps::no_video};

    auto request = link_steps::get(*c, tb, "/v1/api/torrents/requestdl", token);
    // This request carries the token in its query as well as through link_steps::get.
    request.query("token", token)
        .query("torrent_id", id)
        .query("file_id", chosen->key)
        .query("zip_link", "false")
        .query("redirect", "false");
    auto link = co_await link_steps::send(std::move(request), cancel);
    if (!link) co_return NoAnswer{};
    // Here data is the link itself, not an object. The type is tested before the text is read, and
    // a string that doesn't start with "http" is treated as no link.
    const Json* data = lenient::member(body(*link), "data");
    if (!link_steps::is_2xx(*link) || !data || !data->is_string() ||
        !data->get<std::string>().starts_with("http"))
        co_return StepFailed{"TorBox didn't give a link."};
    co_return link_steps::link_for(tb, data->get<std::string>(), *chosen, std::nullopt,
                                   std::nullopt);
}

// Makes an error code readable as a sentence: "not_found" becomes "not found".
std::string spaced(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

} // namespace

awaitable<ServiceOutcome> resolve_torbox(std::shared_ptr<DebridResolver> context, std::string token,
                                         FileHint hint, async::CancelToken cancel) {
    // Asks TorBox to add the torrent only if it is cached, so there is no removal afterwards in
    // this step.
    const Headers fields{
        {"magnet", hint.magnet}, {"add_only_if_cached", "true"}, {"allow_zip", "false"}};
    auto add =
        multipart(*context, link_steps::url(tb, "/v1/api/torrents/createtorrent"), fields, token);
    auto reply = co_await link_steps::send(std::move(add), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto refused = status_message(*reply, tb)) co_return StepFailed{std::move(*refused)};
    const Json& data = object_at(body(*reply), "data");
    // The id is taken from "torrent_id", or from "id" when that gives none.
    auto id = lenient::arg_i64(data, "torrent_id");
    if (!id) id = lenient::arg_i64(data, "id");
    // A missing "success" doesn't count against the add; only a clear false does. The id must be
    // there too, because it is dereferenced below.
    const bool added =
        id && link_steps::is_2xx(*reply) && lenient::value_bool(body(*reply), "success") != false;
    if (!added) co_return torbox_not_added(*reply);
    co_return co_await torbox_link(context, token, std::to_string(*id), std::move(hint), cancel);
}

// One request does the whole step: the reply lists the files with their links, so the chosen
// file's key is already the direct link and nothing is added that would need removing.
awaitable<ServiceOutcome> resolve_premiumize(std::shared_ptr<DebridResolver> context,
                                             std::string token, FileHint hint,
                                             async::CancelToken cancel) {
    // The token travels form-encoded in the address, so the form call gets no token of its own.
    auto request =
        link_steps::form(*context, pm, "/api/transfer/directdl?apikey=" + http::form_encode(token),
                         {{"src", hint.magnet}}, std::nullopt);
    auto reply = co_await link_steps::send(std::move(request), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto refused = status_message(*reply, pm)) co_return StepFailed{std::move(*refused)};
    const Json& answer = body(*reply);
    if (text(answer, "status") == "success") {
        const Json* content = lenient::member(answer, "content");
        auto files = premiumize_files(content ? *content : Json());
        // An empty list means the service doesn't hold the torrent. This must come before the
        // choice, which would otherwise report the same case as having no video.
        if (files.empty()) co_return NotCached{};
        auto chosen = choose_file(files, hint.file);
        if (!chosen) co_return StepFailed{link_steps::no_video};
        co_return link_steps::link_for(pm, chosen->key, *chosen, std::nullopt, std::nullopt);
    }
    const auto message = text(answer, "message");
    const std::string said = vt::text::ascii_lower(message.value_or(""));
    // The message is searched in lower case, so "Not Found" matches as well. The distinction
    // matters to resolve_torrent, where a StepFailed message outranks the list of services without
    // the torrent.
    if (said.find("cache") != std::string::npos || said.find("not found") != std::string::npos)
        co_return NotCached{};
    co_return StepFailed{message.value_or("Premiumize couldn't get this torrent.")};
}

// Adds the magnet and looks for a usable file in that same reply, without polling. On success the
// torrent stays in the seedbox, because the return comes before the removal.
awaitable<ServiceOutcome> resolve_debrid_link(std::shared_ptr<DebridResolver> context,
                                              std::string token, FileHint hint,
                                              async::CancelToken cancel) {
    auto add = link_steps::form(*context, dl, "/api/v2/seedbox/add",
                                {{"url", hint.magnet}, {"async", "true"}}, token);
    auto reply = co_await link_steps::send(std::move(add), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto refused = status_message(*reply, dl)) co_return StepFailed{std::move(*refused)};
    const Json& answer = body(*reply);
    const Json& value = object_at(answer, "value");
    if (!value.is_object() || lenient::value_bool(answer, "success") == false)
        co_return StepFailed{
            spaced(text(answer, "error").value_or("Debrid-Link couldn't add this torrent."))};

    // Entries that aren't objects are left out before the list reaches debridlink_files; a missing
    // or odd list leaves an empty array.
    const Json* listed = lenient::member(value, "files");
    Json objects = Json::array();
    if (listed && listed->is_array())
        for (const auto& f : *listed)
            if (f.is_object()) objects.push_back(f);
    // usable is kept apart from the choice, since the last lines need to know whether there were
    // no usable files or just none that fitted.
    const auto usable = debridlink_files(objects);
    if (auto chosen = choose_file(usable, hint.file))
        co_return link_steps::link_for(dl, chosen->key, *chosen, std::nullopt, std::nullopt);

    // Reached only without a chosen file, so what was added is taken out again before either
    // outcome is returned. The removal's reply isn't looked at.
    if (auto id = text(value, "id")) {
        auto removal = link_steps::del(
            *context, dl, "/api/v2/seedbox/" + http::encode_path(*id) + "/remove", token);
        co_await link_steps::send(std::move(removal), cancel);
    }
    // With no usable file the torrent counts as not cached. If three files were usable but none
    // was chosen, the answer is the no-video sentence instead.
    if (objects.empty() || usable.empty()) co_return NotCached{};
    co_return StepFailed{link_steps::no_video};
}

// Hands the turn to the provider's own step. DebridLink leaves the switch and is handled by the
// last line, so every path returns an outcome; a new provider without a case would end up there
// too.
awaitable<ServiceOutcome> resolve_on(Provider provider, std::shared_ptr<DebridResolver> context,
                                     std::string token, FileHint hint, async::CancelToken cancel) {
    switch (provider) {
    case Provider::RealDebrid:
        co_return co_await resolve_real_debrid(context, token, std::move(hint), cancel);
    case Provider::AllDebrid:
        co_return co_await resolve_alldebrid(context, token, std::move(hint), cancel);
    case Provider::TorBox:
        co_return co_await resolve_torbox(context, token, std::move(hint), cancel);
    case Provider::Premiumize:
        co_return co_await resolve_premiumize(context, token, std::move(hint), cancel);
    case Provider::DebridLink:
        break;
    }
    co_return co_await resolve_debrid_link(context, token, std::move(hint), cancel);
}

} // namespace vt::debrid
