// The ambient slideshow's settings: whether it starts when the interface is idle and after how
// many minutes. Published as the state "ambient"; changed by "ambient.set".
#pragma once

#include "runtime/json.h"

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
}

namespace vt::ambient {

// {"enabled": bool, "timeoutMinutes": int, "options": [1, 2, 5, 10, 15, 30]}, from a snapshot.
Json ambient_settings(store::PrefsStore& prefs);

// What the ambient commands work on.
struct Services {
    store::PrefsStore& prefs;
};

// "ambient.set".
void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::ambient
