// The player area's rows of the command table and its state.
#pragma once

#include <functional>
#include <string>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
}

namespace vt::player {

// What the player commands work on.
struct Services {
    store::PrefsStore& prefs;
    // Told the key after every successful "player.set".
    std::function<void(const std::string& key)> changed = {};
};

// "player.settings", "player.set", "subtitles.setChoice" and "subtitles.choice".
void register_commands(dispatch::CommandTable& table, Services services);

// Posts the state "playerSettings".
void publish_settings(store::PrefsStore& prefs);

} // namespace vt::player
