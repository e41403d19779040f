// The answer of every play request (PlayStart) and the record of which stream of which add-on
// played (PlaySource), as the core writes them.
#pragma once

#include "addons/resources.h"
#include "runtime/headers.h"
#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vt::streams::play {

struct PlaySource {
    std::string addon;
    std::optional<std::string> url;
    std::optional<std::string> infoHash; // lower-cased, not trimmed
    std::optional<std::int32_t> fileIdx;
    std::optional<std::string> bingeGroup;
    std::optional<std::string> name;
    bool operator==(const PlaySource&) const = default;
};

// A playing answer writes url, title, headers and bingeGroup (null when absent), then source
// when there is one, then torrent and cached only when true. One that does not play is
// exactly {ok: false, message}.
struct PlayStart {
    bool ok = false;
    std::optional<std::string> url;
    std::optional<std::string> title;
    std::optional<Headers> headers;
    std::optional<std::string> bingeGroup;
    std::optional<PlaySource> source;
    bool torrent = false; // played through the built-in torrent engine
    bool cached = false;  // taken from the link cache
    std::string message;  // why it does not play
};

PlayStart play_failure(std::string message);

PlaySource describe_source(const addons::Stream& stream, const std::string& addon_name);

Json write_play_source(const PlaySource& source);
Json write_play_start(const PlayStart& answer);

} // namespace vt::streams::play
