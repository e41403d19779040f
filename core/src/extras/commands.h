// The extras area's rows: the MDBList key and ratings ("mdblist.setKey", "mdblist.status",
// "ratings") and the recent searches ("search.history", "search.remember",
// "search.clearHistory").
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

namespace vt::extras {

class RatingsCache;

struct Services {
    store::RecordStore& records;
    store::PrefsStore& prefs;
    http::Client client;
    std::shared_ptr<RatingsCache> ratings; // made for the table when none is given
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::extras
