// A device's arrival and removal as the registry sees them: collections of one device merge into
// one live entry, a remote is announced once a run ("remoteConnected", never for devices found
// at start-up), and a removal waits on the core's clock to see whether the device comes back.
#pragma once

#include "remotes/registry.h"

#include <cstdint>
#include <string>

namespace vt::remotes {

// One collection of a device arrived. announce: false during the start-up enumeration.
void on_device_connected(Remotes& remotes, LiveDevice device, bool announce);
void on_device_connected(LiveDevice device, bool announce);

// The last handle of a device went away: the device stays live while a thread of its own waits
// `disconnect_wait` for it to come back. A device that was not live is left alone. When no thread
// can be started the device is removed at once.
void on_device_removed(Remotes& remotes, const std::string& id);
void on_device_removed(const std::string& id);

// The removal check: after the wait, removes the device when generation is still its pending
// removal (it did not come back, and no newer removal replaced this one).
void confirm_disconnect(Remotes& remotes, const std::string& id, std::uint64_t generation);

} // namespace vt::remotes
