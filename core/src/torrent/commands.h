// The "torrent." command rows: "torrent.stop", "torrent.stats", "torrent.keepOnly".
#pragma once

#include "torrent/engine.h"

#include <memory>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::torrent {

struct Services {
    std::shared_ptr<Holder> engine;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::torrent
