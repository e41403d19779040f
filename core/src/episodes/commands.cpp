#include "episodes/commands.h"
#include "names/episodes.h"

#include "addons/lookup.h"
#include "dispatch/command_table.h"
#include "episodes/calendar.h"
#include "episodes/order.h"

namespace vt::episodes {
namespace {

// Null for every problem past the arguments: no add-on answered, no such episode, the last
// one, or one still to air.
awaitable<Outcome> next_command(Services s, dispatch::Request, dispatch::Args a) {
    auto loaded = co_await load_addons(s);
    const std::string video_id = a.text("videoId");
    auto meta = co_await addons::series_meta(s.series.get(), s.client, std::move(loaded),
                                             a.text("metaId"), video_id, false);
    if (!meta) co_return Json(nullptr);
    const media::Video* next = next_episode(*meta, video_id, s.now_ms());
    co_return next ? media::write_video(*next) : Json(nullptr);
}

// Both answer at once; the build's bodies follow as "calendar" events.
awaitable<Outcome> load_command(Services s, dispatch::Request) {
    load_calendar(std::move(s), false);
    co_return Json(nullptr);
}

awaitable<Outcome> retry_command(Services s, dispatch::Request) {
    retry_calendar(std::move(s));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    using namespace dispatch;
    table.add(names::cmd::episodes_next, {arg::text("metaId"), arg::text("videoId")},
              with(services, next_command));
    table.add(names::cmd::calendar_load, with(services, load_command));
    table.add(names::cmd::calendar_retry, with(services, retry_command));
}

} // namespace vt::episodes
