// The "pcgames." rows of install information and the install queue.
#include "names/pcgames.h"
#include "pcgames/commands.h"

#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "pcgames/install_info.h"
#include "pcgames/queue.h"

#include <utility>

namespace vt::pcgames {
namespace {

awaitable<Outcome> install_info_row(Services s, dispatch::Request, dispatch::Args a) {
    auto store = a.take_text("store");
    co_return dispatch::checked_value(
        co_await handle_install_info(s.state(), std::move(store), a.take_text("id")));
}

// Replies at once; the worker posts as the job goes.
awaitable<Outcome> install_row(Services s, JobAction action, dispatch::Args a) {
    // The text is taken out in a statement of its own, so the coroutine holds it before it awaits
    // the handler.
    auto store = a.take_text("store");
    auto id = a.take_text("id");
    auto path = a.take_text("path");
    // An omitted path arrives as the default "" and goes on as none, so leaving it out and sending
    // an empty one mean the same.
    handle_install(s.state(), std::move(store), std::move(id), std::move(action),
                   path.empty() ? std::nullopt : std::optional(std::move(path)));
    co_return Json(nullptr);
}

// Replies once the tool has been stopped.
awaitable<Outcome> pause_or_cancel_row(Services s, dispatch::Request req, dispatch::Args a) {
    // Both commands share this row and the name alone tells them apart: any name but pcgames_pause
    // cancels, so a further command registered here would cancel too.
    const bool pause = req.name == names::cmd::pcgames_pause;
    auto store = a.take_text("store");
    co_await handle_pause_or_cancel(s.state(), std::move(store), a.take_text("id"), pause);
    co_return Json(nullptr);
}

awaitable<Outcome> resume_row(Services s, dispatch::Request, dispatch::Args a) {
    auto store = a.take_text("store");
    // Not awaited, unlike the pause: the reply follows as soon as the call returns.
    handle_resume(s.state(), std::move(store), a.take_text("id"));
    co_return Json(nullptr);
}

// The game filter only with both of its parts.
awaitable<Outcome> clear_downloads_row(Services s, dispatch::Request, dispatch::Args a) {
    auto store = a.take_text("store");
    auto id = a.take_text("id");
    std::optional<GameRef> game;
    // Half a reference isn't refused: store "gog" with no id leaves `game` none, the same call as
    // with neither given.
    if (!store.empty() && !id.empty()) game = GameRef{std::move(store), std::move(id)};
    handle_clear_downloads(*s.state(), std::move(game));
    co_return Json(nullptr);
}

} // namespace

void register_install_commands(dispatch::CommandTable& table, Services services) {
    using namespace dispatch;
    // No defaults here, while install's path and both of clearDownloads' arguments fall back to
    // "".
    const std::vector<Arg> game = {arg::text("store"), arg::text("id")};
    table.add(names::cmd::pcgames_installInfo, game, with(services, install_info_row));
    const std::pair<const char*, JobAction> installs[] = {
        {names::cmd::pcgames_install, JobAction::install},
        {names::cmd::pcgames_update, JobAction::update},
        {names::cmd::pcgames_repair, JobAction::repair}};
    // The handler outlives this loop, so it holds copies of the action and the services;
    // install_row, a coroutine, takes both by value for its own frame.
    for (const auto& [name, action] : installs)
        table.add(name, {arg::text("store"), arg::text("id"), arg::text("path", "")},
                  [services, action = action](dispatch::Request, dispatch::Args a) {
                      return install_row(services, action, std::move(a));
                  });
    // pause_or_cancel_row is registered twice and reads the request's name to know which was
    // asked.
    table.add(names::cmd::pcgames_pause, game, with(services, pause_or_cancel_row));
    table.add(names::cmd::pcgames_cancel, game, with(services, pause_or_cancel_row));
    table.add(names::cmd::pcgames_resume, game, with(services, resume_row));
    table.add(names::cmd::pcgames_clearDownloads, {arg::text("store", ""), arg::text("id", "")},
              with(services, clear_downloads_row));
}

} // namespace vt::pcgames
