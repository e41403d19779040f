// The catalogue's command rows: "tmdb.*" and "image".
#pragma once

#include "http/client.h"

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct RecordStore;
}

namespace vt::catalog {

struct Services {
    store::RecordStore& records; // holds the TMDB key
    http::Client client;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::catalog
