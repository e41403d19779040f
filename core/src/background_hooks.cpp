// The one list of what each area plugs into the background task. Areas whose feature is built
// fill their slots here (or through a <area>::register_background they own); slots left empty
// are skipped by the task. Still to plug in as they arrive: the plenwick and Stremio states and
// sync loops, debrid, remotes, retro, PC games, companion, home rows, upcoming episodes and the
// calendar (states and rebuilds), player settings, downloads, Trakt jobs and episode alerts.
#include "background.h"

#include "ambient.h"
#include "app.h"
#include "bridge.h"
#include "protocol.h"
#include "repos/states.h"
#include "updater.h"

namespace vt::app {
namespace {

void publish_update(const std::shared_ptr<CoreApp>& app)
{
    if (app->updater)
        bridge::emit_state("update", updater::write_update_state(app->updater->state()));
}

void start_update_schedule(const std::shared_ptr<CoreApp>& app)
{
    if (!app->updater)
        return;
    updater::clear_updates_folder(*app->updater);
    async::spawn([u = app->updater](async::CancelToken) { return updater::check_periodically(u); });
}

void publish_ambient(const std::shared_ptr<CoreApp>& app)
{
    bridge::emit_state("ambient", ambient_settings(*app));
}

} // namespace

std::shared_ptr<const BackgroundHooks> build_background_hooks()
{
    auto hooks = std::make_shared<BackgroundHooks>();
    hooks->profile.push_back(&repos::publish_profile_states);
    hooks->state(StateStep::update) = &publish_update;
    hooks->state(StateStep::ambient) = &publish_ambient;
    hooks->service(ServiceStep::updates) = &start_update_schedule;
    hooks->register_link_protocol = [] { register_link_protocol(); };
    return hooks;
}

} // namespace vt::app
