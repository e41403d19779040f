// Turning one chosen stream into the answer of a play request, and "streams.play": the row's
// stream copied out of its session, opened, and a playing answer remembered.
#pragma once

#include "streams/gathering.h"
#include "streams/play_answer.h"
#include "streams/play_services.h"

namespace vt::debrid {
class SilentServices;
}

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

// A direct link plays as given with its proxy headers. A torrent goes to the debrid services
// (the episode's file chosen by the video's season and episode), except that without a debrid
// mark and with torrentDirect on it goes straight to the local engine, which also takes it when
// the services give no link and torrentDirect is on. Anything else can't play here. Never
// fails: a source that doesn't play is {ok: false, message}. A best play hands in its token
// (every wait of the opening ends with it), the services that fell silent during it and who
// hears of a torrent's peers while the engine waits for it.
awaitable<PlayStart> open_source(PlayServices services, std::string video_id,
                                 std::string addon_name, media::MetaPreview title,
                                 addons::Stream stream, async::CancelToken cancel = {},
                                 std::shared_ptr<debrid::SilentServices> silent = {},
                                 PeersFound peers = {});

// "streams.play": the PlayStart of the row `key` of token's list, or "That source is no longer
// available."; a playing answer is remembered as the video's link and the title's source.
awaitable<Json> play_stream(Services services, PlayServices play, std::int64_t token,
                            std::string key);

} // namespace vt::streams::play
