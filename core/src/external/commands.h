// The outside players' rows: "external.players", "external.launch" and "external.close".
#pragma once

#include "external/detect.h"

#include <functional>
#include <optional>
#include <string>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::external {

class Launcher;

struct PassedAddress;

struct Services {
    Launcher* launcher; // outlives the table
    std::function<Places()> places;
    // A local torrent stream's address for one launch; none when the engine can't give one.
    std::function<std::optional<PassedAddress>(const std::string& url)> pass = {};
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::external
