// The current profile's states: "profiles", "library", "progress" and "addons". Each goes out
// through emit_state, so a pass that changed nothing visible posts nothing.
#include "repos/states.h"

#include "addons/installed.h"
#include "app.h"
#include "background.h"
#include "bridge.h"
#include "finished_series.h"
#include "repos/context.h"
#include "repos/library.h"
#include "repos/profiles.h"
#include "repos/progress.h"

namespace vt::repos {

namespace {

Json progress_value(const std::vector<models::WatchProgress>& list)
{
    Json out = Json::array();
    for (const auto& p : list)
        out.push_back(models::write_watch_progress(p));
    return out;
}

} // namespace

void publish_profile_states(const std::shared_ptr<CoreApp>& app, app::ProfileFacts& facts)
{
    auto& rs = records(*app);
    const auto list = profiles(rs);
    // The id picked here serves the library, progress and add-on reads below, so the four states
    // and the facts describe one profile even if the preferred one changes midway.
    const auto now = pick_current(list, preferred_profile(*app));
    facts.profile_id = now.id;
    facts.kids = now.kids;

    Json state = Json::object();
    state["list"] = Json::array();
    for (const auto& p : list)
        state["list"].push_back(models::write_profile(p));
    state["current"] = models::write_profile(now);
    bridge::emit_state("profiles", std::move(state));

    bridge::emit_state("library", models::metas_to_value(library(rs, now.id)));

    const auto all = progress_list(rs, now.id);
    const auto hidden = continue_hidden(rs, now.id);
    Json progress = Json::object();
    progress["all"] = progress_value(all);
    // The full list goes out beside the shortened one: what the profile hid is left to
    // continue_watching and stays in "all".
    progress["continue"] = progress_value(continue_watching(all, hidden));
    bridge::emit_state("progress", std::move(progress));
    // Made from the same two reads as the "progress" state, so the key can't describe other
    // records than those just sent.
    facts.finished_key = app::finished_series_signature(all, episodes::HiddenTimes(hidden.begin(), hidden.end()));

    Json addons_state = Json::array();
    // The facts belong to the caller and the loop only appends, so without this clear a reused
    // object would keep the addresses of add-ons since removed.
    facts.addon_urls.clear();
    for (const auto& entry : addons::installed(rs, now.id)) {
        addons_state.push_back(addons::entry_json(entry));
        facts.addon_urls.push_back(addons::transport_url(entry));
    }
    bridge::emit_state("addons", std::move(addons_state));
}

} // namespace vt::repos
