/*
 * Registers the segment command, whose handler splits the one text argument into an id and episode
 * numbers and passes them to get_segments with the shared caches.
 */
#include "skip/commands.h"
#include "names/skip.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "media/video_ids.h"
#include "skip/segments.h"

namespace vt::skip {
namespace {

// {videoId} → the segment list; "<id>:<season>:<episode>" names an episode.
awaitable<Outcome> handle_segments(Services s, dispatch::Request, dispatch::Args a) {
    const auto& video_id = a.text("videoId");
    const auto numbers = media::episode_numbers(video_id);
    // Without a colon find gives npos and the whole text is kept; "tt1:2:3" gives "tt1".
    std::string id = video_id.substr(0, video_id.find(':'));
    co_return co_await get_segments(s.client, s.caches, std::move(id), numbers.season,
                                    numbers.episode);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::skip_segments, {dispatch::arg::text("videoId")},
              dispatch::with(services, handle_segments));
}

} // namespace vt::skip
