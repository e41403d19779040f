// The one list of the areas that have commands. Each area registers its own rows in its own
// file through <area>::register_commands(lib::CommandTable&); add a line here when one arrives.
#include "addons/commands.h"
#include "ambient.h"
#include "app.h"
#include "integrations.h"
#include "repos/commands.h"
#include "updater.h"

namespace vt::app {

std::shared_ptr<const lib::CommandTable> build_commands() {
    auto table = std::make_shared<lib::CommandTable>();
    ambient::register_commands(*table);
    integrations::register_commands(*table);
    updater::register_commands(*table);
    repos::register_commands(*table);
    addons::register_commands(*table);
    return table;
}

} // namespace vt::app
