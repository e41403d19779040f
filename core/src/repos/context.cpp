/*
 * Gives the command handlers references into the application record and works out the current
 * profile from the stored preference and the profile records. Loading add-ons builds on that:
 * current profile, then its installed list, then the manifests.
 */
#include "repos/context.h"

#include "app.h"
#include "prefs/prefs_store.h"
#include "repos/profiles.h"
#include "addons/installed.h"

namespace vt::repos {

store::RecordStore& records(CoreApp& app) { return *app.records; }
addons::ManifestCache& manifests(CoreApp& app) { return *app.manifests; }
addons::SeriesCache& series_cache(CoreApp& app) { return *app.series_meta; }
http::Client client(CoreApp& app) { return app.manifests->client(); }

std::string preferred_profile(CoreApp& app)
{
    return app.prefs->read([](const app::PrefsData& d) { return d.profile; });
}

void set_preferred_profile(CoreApp& app, const std::string& id)
{
    app::update_prefs(*app.prefs, [&](app::PrefsData& d) { d.profile = id; });
}

models::Profile current(CoreApp& app)
{
    return current_profile(*app.records, preferred_profile(app));
}

} // namespace vt::repos

namespace vt::app {

awaitable<std::vector<addons::LoadedAddon>> load_addons(std::shared_ptr<CoreApp> app)
{
    // The list is fixed before the co_await, so a profile switch while manifests resolve doesn't
    // change it.
    auto list = addons::installed(*app->records, repos::current(*app).id);
    co_return co_await addons::resolve_all(app->manifests.get(), std::move(list));
}

} // namespace vt::app
