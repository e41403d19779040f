// Real-Debrid: add the magnet, wait briefly for its file list, select the chosen file, and take
// the link at that file's place among the selected ones. A torrent that gave no link is deleted
// from the account again.
#include "debrid/resolve_steps.h"
#include "debrid/step_requests.h"
#include "runtime/lenient.h"

namespace vt::debrid {
namespace {

using namespace std::chrono_literals;
using link_steps::body;
using link_steps::text;

constexpr Provider rd = Provider::RealDebrid;

std::string torrent_path(std::string_view action, const std::string& id) {
    return "/rest/1.0/torrents/" + std::string(action) + "/" + http::encode_path(id);
}

bool status_in(const Json& info, std::initializer_list<std::string_view> statuses) {
    const auto status = text(info, "status");
    for (auto s : statuses)
        if (status == s) return true;
    return false;
}

// Asks for the torrent's information up to `times` times, pausing while its status is one of
// `waiting`; the last answer, or none when a request got no reply.
awaitable<std::optional<Json>> poll_info(std::shared_ptr<DebridResolver> c, std::string token,
                                         std::string id, int times, async::Duration pause,
                                         std::vector<std::string> waiting,
                                         async::CancelToken cancel) {
    Json info;
    for (int i = 0; i < times; ++i) {
        if (i > 0 && !co_await async::sleep_for(pause, cancel)) co_return std::nullopt;
        auto reply = co_await link_steps::send(
            link_steps::get(*c, rd, torrent_path("info", id), token), cancel);
        if (!reply) co_return std::nullopt;
        info = body(*reply);
        const auto status = text(info, "status");
        if (!status || std::find(waiting.begin(), waiting.end(), *status) == waiting.end()) break;
    }
    co_return info;
}

// The link of the chosen file: its place among the selected files picks it. A file that isn't
// among them, or whose place is past the end of the links, has no link of its own here (the
// first one would be another file's).
std::optional<std::string> link_of(const Json& info, const DebridFile& chosen) {
    std::vector<std::string> links;
    if (const Json* l = lenient::member(info, "links"); l && l->is_array())
        for (const auto& entry : *l)
            if (auto t = lenient::value_text(entry)) links.push_back(std::move(*t));
    if (links.empty()) return std::nullopt;
    const Json* files = lenient::member(info, "files");
    const auto selected = selected_entries(files ? *files : Json());
    for (std::size_t i = 0; i < selected.size(); ++i)
        if (lenient::value_text(selected[i], "id") == chosen.key)
            return i < links.size() ? std::optional(links[i]) : std::nullopt;
    return std::nullopt;
}

awaitable<ServiceOutcome> after_add(std::shared_ptr<DebridResolver> c, std::string token,
                                    std::string id, FileHint hint, async::CancelToken cancel) {
    std::vector<std::string> converting{"queued", "magnet_conversion"};
    auto info = co_await poll_info(c, token, id, 8, 600ms, std::move(converting), cancel);
    if (!info) co_return NoAnswer{};
    if (status_in(*info, {"dead", "error", "virus", "magnet_error"}))
        co_return StepFailed{"Real-Debrid can't fetch this torrent."};
    const Json* files = lenient::member(*info, "files");
    auto chosen = choose_file(realdebrid_files(files ? *files : Json()), hint.file);
    if (!chosen) co_return StepFailed{link_steps::no_video};

    if (!status_in(*info, {"downloaded"})) {
        auto select = link_steps::form(*c, rd, torrent_path("selectFiles", id),
                                       {{"files", chosen->key}}, token);
        if (!co_await link_steps::send(std::move(select), cancel)) co_return NoAnswer{};
    }
    std::vector<std::string> selecting{"magnet_conversion", "waiting_files_selection"};
    info = co_await poll_info(c, token, id, 3, 500ms, std::move(selecting), cancel);
    if (!info) co_return NoAnswer{};
    if (!status_in(*info, {"downloaded"})) co_return NotCached{};
    auto link = link_of(*info, *chosen);
    if (!link) co_return NotCached{};

    auto unrestrict =
        link_steps::form(*c, rd, "/rest/1.0/unrestrict/link", {{"link", *link}}, token);
    auto reply = co_await link_steps::send(std::move(unrestrict), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto refused = status_message(*reply, rd)) co_return StepFailed{std::move(*refused)};
    auto url = text(body(*reply), "download");
    if (!url) co_return StepFailed{"Real-Debrid didn't give a link."};
    co_return link_steps::link_for(rd, std::move(*url), *chosen, text(body(*reply), "filename"),
                                   lenient::arg_i64(body(*reply), "filesize"));
}

} // namespace

awaitable<ServiceOutcome> resolve_real_debrid(std::shared_ptr<DebridResolver> context,
                                              std::string token, FileHint hint,
                                              async::CancelToken cancel) {
    auto add = link_steps::form(*context, rd, "/rest/1.0/torrents/addMagnet",
                                {{"magnet", hint.magnet}}, token);
    auto reply = co_await link_steps::send(std::move(add), cancel);
    if (!reply) co_return NoAnswer{};
    if (auto refused = status_message(*reply, rd)) co_return StepFailed{std::move(*refused)};
    auto id = text(body(*reply), "id");
    if (!id) co_return StepFailed{"Real-Debrid couldn't add this torrent."};

    auto outcome = co_await after_add(context, token, *id, std::move(hint), cancel);
    if (!std::holds_alternative<ResolvedLink>(outcome)) {
        auto removal = link_steps::del(*context, rd, torrent_path("delete", *id), token);
        co_await link_steps::clean_up(std::move(removal));
    }
    co_return outcome;
}

} // namespace vt::debrid
