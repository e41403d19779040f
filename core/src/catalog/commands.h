// The catalogue's command rows: "tmdb.*" and "image".
#pragma once

#include "http/client.h"

#include <memory>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct RecordStore;
}
namespace vt::images {
struct ImageCache;
}

namespace vt::catalog {

struct Services {
    store::RecordStore& records; // holds the TMDB key
    http::Client client;
    std::shared_ptr<images::ImageCache> images;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::catalog
