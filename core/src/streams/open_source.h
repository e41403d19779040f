// Turning one chosen stream into the answer of a play request, and "streams.play": the row's
// stream copied out of its session, opened, and a playing answer remembered.
#pragma once

#include "streams/gathering.h"
#include "streams/play_answer.h"

namespace vt::streams::play {

inline constexpr const char* kOpensOutside =
    "This source opens outside the app and can't play here.";
inline constexpr const char* kNoDebridService =
    "Connect a debrid service in Settings → Debrid to play torrents.";
inline constexpr const char* kSourceGone = "That source is no longer available.";

// behaviorHints.proxyHeaders.request as text values, in order; entries without a text value,
// and entries whose name or value holds CR, LF or NUL (they would split the player's request),
// are left out.
Headers proxy_headers(const addons::Stream& stream);

// A direct link plays as given with its proxy headers; a torrent needs a debrid service, and
// none is connected yet; anything else can't play here.
PlayStart open_source(const addons::Stream& stream, const std::string& addon_name);

// "streams.play": the PlayStart of the row `key` of token's list, or "That source is no longer
// available."; a playing answer is remembered as the video's link and the title's source.
Json play_stream(const Services& services, std::int64_t token, std::string_view key);

} // namespace vt::streams::play
