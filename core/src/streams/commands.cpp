/*
 * Connects the command table to the stream code: a handler reads its arguments from the request,
 * hands them to the function that does the work and answers with JSON. register_commands binds the
 * services into the rows, so the handlers keep no state of their own; opening, playing and closing
 * meet in the session table that the copied Services share. The fallback runs the same handler as
 * a plain best play, after a check that drops the cached link.
 */
#include "streams/commands.h"
#include "names/streams.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"
#include "streams/best_play.h"
#include "streams/link_cache.h"
#include "streams/open_source.h"
#include "streams/runtime_text.h"

namespace vt::streams {
namespace {

// A request without "display" hands JSON null on, so quality_filter_from_args decides what no
// choice means.
play::QualityFilter display_filter(const Json& args) {
    const Json* display = lenient::member(args, "display");
    return play::quality_filter_from_args(display ? *display : Json(nullptr));
}

media::MetaPreview title_of(dispatch::MetaArg meta) {
    return addons::read_preview(meta.value, std::move(meta.id), std::move(meta.name));
}

// {token, display, meta, videoId} → null once the queries have started.
awaitable<Outcome> open_command(play::Services s, dispatch::Request req, dispatch::Args a) {
    // The wait covers loading the add-ons and the title, not their stream answers, which reach the
    // session later. Null also comes back when a close or a newer open overtook the loading.
    co_await play::open_streams(std::move(s), a.integer("token"), display_filter(req.args),
                                title_of(a.take_meta("meta")), a.take_text("videoId"));
    co_return Json(nullptr);
}

// {token} → null, whether or not the token had a list.
awaitable<Outcome> close_command(play::Services s, dispatch::Request, dispatch::Args a) {
    play::close_stream_session(*s.sessions, a.integer("token"));
    co_return Json(nullptr);
}

// dispatch::with binds one value, so the two service sets travel together. The handlers take it by
// value and may move both members out.
struct PlayRows {
    play::Services streams;
    play::PlayServices play;
};

// {token, key} → a PlayStart.
awaitable<Outcome> play_command(PlayRows s, dispatch::Request, dispatch::Args a) {
    co_return co_await play::play_stream(std::move(s.streams), std::move(s.play),
                                         a.integer("token"), a.take_text("key"));
}

// {token, display, videoId, exclude, meta, bingeGroup} → a PlayStart.
awaitable<Outcome> best_command(PlayRows s, dispatch::Request req, dispatch::Args a) {
    play::BestPlayRequest best;
    best.token = a.integer("token");
    best.filter = display_filter(req.args);
    best.videoId = a.take_text("videoId");
    const Json* exclude = lenient::member(req.args, "exclude");
    best.exclude = lenient::string_values(exclude ? *exclude : Json(nullptr));
    best.meta = title_of(a.take_meta("meta"));
    best.bingeGroup = lenient::value_text(req.args, "bingeGroup");
    co_return co_await play::play_best(std::move(s.streams), std::move(s.play), std::move(best));
}

// The fallback forgets the video's cached link (the one that just failed) before the other
// arguments are read, so even a refused fallback doesn't answer it again.
dispatch::Check forget_failed_link(play::Services s) {
    // The captured copy of the services keeps the preferences alive as long as the check. Both
    // paths return no text, so the check itself never refuses a request.
    return [s](const dispatch::Request& req) -> std::optional<std::string> {
        if (auto video = lenient::value_text(req.args, "videoId"))
            play::forget_cached_link(*s.prefs, *video);
        return std::nullopt;
    };
}

// {runtime} → minutes or null; never fails.
awaitable<Outcome> runtime_minutes(dispatch::Request req) {
    auto text = lenient::value_text(req.args, "runtime");
    // The view points into `text`, which must stay alive until the parse has returned.
    auto minutes = ranking::parse_runtime_minutes(text ? std::optional<std::string_view>(*text)
                                                       : std::nullopt);
    co_return minutes ? Json(*minutes) : Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, play::Services services,
                       play::PlayServices play) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::streams_open,
              {arg::integer("token"), arg::meta("meta"), arg::text("videoId")},
              dispatch::with(services, open_command));
    table.add(names::cmd::streams_close, {arg::integer("token")},
              dispatch::with(services, close_command));
    PlayRows rows{services, std::move(play)};
    table.add(names::cmd::streams_play, {arg::integer("token"), arg::text("key")},
              dispatch::with(rows, play_command));
    // Shared by both best-play rows, so the fallback declares the same arguments as play.best.
    const std::vector<dispatch::Arg> best = {arg::integer("token", 0), arg::text("videoId"),
                                             arg::meta("meta")};
    table.add(names::cmd::play_best, best, dispatch::with(rows, best_command));
    table.add(names::cmd::play_fallback, best, dispatch::with(rows, best_command),
              forget_failed_link(services));
    table.add(names::cmd::runtime_minutes, &runtime_minutes);
}

} // namespace vt::streams
