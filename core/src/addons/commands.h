// The add-on command rows: "addons.*".
#pragma once

#include "http/client.h"

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::addons {

class CommunityCache;
class ManifestCache;

// What the add-on commands work on.
struct Services {
    store::RecordStore& records;
    store::PrefsStore& prefs; // names the current profile
    ManifestCache& manifests;
};

void register_commands(dispatch::CommandTable& table, Services services);

// What "addons.community" works on.
struct CommunityServices {
    store::RecordStore& records;
    store::PrefsStore& prefs; // names the current profile, whose add-ons are marked
    CommunityCache& cache;
    http::Client client;
};

void register_community_commands(dispatch::CommandTable& table, CommunityServices services);

} // namespace vt::addons
