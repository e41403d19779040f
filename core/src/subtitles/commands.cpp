#include "subtitles/commands.h"
#include "names/subtitles.h"

#include "dispatch/command_table.h"
#include "subtitles/align.h"

namespace vt::subtitles {
namespace {

// {meta, videoId} → the subtitle entries of the add-ons; never fails once they are read.
awaitable<Outcome> handle_list(ListServices s, dispatch::Request, dispatch::Args a) {
    auto meta = a.take_meta("meta");
    co_return co_await list_subtitles(std::move(s), std::move(meta.value), a.take_text("videoId"));
}

// {subtitleUrl, stretches} → {delay, speed, clarity}.
awaitable<Outcome> handle_align(ListServices s, dispatch::Request r, dispatch::Args a) {
    co_return co_await subsync::align_command(s.client, a.take_text("subtitleUrl"),
                                              std::move(r.args));
}

} // namespace

void register_commands(dispatch::CommandTable& table, ListServices services) {
    table.add(names::cmd::subtitles_list,
              {dispatch::arg::meta("meta"), dispatch::arg::text("videoId")},
              dispatch::with(services, handle_list));
    table.add(names::cmd::subsync_align, {dispatch::arg::text("subtitleUrl")},
              dispatch::with(services, handle_align));
}

} // namespace vt::subtitles
