#include "streams/commands.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"
#include "streams/best_play.h"
#include "streams/link_cache.h"
#include "streams/open_source.h"
#include "streams/runtime_text.h"

namespace vt::streams {
namespace {

tl::expected<std::int64_t, std::string> token_arg(const Json& args) {
    auto token = lenient::arg_i64(args, "token");
    if (!token) return tl::unexpected(std::string("missing token"));
    return *token;
}

// {token, display, meta, videoId} read in that order → null once the queries have started.
awaitable<Outcome> open_command(play::Services s, dispatch::Request req) {
    auto token = token_arg(req.args);
    if (!token) co_return tl::unexpected(std::move(token.error()));
    const Json* display = lenient::member(req.args, "display");
    auto filter = play::quality_filter_from_args(display ? *display : Json(nullptr));
    auto meta = dispatch::meta_arg(req.args, "meta");
    if (!meta) co_return tl::unexpected(std::move(meta.error()));
    auto video_id = dispatch::required_text(req.args, "videoId");
    if (!video_id) co_return tl::unexpected(std::move(video_id.error()));
    auto title = addons::read_preview(meta->value, std::move(meta->id), std::move(meta->name));
    co_await play::open_streams(std::move(s), *token, filter, std::move(title),
                                std::move(*video_id));
    co_return Json(nullptr);
}

// {token} → null, whether or not the token had a list.
awaitable<Outcome> close_command(play::Services s, dispatch::Request req) {
    auto token = token_arg(req.args);
    if (!token) co_return tl::unexpected(std::move(token.error()));
    play::close_stream_session(*s.sessions, *token);
    co_return Json(nullptr);
}

struct PlayRows {
    play::Services streams;
    play::PlayServices play;
};

// {token, key} → a PlayStart.
awaitable<Outcome> play_command(PlayRows s, dispatch::Request req) {
    auto token = token_arg(req.args);
    if (!token) co_return tl::unexpected(std::move(token.error()));
    auto key = dispatch::required_text(req.args, "key");
    if (!key) co_return tl::unexpected(std::move(key.error()));
    co_return co_await play::play_stream(std::move(s.streams), std::move(s.play), *token,
                                         std::move(*key));
}

// {token, display, videoId, exclude, meta, bingeGroup} read in that order → a PlayStart. The
// fallback forgets the video's cached link (the one that just failed) before meta is read.
awaitable<Outcome> best_play(PlayRows s, dispatch::Request req, bool fallback) {
    play::BestPlayRequest best;
    best.token = lenient::arg_i64(req.args, "token").value_or(0);
    const Json* display = lenient::member(req.args, "display");
    best.filter = play::quality_filter_from_args(display ? *display : Json(nullptr));
    auto video_id = dispatch::required_text(req.args, "videoId");
    if (!video_id) co_return tl::unexpected(std::move(video_id.error()));
    best.videoId = std::move(*video_id);
    const Json* exclude = lenient::member(req.args, "exclude");
    best.exclude = lenient::string_values(exclude ? *exclude : Json(nullptr));
    if (fallback) play::forget_cached_link(*s.streams.prefs, best.videoId);
    auto meta = dispatch::meta_arg(req.args, "meta");
    if (!meta) co_return tl::unexpected(std::move(meta.error()));
    best.meta = addons::read_preview(meta->value, std::move(meta->id), std::move(meta->name));
    best.bingeGroup = lenient::value_text(req.args, "bingeGroup");
    co_return co_await play::play_best(std::move(s.streams), std::move(s.play), std::move(best));
}

awaitable<Outcome> best_command(PlayRows s, dispatch::Request req) {
    co_return co_await best_play(std::move(s), std::move(req), false);
}

awaitable<Outcome> fallback_command(PlayRows s, dispatch::Request req) {
    co_return co_await best_play(std::move(s), std::move(req), true);
}

// {runtime} → minutes or null; never fails.
awaitable<Outcome> runtime_minutes(dispatch::Request req) {
    auto text = lenient::value_text(req.args, "runtime");
    auto minutes = ranking::parse_runtime_minutes(text ? std::optional<std::string_view>(*text)
                                                       : std::nullopt);
    co_return minutes ? Json(*minutes) : Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, play::Services services,
                       play::PlayServices play) {
    table.add("streams.open", dispatch::with(services, open_command));
    table.add("streams.close", dispatch::with(services, close_command));
    PlayRows rows{services, std::move(play)};
    table.add("streams.play", dispatch::with(rows, play_command));
    table.add("play.best", dispatch::with(rows, best_command));
    table.add("play.fallback", dispatch::with(rows, fallback_command));
    table.add("runtime.minutes", &runtime_minutes);
}

} // namespace vt::streams
