// The skip area's row of the command table: "skip.segments".
#pragma once

#include "http/client.h"

#include <memory>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::skip {

struct Caches;

struct Services {
    http::Client client;
    std::shared_ptr<Caches> caches;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::skip
