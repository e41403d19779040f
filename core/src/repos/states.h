// The current profile's states, published by the background task.
#pragma once

#include "background.h"

#include <memory>

namespace vt::repos {

// Posts "profiles", "library", "progress" and "addons" of the current profile (each only when
// its text changed) and fills in the facts the background task's keys are made of. A profile
// publisher of the background hooks.
void publish_profile_states(const std::shared_ptr<CoreApp>& app, app::ProfileFacts& facts);

} // namespace vt::repos
