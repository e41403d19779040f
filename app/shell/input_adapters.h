#pragma once
// The interface's implementations of remote input's surroundings.

#include "episode_alerts.h"
#include "input_env.h"
#include "links.h"
#include "qt_links.h"

#include <memory>

namespace vt::input {

using bridge::coreAdapter;
using bridge::QtClock;

std::unique_ptr<ShellLink> shellAdapter();
std::unique_ptr<LinkActions> linkActions(CoreLink& core);
std::unique_ptr<AlertActions> alertActions();

} // namespace vt::input
