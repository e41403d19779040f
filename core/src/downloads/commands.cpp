// Arguments are read in the order the failures must come: add works out the folder before
// "videoId"; resume reads the new link before "id".
#include "downloads/commands.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "downloads/names.h"
#include "downloads/state.h"
#include "platform/file_manager.h"
#include "player/settings.h"

namespace vt::downloads {
namespace {

fs::path configured_folder(const Services& s) {
    const Json setting =
        s.prefs ? player::player_settings::get_setting(*s.prefs, "downloadFolder") : Json();
    return folder(setting.is_string() ? setting.get<std::string>() : std::string());
}

awaitable<Outcome> add_command(Services s, dispatch::Request req) {
    const Json* meta = lenient::member(req.args, "meta");
    if (!meta) co_return dispatch::failure("missing meta");
    const fs::path target = configured_folder(s);
    auto video = dispatch::required_text(req.args, "videoId");
    if (!video) co_return dispatch::failure(video.error());
    NewDownload download;
    download.meta = *meta;
    download.videoId = std::move(*video);
    download.episodeLabel = lenient::value_text(req.args, "episodeLabel");
    download.source = lenient::value_text(req.args, "source").value_or("");
    auto url = dispatch::required_text(req.args, "url");
    if (!url) co_return dispatch::failure(url.error());
    download.url = std::move(*url);
    download.headers = dispatch::arg_headers(req.args);
    co_return dispatch::checked_value(add(s.state, std::move(download), target));
}

awaitable<Outcome> list_command(Services s, dispatch::Request) {
    co_return list(*s.state);
}

// pause and remove: one required id.
template <void (*operation)(const std::shared_ptr<DownloadsState>&, const std::string&)>
awaitable<Outcome> id_command(Services s, dispatch::Request req) {
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return dispatch::failure(id.error());
    operation(s.state, *id);
    co_return dispatch::nothing();
}

awaitable<Outcome> resume_command(Services s, dispatch::Request req) {
    std::optional<NewLink> link;
    if (auto source = dispatch::arg_source(req.args))
        link = NewLink{std::move(source->url), std::move(source->headers)};
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return dispatch::failure(id.error());
    resume(s.state, *id, std::move(link));
    co_return dispatch::nothing();
}

awaitable<Outcome> local_command(Services s, dispatch::Request req) {
    auto video = dispatch::required_text(req.args, "videoId");
    if (!video) co_return dispatch::failure(video.error());
    co_return dispatch::optional_value(local_file(*s.state, *video));
}

awaitable<Outcome> folder_command(Services s, dispatch::Request) {
    co_return Json(configured_folder(s).string());
}

// The file manager is not waited for, and whatever it does the answer is null.
awaitable<Outcome> show_command(Services s, dispatch::Request req) {
    auto path = dispatch::required_text(req.args, "path");
    if (!path) co_return dispatch::failure(path.error());
    if (s.files) async::post_blocking([files = s.files, p = *path] { files->show(p); });
    co_return dispatch::nothing();
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("downloads.add", dispatch::with(services, add_command));
    table.add("downloads.list", dispatch::with(services, list_command));
    table.add("downloads.pause", dispatch::with(services, id_command<pause>));
    table.add("downloads.resume", dispatch::with(services, resume_command));
    table.add("downloads.remove", dispatch::with(services, id_command<remove>));
    table.add("downloads.local", dispatch::with(services, local_command));
    table.add("downloads.folder", dispatch::with(services, folder_command));
    table.add("downloads.show", dispatch::with(services, show_command));
    table.set_ready("downloads.", [ready = services.state != nullptr] { return ready; });
}

} // namespace vt::downloads
