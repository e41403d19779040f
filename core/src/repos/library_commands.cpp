// The library and watch-progress commands; each works on the profile that was current when the
// command arrived. The account pushes (watchlists, watched history) start on tasks of their own
// after the local change, once the accounts area provides them.
#include "repos/commands.h"

#include "addons/resources.h"
#include "args.h"
#include "repos/context.h"
#include "repos/library.h"
#include "repos/progress.h"

namespace vt::repos {

namespace {

tl::expected<models::MetaPreview, std::string> title_arg(const Json& args)
{
    auto meta = lib::meta_arg(args, "meta");
    if (!meta)
        return tl::unexpected(std::move(meta.error()));
    return addons::read_preview(meta->value, std::move(meta->id), std::move(meta->name));
}

awaitable<Outcome> library_add(lib::Request req)
{
    auto title = title_arg(req.args);
    if (!title)
        co_return tl::unexpected(std::move(title.error()));
    add_to_library(records(*req.app), req.profile_id, *title);
    // Account watchlist push (add, title->type, title->id) plugs in here.
    co_return Json(nullptr);
}

awaitable<Outcome> library_remove(lib::Request req)
{
    auto id = lib::required_text(req.args, "id");
    if (!id)
        co_return tl::unexpected(std::move(id.error()));
    const std::string type = remove_from_library(records(*req.app), req.profile_id, *id);
    (void)type; // account watchlist push (remove, type, id) plugs in here
    co_return Json(nullptr);
}

tl::expected<ProgressInput, std::string> progress_args(const Json& args)
{
    auto title = title_arg(args);
    if (!title)
        return tl::unexpected(std::move(title.error()));
    auto video = lib::required_text(args, "videoId");
    if (!video)
        return tl::unexpected(std::move(video.error()));
    ProgressInput in;
    in.title = std::move(*title);
    in.video_id = std::move(*video);
    in.episode_label = bridge::value_text(args, "episodeLabel");
    return in;
}

awaitable<Outcome> progress_save(lib::Request req)
{
    auto in = progress_args(req.args);
    if (!in)
        co_return tl::unexpected(std::move(in.error()));
    in->position_ms = bridge::arg_i64(req.args, "positionMs").value_or(0);
    in->duration_ms = bridge::arg_i64(req.args, "durationMs").value_or(0);
    save_progress(records(*req.app), req.profile_id, *in);
    co_return Json(nullptr);
}

awaitable<Outcome> progress_mark_watched(lib::Request req)
{
    auto in = progress_args(req.args);
    if (!in)
        co_return tl::unexpected(std::move(in.error()));
    const std::int64_t given = bridge::arg_i64(req.args, "durationMs").value_or(0);
    const std::int64_t d = given >= 1 ? given : 1;
    in->position_ms = d;
    in->duration_ms = d;
    save_progress(records(*req.app), req.profile_id, *in);
    // Watched-history push (add, in->title.type, in->video_id) plugs in here.
    co_return Json(nullptr);
}

awaitable<Outcome> progress_remove(lib::Request req)
{
    auto video = lib::required_text(req.args, "videoId");
    if (!video)
        co_return tl::unexpected(std::move(video.error()));
    remove_progress(records(*req.app), req.profile_id, *video);
    // Watched-history push (remove, "series" when the id holds ':' else "movie") plugs in here.
    co_return Json(nullptr);
}

awaitable<Outcome> progress_hide(lib::Request req)
{
    auto title = lib::required_text(req.args, "metaId");
    if (!title)
        co_return tl::unexpected(std::move(title.error()));
    hide_from_continue(records(*req.app), req.profile_id, *title);
    co_return Json(nullptr);
}

} // namespace

void register_library_commands(lib::CommandTable& table)
{
    table.add("library.add", library_add);
    table.add("library.remove", library_remove);
    table.add("progress.save", progress_save);
    table.add("progress.markWatched", progress_mark_watched);
    table.add("progress.remove", progress_remove);
    table.add("progress.hideFromContinue", progress_hide);
}

void register_commands(lib::CommandTable& table)
{
    register_profile_commands(table);
    register_library_commands(table);
}

} // namespace vt::repos
