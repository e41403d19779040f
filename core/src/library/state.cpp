// The current profile's states: "profiles", "library", "progress" and "addons". Each goes out
// through emit_state, so a pass that changed nothing visible posts nothing.
#include "library/state.h"

#include "addons/installed.h"
#include "dispatch/bridge.h"
#include "library/finished_series.h"
#include "library/library.h"
#include "library/progress.h"
#include "profiles/current.h"
#include "profiles/profiles.h"

namespace vt::library {

namespace {

Json progress_value(const std::vector<media::WatchProgress>& list) {
    Json out = Json::array();
    for (const auto& p : list)
        out.push_back(media::write_watch_progress(p));
    return out;
}

} // namespace

ProfileStates publish_profile_states(store::RecordStore& rs, store::PrefsStore& prefs) {
    ProfileStates facts;
    const auto list = profiles::profiles(rs);
    const auto now = profiles::pick_current(list, profiles::preferred_profile(prefs));
    facts.profile_id = now.id;
    facts.kids = now.kids;

    Json state = Json::object();
    state["list"] = Json::array();
    for (const auto& p : list)
        state["list"].push_back(media::write_profile(p));
    state["current"] = media::write_profile(now);
    bridge::emit_state("profiles", std::move(state));

    bridge::emit_state("library", media::metas_to_value(library(rs, now.id)));

    const auto all = progress_list(rs, now.id);
    const auto hidden = continue_hidden(rs, now.id);
    Json progress = Json::object();
    progress["all"] = progress_value(all);
    progress["continue"] = progress_value(continue_watching(all, hidden));
    bridge::emit_state("progress", std::move(progress));
    facts.finished_key =
        library::finished_series_signature(all, library::HiddenTimes(hidden.begin(), hidden.end()));

    Json addons_state = Json::array();
    facts.addon_urls.clear();
    for (const auto& entry : addons::installed(rs, now.id)) {
        addons_state.push_back(addons::entry_json(entry));
        facts.addon_urls.push_back(addons::transport_url(entry));
    }
    bridge::emit_state("addons", std::move(addons_state));
    return facts;
}

} // namespace vt::library
