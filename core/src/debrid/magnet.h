// The magnet link handed to a debrid service when a torrent is added.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vt::debrid {

// "magnet:?xt=urn:btih:<hash>", "&dn=" with a name that isn't blank, then one "&tr=" for each
// distinct tracker among sources (trimmed, "tracker:" dropped, "dht:" sources and empty ones
// left out); the values form-encoded.
std::string magnet_link(const std::string& info_hash, const std::optional<std::string>& name,
                        const std::optional<std::vector<std::string>>& sources);

} // namespace vt::debrid
