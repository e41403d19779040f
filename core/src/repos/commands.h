// The command rows of profiles, the library and watch progress.
#pragma once

#include "lib.h"

namespace vt::repos {

void register_profile_commands(lib::CommandTable& table);
void register_library_commands(lib::CommandTable& table);
// Every row above.
void register_commands(lib::CommandTable& table);

} // namespace vt::repos
