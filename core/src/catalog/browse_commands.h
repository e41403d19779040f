// The catalogue's rows that ask the installed add-ons and the profiles as well as TMDB:
// "search", "discover" and "warnings". They sit above the add-ons and the library, so they are
// a library of their own beside the catalogue's lower rows.
#pragma once

#include "http/client.h"

#include <memory>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::addons {
class ManifestCache;
}
namespace vt::tmdb {
struct Caches;
}
namespace vt::discover {
class DubLists;
}
namespace vt::warnings {
struct WarningsCache;
}

namespace vt::catalog {

struct BrowseServices {
    store::RecordStore& records;
    store::PrefsStore& prefs;
    addons::ManifestCache& manifests; // the add-ons' manifests for the search
    http::Client client;
    tmdb::Caches& tmdb;
    std::shared_ptr<discover::DubLists> dubs;
    std::shared_ptr<warnings::WarningsCache> warnings;
};

void register_browse_commands(dispatch::CommandTable& table, BrowseServices services);

} // namespace vt::catalog
