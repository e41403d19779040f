// What opening a source and best play reach beyond the stream lists: the debrid resolver, the
// built-in torrent engine, the torrentDirect setting and the time limits of a best-play
// gathering. The engine's area sits above this one, so the start-up hands in its two calls.
#pragma once

#include "addons/resources.h"
#include "runtime/async.h"
#include "streams/play_answer.h"
#include "streams/rows.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vt::debrid {
class DebridResolver;
}

namespace vt::streams::play {

// What a torrent's start tells while it waits: the peers found so far.
using PeersFound = std::function<void(int peers)>;

struct TorrentEngine {
    // Starts a local stream of the torrent: (stream, add-on name, season, episode, binge group,
    // the token of the play that asks, which ends its wait at once, and who hears of its peers).
    using Open = std::function<awaitable<PlayStart>(
        addons::Stream, std::string, std::optional<std::int32_t>, std::optional<std::int32_t>,
        std::optional<std::string>, async::CancelToken, PeersFound)>;
    // Stops the torrent behind a local stream link.
    using Stop = std::function<awaitable<void>(std::string)>;
    Open open;
    Stop stop;
};

struct BestLimits {
    async::Duration first_phase = std::chrono::seconds(10); // collecting before the first ranking
    async::Duration per_addon = std::chrono::seconds(30);   // one add-on's stream request
};

struct PlayServices {
    std::shared_ptr<debrid::DebridResolver> resolver; // none: no debrid service can be asked
    TorrentEngine torrents;                           // unset: no local engine
    TorrentDirect torrent_direct;                     // unset: torrents need a debrid service
    BestLimits limits;
};

} // namespace vt::streams::play
