/*
 * Resolves the current profile in two steps: the preference gives an id, then the record store
 * gives its profile. An id that is not listed falls back to the first listed profile.
 */
#include "profiles/current.h"

#include "profiles/profiles.h"
#include "store/prefs_store.h"

namespace vt::profiles {

std::string preferred_profile(store::PrefsStore& prefs) {
    return prefs.read([](const store::PrefsData& d) { return d.profile; });
}

void set_preferred_profile(store::PrefsStore& prefs, const std::string& id) {
    store::update_prefs(prefs, [&](store::PrefsData& d) { d.profile = id; });
}

media::Profile current(store::RecordStore& records, store::PrefsStore& prefs) {
    return current_profile(records, preferred_profile(prefs));
}

} // namespace vt::profiles
