// The watch party's row: "party.call" posts its whole argument object to the party server of the
// plenwick service and answers the server's JSON. The interface chooses the action and its
// fields; the core neither checks nor adds any.
#pragma once

#include "http/client.h"

#include <string>

namespace vt::dispatch {
class CommandTable;
}

namespace vt::party {

inline constexpr char kNoAnswer[] = "Couldn't reach the watch party server.";
inline constexpr char kAnsweredPrefix[] = "The party server answered ";
inline constexpr std::string_view kPath = "/party/api.php";
inline constexpr auto kLimit = std::chrono::seconds(10);

struct Services {
    http::Client client;
    std::string base; // the party server's address, without the path
    async::Duration limit = kLimit;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::party
