// The library and watch-progress commands; each works on the profile that was current when the
// command arrived. The account pushes (watchlists, watched history) start on tasks of their own
// after the local change.
#include "library/commands.h"
#include "names/library.h"

#include "dispatch/command_table.h"

#include "addons/resources.h"
#include "dispatch/args.h"
#include "library/library.h"
#include "library/progress.h"
#include "runtime/lenient.h"

namespace vt::library {

namespace {

// Empties the id and name out of the argument, so each meta argument can be turned into a title
// once.
media::MetaPreview title_of(dispatch::MetaArg meta) {
    return addons::read_preview(meta.value, std::move(meta.id), std::move(meta.name));
}

// The services, request and arguments come by value, here and in the other handlers, so the
// coroutine's frame owns them for as long as it runs.
awaitable<Outcome> library_add(Services s, dispatch::Request req, dispatch::Args a) {
    const auto title = title_of(a.take_meta("meta"));
    add_to_library(s.records, req.profile_id, title);
    // The title's type and id come from the card that was sent, so nothing has to be read back
    // from the store.
    if (s.pushes.watchlist) s.pushes.watchlist(title.type, title.id, true);
    co_return Json(nullptr);
}

awaitable<Outcome> library_remove(Services s, dispatch::Request req, dispatch::Args a) {
    const std::string id = a.text("id");
    // The type has to come from the removal itself: once the records are gone, the title can no
    // longer be looked up for the push.
    const std::string type = remove_from_library(s.records, req.profile_id, id);
    if (s.pushes.watchlist) s.pushes.watchlist(type, id, false);
    co_return Json(nullptr);
}

// What the progress rows declare: {meta, videoId} (episodeLabel and the times are optional).
ProgressInput progress_args(const dispatch::Request& req, dispatch::Args& a) {
    ProgressInput in;
    in.title = title_of(a.take_meta("meta"));
    in.video_id = a.take_text("videoId");
    // Read from the raw request because no command row declares it; an absent label stays empty
    // rather than failing the command.
    in.episode_label = lenient::value_text(req.args, "episodeLabel");
    return in;
}

// Does not push history, even when the saved position counts as finished; only marking as watched
// and removing do that.
awaitable<Outcome> progress_save(Services s, dispatch::Request req, dispatch::Args a) {
    auto in = progress_args(req, a);
    in.position_ms = a.integer("positionMs");
    in.duration_ms = a.integer("durationMs");
    save_progress(s.records, req.profile_id, in);
    co_return Json(nullptr);
}

awaitable<Outcome> progress_mark_watched(Services s, dispatch::Request req, dispatch::Args a) {
    auto in = progress_args(req, a);
    const std::int64_t given = a.integer("durationMs");
    // Position and duration get the same value of at least 1. With a durationMs of 0 both become
    // 1, which passes save_progress's test for a position above 0 and gives a share of 1.0, so the
    // entry reads as finished.
    const std::int64_t d = given >= 1 ? given : 1;
    in.position_ms = d;
    in.duration_ms = d;
    save_progress(s.records, req.profile_id, in);
    if (s.pushes.history) s.pushes.history(in.title.type, in.video_id, true);
    co_return Json(nullptr);
}

awaitable<Outcome> progress_remove(Services s, dispatch::Request req, dispatch::Args a) {
    const std::string video_id = a.text("videoId");
    remove_progress(s.records, req.profile_id, video_id);
    // The request carries no type, so it is told from the shape of the id: one with a colon, such
    // as "a:1:2", is pushed as a series, one without as a movie.
    if (s.pushes.history)
        s.pushes.history(video_id.find(':') != std::string::npos ? "series" : "movie", video_id,
                         false);
    co_return Json(nullptr);
}

awaitable<Outcome> progress_hide(Services s, dispatch::Request req, dispatch::Args a) {
    hide_from_continue(s.records, req.profile_id, a.text("metaId"));
    co_return Json(nullptr);
}

} // namespace

// The argument names declared in a row have to match the ones its handler asks for. Services holds
// the record store by reference, so the store must outlive these rows.
void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::library_add, {arg::meta("meta")}, dispatch::with(services, library_add));
    table.add(names::cmd::library_remove, {arg::text("id")},
              dispatch::with(services, library_remove));
    table.add(names::cmd::progress_save,
              {arg::meta("meta"), arg::text("videoId"), arg::integer("positionMs", 0),
               arg::integer("durationMs", 0)},
              dispatch::with(services, progress_save));
    table.add(names::cmd::progress_markWatched,
              {arg::meta("meta"), arg::text("videoId"), arg::integer("durationMs", 0)},
              dispatch::with(services, progress_mark_watched));
    table.add(names::cmd::progress_remove, {arg::text("videoId")},
              dispatch::with(services, progress_remove));
    table.add(names::cmd::progress_hideFromContinue, {arg::text("metaId")},
              dispatch::with(services, progress_hide));
}

} // namespace vt::library
