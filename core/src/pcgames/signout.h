// Signing out of a store, and stopping a running sign-in.
#pragma once

#include "pcgames/state.h"

#include <string>

namespace vt::pcgames {

// "pcgames.logout": the store's tool signs out (gog runs none), its sign-in file goes, its name
// and games are dropped, saved and posted. Never fails: failing tools and missing files are
// passed over, and any other store id only drops its entries.
awaitable<void> handle_logout(StatePtr state, std::string store);

// "pcgames.cancelLogin": stops the run registered as "login", when one runs.
awaitable<void> handle_cancel_login(StatePtr state);

} // namespace vt::pcgames
