// What the start-up plugs in: the hub built over the stores at vt_init, the command rows, the
// state in every publish, and the service's start on the blocking pool.
#pragma once

#include "companion/hub.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::startup {
struct CoreApp;
}
namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::companion {

// init with the current profile's library in records (the watchlist push is a seam that does
// nothing until the accounts give one).
void init_with_stores(const std::filesystem::path& data_dir, std::string version,
                      std::shared_ptr<store::RecordStore> records,
                      std::shared_ptr<store::PrefsStore> prefs);

void area_commands(dispatch::CommandTable& table, startup::CoreApp&);
void area_publish(startup::CoreApp&);
void area_start(startup::CoreApp&);

} // namespace vt::companion
