// A stream's debrid mark: whether a debrid service holds the stream's torrent, and which service
// said so. The stream gathering fills it; the stream rows write it.
#pragma once

#include "runtime/json.h"

#include <optional>
#include <string>

namespace vt::media {

struct DebridMark {
    std::optional<bool> cached;
    std::optional<std::string> provider;
    std::optional<std::string> providerShort;
};

// Null for no mark, else every key, null where unknown.
Json write_debrid_mark(const std::optional<DebridMark>& m);

} // namespace vt::media
