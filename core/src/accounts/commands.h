// The accounts area's rows: "plenwick.startLink", "plenwick.cancelLink", "plenwick.sync" and
// "plenwick.signOut", each answering null before its work ends; the work reports through the
// "plenwick" state event; "stremio.login", "stremio.sync" and "stremio.disconnect" the same,
// reporting through "stremio".
#pragma once

#include "accounts/plenwick.h"
#include "accounts/stremio.h"
#include "dispatch/command_table.h"

#include <memory>

namespace vt::accounts {

struct Services {
    std::shared_ptr<PlenwickSync> plenwick{};
    std::shared_ptr<StremioSync> stremio{};
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::accounts
