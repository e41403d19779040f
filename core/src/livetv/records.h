// Live TV's records: a source of the user (an M3U playlist or an Xtream Codes account) with its
// JSON reader and writer side by side, a guide programme's JSON, a loaded channel, and the names
// of the cache files a source owns.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vt::livetv {

// Unused fields of a kind stay empty (0 for the offset).
struct Source {
    std::string id;   // "s" + 12 lower-case hex digits when made here
    std::string kind; // exactly "xtream" for an Xtream account; anything else is a playlist
    std::string name;
    std::string url;
    std::string epgUrl;
    std::string server;
    std::string username;
    std::string password; // plain in memory; sealed by platform::protect in the JSON
    std::int64_t serverOffsetMs = 0;
};

bool is_xtream(const Source& source);

// All nine keys in field order; the password sealed (the empty one as "").
Json write_source(const Source& source);
Json write_sources_value(const std::vector<Source>& sources);
// An object (unknown keys skipped) or an array of at most nine values by position; a text field
// must be a JSON text, the offset a JSON integer in range; "id", "kind" and "name" are required.
tl::expected<Source, std::string> read_source(const Json& value);
// Every element or the first failure.
tl::expected<std::vector<Source>, std::string> read_sources_value(const Json& value);
// A stored list as text, with a member name given twice in a source refused ("duplicate field").
tl::expected<std::vector<Source>, std::string> read_sources_text(std::string_view text);

struct Program {
    std::string title;
    std::optional<std::string> desc;
    std::int64_t start = 0;
    std::int64_t end = 0;
};
// "start", "end", "title" and "desc" (left out when there is none).
Json write_program(const Program& program);

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Channel {
    std::string id; // "<source id>:<12 hex>" for playlists
    std::string sourceId;
    std::string name;
    std::string group;
    std::string url;
    std::optional<std::string> logo;
    std::optional<std::string> tvgId;
    std::optional<std::string> number;
    std::optional<std::string> catchupType;
    std::optional<std::string> catchupSource;
    std::int64_t catchupDays = 0; // 0 to 7
    std::optional<std::string> country;
    std::optional<std::int64_t> streamId;
    std::optional<std::string> guideKey;
    Headers headers; // request headers for playing; a name at most once
};

// Whether id has the form every id made here has: "s" and 12 lower-case hex digits. Cache file
// names are made only from such ids, so no stored text reaches a path.
bool is_cache_id(std::string_view id);
// "<id>.m3u", "<id>-streams.json", "<id>-guide-<12 hex of the URL's SHA-256>.xml"; nothing for
// an id that is not a cache id.
std::optional<std::string> playlist_file(std::string_view id);
std::optional<std::string> streams_file(std::string_view id);
std::optional<std::string> guide_file(std::string_view id, std::string_view guide_url);
// Whether name is one of the cache files of id.
bool is_file_of(std::string_view name, std::string_view id);

} // namespace vt::livetv
