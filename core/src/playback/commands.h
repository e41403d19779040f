// The playback area's rows of the command table: "playback.update" and "playback.stop".
#pragma once

#include <memory>
#include <string>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
}

namespace vt::playback {

struct Playback;

struct Services {
    std::shared_ptr<Playback> playback;
    std::shared_ptr<store::PrefsStore> prefs;
};

void register_commands(dispatch::CommandTable& table, Services services);

// What follows a successful "player.set": the Discord presence follows "discord".
void setting_changed(Services services, const std::string& key);

} // namespace vt::playback
