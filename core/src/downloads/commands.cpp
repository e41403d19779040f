// Each row declares its arguments in the order their failures must come.
#include "downloads/commands.h"
#include "names/downloads.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "downloads/names.h"
#include "downloads/state.h"
#include "platform/file_manager.h"
#include "player/settings.h"

namespace vt::downloads {
namespace {

// Looked up on each call, so a changed setting applies from the next command on. Without a
// settings store, or with a value that is not a text, folder() gets an empty text and picks the
// default place.
fs::path configured_folder(const Services& s) {
    const Json setting =
        s.prefs ? player::player_settings::get_setting(*s.prefs, "downloadFolder") : Json();
    return folder(setting.is_string() ? setting.get<std::string>() : std::string());
}

awaitable<Outcome> add_command(Services s, dispatch::Request req, dispatch::Args a) {
    const fs::path target = configured_folder(s);
    NewDownload download;
    download.meta = a.value("meta");
    download.videoId = a.take_text("videoId");
    // The label and the headers are not among the row's declared arguments, so they are read from
    // the raw request.
    download.episodeLabel = lenient::value_text(req.args, "episodeLabel");
    download.source = a.take_text("source");
    download.url = a.take_text("url");
    download.headers = dispatch::arg_headers(req.args);
    co_return dispatch::checked_value(add(s.state, std::move(download), target));
}

awaitable<Outcome> list_command(Services s, dispatch::Request) {
    co_return list(*s.state);
}

// pause and remove: one required id.
template <void (*operation)(const std::shared_ptr<DownloadsState>&, const std::string&)>
awaitable<Outcome> id_command(Services s, dispatch::Request, dispatch::Args a) {
    // The operation is fixed at compile time by register_commands. Both return void, so the answer
    // can't tell whether the id matched an entry.
    operation(s.state, a.text("id"));
    co_return dispatch::nothing();
}

awaitable<Outcome> resume_command(Services s, dispatch::Request req, dispatch::Args a) {
    // Stays empty when the request brings no source; otherwise the new address and its headers
    // travel together to resume().
    std::optional<NewLink> link;
    if (auto source = dispatch::arg_source(req.args))
        link = NewLink{std::move(source->url), std::move(source->headers)};
    resume(s.state, a.text("id"), std::move(link));
    co_return dispatch::nothing();
}

awaitable<Outcome> local_command(Services s, dispatch::Request, dispatch::Args a) {
    co_return dispatch::optional_value(local_file(*s.state, a.text("videoId")));
}

awaitable<Outcome> folder_command(Services s, dispatch::Request) {
    co_return Json(configured_folder(s).string());
}

// The file manager is not waited for, and whatever it does the answer is null.
awaitable<Outcome> show_command(Services s, dispatch::Request, dispatch::Args a) {
    // The task may run after this coroutine has ended, so it owns the path and a share of the file
    // manager instead of referring to s or a.
    if (s.files)
        async::post_blocking([files = s.files, p = a.take_text("path")] { files->show(p); });
    co_return dispatch::nothing();
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    // The source has an empty text as its default, unlike the other texts in this row.
    table.add(names::cmd::downloads_add,
              {arg::value("meta"), arg::text("videoId"), arg::text("source", ""), arg::text("url")},
              dispatch::with(services, add_command));
    table.add(names::cmd::downloads_list, dispatch::with(services, list_command));
    table.add(names::cmd::downloads_pause, {arg::text("id")},
              dispatch::with(services, id_command<pause>));
    table.add(names::cmd::downloads_resume, {arg::text("id")},
              dispatch::with(services, resume_command));
    table.add(names::cmd::downloads_remove, {arg::text("id")},
              dispatch::with(services, id_command<remove>));
    table.add(names::cmd::downloads_local, {arg::text("videoId")},
              dispatch::with(services, local_command));
    table.add(names::cmd::downloads_folder, dispatch::with(services, folder_command));
    table.add(names::cmd::downloads_show, {arg::text("path")},
              dispatch::with(services, show_command));
    // Readiness is worked out once, at registration, and the test only repeats that result. The
    // handlers dereference the state without a check of their own and depend on this test to turn
    // requests away when it is null.
    table.set_ready("downloads.", [ready = services.state != nullptr] { return ready; });
}

} // namespace vt::downloads
