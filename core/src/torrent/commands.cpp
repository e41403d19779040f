// The player screen drops torrents with "torrent.keepOnly" and "torrent.stop" and reads
// progress with "torrent.stats"; none of them fails once its address is read.
#include "torrent/commands.h"
#include "names/torrent.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"

namespace vt::torrent {
namespace {

awaitable<Outcome> stop_command(Services s, dispatch::Request, dispatch::Args a) {
    co_await stop_stream(s.engine, a.text("url"));
    co_return Json(nullptr);
}

awaitable<Outcome> stats_command(Services s, dispatch::Request, dispatch::Args a) {
    const auto stats = co_await stream_stats(s.engine, a.text("url"));
    co_return stats ? write_stats(*stats) : Json(nullptr);
}

awaitable<Outcome> keep_only_command(Services s, dispatch::Request, dispatch::Args a) {
    co_await keep_only(s.engine, a.text("url"));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::torrent_stop, {arg::text("url")}, dispatch::with(services, stop_command));
    table.add(names::cmd::torrent_stats, {arg::text("url")},
              dispatch::with(services, stats_command));
    table.add(names::cmd::torrent_keepOnly, {arg::text("url", "")},
              dispatch::with(services, keep_only_command));
}

} // namespace vt::torrent
