// The ambient slideshow's settings: whether it starts when the interface is idle and after how
// many minutes. Published as the state "ambient"; changed by "ambient.set".
#pragma once

#include "json.h"

namespace vt {
struct CoreApp;
namespace lib {
class CommandTable;
}
} // namespace vt

namespace vt::app {

struct PrefsStore;

// {"enabled": bool, "timeoutMinutes": int, "options": [1, 2, 5, 10, 15, 30]}, from a snapshot.
Json ambient_settings(PrefsStore& prefs);
Json ambient_settings(CoreApp& app);

} // namespace vt::app

namespace vt::ambient {

// "ambient.set".
void register_commands(lib::CommandTable& table);

} // namespace vt::ambient
