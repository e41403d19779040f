// Device registration from the host readers' descriptions: which physical device stands behind a
// handle (its device id), what kind of collection it is, what it declares, and whether it can be
// a remote at all; and the removal of a handle, reported once the last handle of a device goes.
#pragma once

#include "remotes/raw_input.h"

#include <string_view>

namespace vt::remotes {

// The body of vt_remote_device_change: an arrival's description, or a removal's {"handle"}.
// Anything that isn't such JSON changes nothing.
void on_device_change(RawLayer& layer, std::string_view description, bool arrived);

} // namespace vt::remotes
