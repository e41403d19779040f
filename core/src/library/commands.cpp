// The library and watch-progress commands; each works on the profile that was current when the
// command arrived. The account pushes (watchlists, watched history) start on tasks of their own
// after the local change, once the accounts area provides them.
#include "library/commands.h"

#include "dispatch/command_table.h"

#include "addons/resources.h"
#include "dispatch/args.h"
#include "library/library.h"
#include "library/progress.h"
#include "runtime/lenient.h"

namespace vt::library {

namespace {

tl::expected<media::MetaPreview, std::string> title_arg(const Json& args) {
    auto meta = dispatch::meta_arg(args, "meta");
    if (!meta) return tl::unexpected(std::move(meta.error()));
    return addons::read_preview(meta->value, std::move(meta->id), std::move(meta->name));
}

awaitable<Outcome> library_add(Services s, dispatch::Request req) {
    auto title = title_arg(req.args);
    if (!title) co_return tl::unexpected(std::move(title.error()));
    add_to_library(s.records, req.profile_id, *title);
    // TODO(accounts): push the addition to the account watchlists (title->type, title->id).
    co_return Json(nullptr);
}

awaitable<Outcome> library_remove(Services s, dispatch::Request req) {
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    const std::string type = remove_from_library(s.records, req.profile_id, *id);
    (void)type; // TODO(accounts): push the removal to the account watchlists (type, id).
    co_return Json(nullptr);
}

tl::expected<ProgressInput, std::string> progress_args(const Json& args) {
    auto title = title_arg(args);
    if (!title) return tl::unexpected(std::move(title.error()));
    auto video = dispatch::required_text(args, "videoId");
    if (!video) return tl::unexpected(std::move(video.error()));
    ProgressInput in;
    in.title = std::move(*title);
    in.video_id = std::move(*video);
    in.episode_label = lenient::value_text(args, "episodeLabel");
    return in;
}

awaitable<Outcome> progress_save(Services s, dispatch::Request req) {
    auto in = progress_args(req.args);
    if (!in) co_return tl::unexpected(std::move(in.error()));
    in->position_ms = lenient::arg_i64(req.args, "positionMs").value_or(0);
    in->duration_ms = lenient::arg_i64(req.args, "durationMs").value_or(0);
    save_progress(s.records, req.profile_id, *in);
    co_return Json(nullptr);
}

awaitable<Outcome> progress_mark_watched(Services s, dispatch::Request req) {
    auto in = progress_args(req.args);
    if (!in) co_return tl::unexpected(std::move(in.error()));
    const std::int64_t given = lenient::arg_i64(req.args, "durationMs").value_or(0);
    const std::int64_t d = given >= 1 ? given : 1;
    in->position_ms = d;
    in->duration_ms = d;
    save_progress(s.records, req.profile_id, *in);
    // TODO(accounts): push to the watched history (add, in->title.type, in->video_id).
    co_return Json(nullptr);
}

awaitable<Outcome> progress_remove(Services s, dispatch::Request req) {
    auto video = dispatch::required_text(req.args, "videoId");
    if (!video) co_return tl::unexpected(std::move(video.error()));
    remove_progress(s.records, req.profile_id, *video);
    // TODO(accounts): push to the watched history (remove, "series" when the id holds ':' else
    // "movie").
    co_return Json(nullptr);
}

awaitable<Outcome> progress_hide(Services s, dispatch::Request req) {
    auto title = dispatch::required_text(req.args, "metaId");
    if (!title) co_return tl::unexpected(std::move(title.error()));
    hide_from_continue(s.records, req.profile_id, *title);
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("library.add", dispatch::with(services, library_add));
    table.add("library.remove", dispatch::with(services, library_remove));
    table.add("progress.save", dispatch::with(services, progress_save));
    table.add("progress.markWatched", dispatch::with(services, progress_mark_watched));
    table.add("progress.remove", dispatch::with(services, progress_remove));
    table.add("progress.hideFromContinue", dispatch::with(services, progress_hide));
}

} // namespace vt::library
