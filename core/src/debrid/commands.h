// The rows of "debrid.startCode", "debrid.pollCode", "debrid.connectKey", "debrid.remove",
// "cloud.list" and "cloud.play", and the "debrid" state event.
#pragma once

#include "debrid/accounts.h"
#include "debrid/resolver.h"
#include "dispatch/command_table.h"

#include <memory>

namespace vt::debrid {

struct Services {
    std::shared_ptr<DebridService> debrid;
    std::shared_ptr<DebridResolver> resolver;
    // Refuses the sign-ins and removals, which change the household's accounts.
    dispatch::Guard household = nullptr;
};

void register_commands(dispatch::CommandTable& table, Services services);

// Posts "debrid" with the five services (only when its text changed), in change order.
void publish(const DebridService& debrid);

} // namespace vt::debrid
