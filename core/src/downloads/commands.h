// The eight "downloads." command rows.
#pragma once

#include <memory>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
}
namespace vt::platform {
class FileManager;
}

namespace vt::downloads {

struct DownloadsState;

struct Services {
    std::shared_ptr<DownloadsState> state; // null: every row answers "Downloads aren't ready"
    store::PrefsStore* prefs = nullptr;    // the player setting "downloadFolder"
    std::shared_ptr<platform::FileManager> files;
};

// Adds the rows under the declared "downloads." prefix and its readiness test.
void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::downloads
