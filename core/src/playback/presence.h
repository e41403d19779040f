// Where the Discord activity goes: the Discord client's local socket, reached from a thread of
// its own ("discord"), so neither a missing nor a stuck client holds up a report.
#pragma once

#include "runtime/json.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vt::store {
struct PrefsStore;
}

namespace vt::playback::discord {

class Presence {
  public:
    virtual ~Presence() = default;
    // Shows activity as the user's presence. Queued; never waits.
    virtual void show(Json activity) = 0;
    // Takes a shown presence away (nothing when none was shown). Queued; never waits.
    virtual void clear() = 0;
};

// The application identity registered with Discord, read when a message is delivered; without
// one nothing is sent.
using ClientId = std::function<std::optional<std::string>()>;

// VANTREL_DISCORD_CLIENT_ID, else the preference "player" → "_discordClientId"; no built-in id.
std::optional<std::string> client_id(store::PrefsStore& prefs);

// Delivery over the local IPC: "discord-ipc-0" … "-9" in $XDG_RUNTIME_DIR (else the temporary
// folder), only a socket owned by this user; a handshake with the client id, then one
// SET_ACTIVITY frame a message. A failed delivery drops the message; the next one connects again.
std::unique_ptr<Presence> ipc_presence(ClientId client_id);

} // namespace vt::playback::discord
