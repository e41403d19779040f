/*
 * Turns one snapshot of the preferences into the ambient state, so both settings come from the
 * same moment; the options are a fixed list.
 */
#include "ambient/ambient.h"

#include "store/prefs_store.h"

namespace vt::ambient {

Json ambient_settings(store::PrefsStore& prefs) {
    store::PrefsData snapshot = store::prefs_snapshot(prefs);
    Json settings = Json::object();
    settings["enabled"] = snapshot.ambient_enabled;
    settings["timeoutMinutes"] = snapshot.ambient_timeout;
    settings["options"] = Json::array({1, 2, 5, 10, 15, 30});
    return settings;
}

} // namespace vt::ambient
