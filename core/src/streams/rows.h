// One row of the stream list (a StreamEntry) and the rule that says whether a stream can start.
#pragma once

#include "addons/resources.h"
#include "runtime/json.h"
#include "streams/traits.h"

#include <atomic>
#include <string>

namespace vt::streams::play {

// The player setting torrentDirect: torrents may play from the built-in engine. False until the
// player settings set it; read without a lock, once per stream.
extern std::atomic<bool> TORRENT_DIRECT;

// A non-blank url; or a non-blank infoHash with a debrid mark whose cached is not false, or
// with torrentDirect on.
bool is_playable(const addons::Stream& stream);

// The row's traits object: qualityLabel, sizeLabel, hdr, dolbyVision, remux, english,
// language, dub.
Json stream_traits(const ranking::StreamTraits& traits);

// {key, addonName, name, title, description, playable, torrent, debrid, best, lastUsed, traits}.
Json stream_row(std::string key, const std::string& addon_name, const addons::Stream& stream,
                bool best, bool last_used);
// The same with the stream's traits parsed already.
Json stream_row(std::string key, const std::string& addon_name, const addons::Stream& stream,
                const ranking::StreamTraits& traits, bool best, bool last_used);

} // namespace vt::streams::play
