#pragma once
// The program's DisplaySeat for the Display page: Qt's displays, the start-up's remembered
// monitor and its window.

#include "features/settings/display_seat.h"

#include <memory>

class Startup;

namespace vt::shell {

std::unique_ptr<settings::DisplaySeat> programDisplays(Startup& startup);

} // namespace vt::shell
