// "integrations.info" answers what this build can connect.
#include "integrations/integrations.h"
#include "names/integrations.h"

#include "dispatch/command_table.h"

namespace vt::integrations {
namespace {

awaitable<Outcome> handle_info(Services services, dispatch::Request) {
    co_return info(services);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::integrations_info, dispatch::with(std::move(services), handle_info));
}

} // namespace vt::integrations
