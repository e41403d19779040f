#include "skip/commands.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "media/video_ids.h"
#include "skip/segments.h"

namespace vt::skip {
namespace {

// {videoId} → the segment list; "<id>:<season>:<episode>" names an episode.
awaitable<Outcome> handle_segments(Services s, dispatch::Request req) {
    auto video_id = dispatch::required_text(req.args, "videoId");
    if (!video_id) co_return tl::unexpected(video_id.error());
    const auto numbers = media::episode_numbers(*video_id);
    std::string id = video_id->substr(0, video_id->find(':'));
    co_return co_await get_segments(s.client, s.caches, std::move(id), numbers.season,
                                    numbers.episode);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("skip.segments", dispatch::with(services, handle_segments));
}

} // namespace vt::skip
