// The command rows of the library ("library.*") and of watch progress ("progress.*").
#pragma once

#include <functional>
#include <string>

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct RecordStore;
}

namespace vt::library {

// The account pushes the commands start after their local change, each returning at once; the
// start-up hands in the accounts area's. An empty one is skipped.
struct AccountPushes {
    // (title type, title id, true to add or false to remove)
    std::function<void(const std::string& type, const std::string& id, bool add)> watchlist;
    // (type, video id, true to add or false to remove)
    std::function<void(const std::string& type, const std::string& video_id, bool add)> history;
};

// What the library and progress commands work on; the profile is the request's own.
struct Services {
    store::RecordStore& records;
    AccountPushes pushes = {};
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::library
