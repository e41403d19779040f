// The command rows of the library ("library.*") and of watch progress ("progress.*").
#pragma once

namespace vt::dispatch {
class CommandTable;
}
namespace vt::store {
struct RecordStore;
}

namespace vt::library {

// What the library and progress commands work on; the profile is the request's own.
struct Services {
    store::RecordStore& records;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::library
