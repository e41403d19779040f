// One row of the stream list (a StreamEntry) and the rule that says whether a stream can start.
#pragma once

#include "addons/resources.h"
#include "runtime/json.h"
#include "streams/traits.h"

#include <functional>
#include <string>

namespace vt::streams::play {

// The player setting torrentDirect (torrents may play from the built-in engine), as the start-up
// hands it in; read once per view or ranking, never per stream. Unset: off.
using TorrentDirect = std::function<bool()>;
inline bool torrent_direct_on(const TorrentDirect& direct) {
    return direct && direct();
}

// A non-blank url; or a non-blank infoHash with a debrid mark whose cached is not false, or
// with torrentDirect on.
bool is_playable(const addons::Stream& stream, bool torrent_direct = false);

// The row's traits object: qualityLabel, sizeLabel, hdr, dolbyVision, remux, english,
// language, dub.
Json stream_traits(const ranking::StreamTraits& traits);

// {key, addonName, name, title, description, playable, torrent, debrid, best, lastUsed, traits}.
Json stream_row(std::string key, const std::string& addon_name, const addons::Stream& stream,
                bool best, bool last_used, bool torrent_direct = false);
// The same with the stream's traits parsed already.
Json stream_row(std::string key, const std::string& addon_name, const addons::Stream& stream,
                const ranking::StreamTraits& traits, bool best, bool last_used,
                bool torrent_direct = false);

} // namespace vt::streams::play
