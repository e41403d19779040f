// The companion's state object, the ways the core reaches connected phones, and the handlers
// of the interface's commands.
#pragma once

#include "companion/hub.h"

#include <cstdint>
#include <string>

namespace vt::companion {

// {"enabled","running","failure","name","address","connected","pin","pinFor","devices"}.
Json build_state(const CompanionHub& hub);
// Posts build_state as "companionState" when it changed, in change order (the hub's published
// state).
void publish_state(const CompanionHub& hub);

// Queues value for connection n; a connection that is gone is skipped. A queue past its limit
// drops that connection.
void send_to(CompanionHub& hub, std::uint64_t n, const Json& value);
// Queues text on one connection's outbox; the caller holds the connections lock.
void queue_text(CompanionHub& hub, std::uint64_t n, Conn& conn, std::string text);

// Whether two JSON values are the same description: objects by keys and values whatever the
// order, numbers by value and kind (1 and 1.0 differ).
bool same_json(const Json& a, const Json& b);
// A copy of the description with "t" set to "screen", in place when it had one, else last.
Json screen_message(const Json& description);

void handle_set_enabled(const HubPtr& hub, bool on);
void handle_screen(CompanionHub& hub, const Json& description);
void handle_cancel_pin(CompanionHub& hub);
void handle_forget(CompanionHub& hub, const std::string& id);

// Starts the phone service when it is enabled and not running; posts the state in every case.
// A port that can't be opened is logged and leaves the service stopped.
void start(const HubPtr& hub);

} // namespace vt::companion
