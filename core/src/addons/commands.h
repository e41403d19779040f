// The add-on command rows: addons.*, meta.find and series.meta.
#pragma once

#include "lib.h"

namespace vt::addons {

void register_commands(lib::CommandTable& table);

} // namespace vt::addons
