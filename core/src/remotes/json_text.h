// JSON written as text on the remote layer's hot paths (the button engine's events, the
// "remotes" state, "remotes.json"), where building a DOM only to dump it is most of the cost.
// The text is the same as json::dump of the same value: strings that need no escaping are
// copied, any other goes through nlohmann (its escapes, invalid UTF-8 replaced).
#pragma once

#include "runtime/json.h"

#include <string>
#include <string_view>

namespace vt::remotes {

// s as a JSON string.
void append_string(std::string& out, std::string_view s);

inline void append_bool(std::string& out, bool b) {
    out += b ? "true" : "false";
}

} // namespace vt::remotes
