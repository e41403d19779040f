// The current profile, which the preference "profile" names, and what the profile commands
// work on.
#pragma once

#include "media/records.h"

#include <functional>
#include <string>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::profiles {

// The id the preference "profile" holds, and its change (saved at once).
std::string preferred_profile(store::PrefsStore& prefs);
void set_preferred_profile(store::PrefsStore& prefs, const std::string& id);

// The profile that is current now.
media::Profile current(store::RecordStore& records, store::PrefsStore& prefs);

// What the profile commands work on.
struct Services {
    store::RecordStore& records;
    store::PrefsStore& prefs;
    // Posts the states of areas above that follow the current profile, after a selection.
    std::function<void()> selected = {};
};

// "profiles.*".
void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::profiles
