// The accounts area's rows: "plenwick.startLink", "plenwick.cancelLink", "plenwick.sync" and
// "plenwick.signOut", each answering null before its work ends; the work reports through the
// "plenwick" state event.
#pragma once

#include "accounts/plenwick.h"
#include "dispatch/command_table.h"

#include <memory>

namespace vt::accounts {

struct Services {
    std::shared_ptr<PlenwickSync> plenwick;
};

void register_commands(dispatch::CommandTable& table, Services services);

} // namespace vt::accounts
