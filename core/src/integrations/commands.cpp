// "integrations.info" answers what this build can connect.
#include "integrations/integrations.h"
#include "vantrel_names.h"

#include "dispatch/command_table.h"

namespace vt::integrations {
namespace {

awaitable<Outcome> handle_info(dispatch::Request) {
    co_return info();
}

} // namespace

void register_commands(dispatch::CommandTable& table) {
    table.add(names::cmd::integrations_info, &handle_info);
}

} // namespace vt::integrations
