// The catalogue's command rows: "tmdb.*", "image", the title look-ups "meta.find" and
// "series.meta", and the prefixless "search", "discover" and "warnings", which also ask the
// installed add-ons and the profiles.
#pragma once

#include "catalog/titles.h"
#include "http/client.h"

#include <memory>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::images {
struct ImageCache;
}
namespace vt::addons {
class ManifestCache;
class SeriesCache;
} // namespace vt::addons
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

struct Services {
    store::RecordStore& records; // holds the TMDB key
    store::PrefsStore& prefs;
    addons::ManifestCache& manifests; // the add-ons' manifests; its client makes the look-ups
    addons::SeriesCache& series;
    http::Client client;
    tmdb::Caches& tmdb;
    std::shared_ptr<images::ImageCache> images;
    std::shared_ptr<discover::DubLists> dubs;
    std::shared_ptr<warnings::WarningsCache> warnings;
};

void register_commands(dispatch::CommandTable& table, Services services);

// Only "meta.find" and "series.meta", for a table that needs the look-ups alone;
// register_commands adds them with the others.
void register_title_commands(dispatch::CommandTable& table, TitleServices services);

} // namespace vt::catalog
