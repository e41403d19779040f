// The channel commands: the shown list with its groups and the favourite and recent channels
// still in it ("livetv.channels"), marking favourites ("livetv.favorite"), playing a channel
// ("livetv.play": its address and headers, and the recent list) and the archive addresses of a
// past programme ("livetv.catchup").
#pragma once

#include "livetv/state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::livetv {

// {"groups", "favorites", "recent", "channels"} written as compact JSON text under the read
// lock (a list of 100,000 channels is megabytes): groups in order of first appearance, the
// favourites in list order, the recent ones in stored order (both only of shown channels), the
// guided channels first. Each entry: {"id", "name", "group", "logo", "number", "catchupDays",
// "guide"}.
std::string channels_text(const LiveTvState& state);

// Every copy of id removed, then appended when on; saved. Null.
Json handle_favorite(const LiveTvState& state, const std::string& id, bool on);

// A copy of the first shown channel with id.
std::optional<Channel> find_channel(const LiveTvState& state, std::string_view id);
// Whether the player may be given url: a stream address (http, https, rtmp, rtmps, rtsp, udp or
// rtp), never a file or a player's own scheme that a playlist could name.
bool playable_address(std::string_view url);
// {"url", "headers", "name", "logo", "number"}; id moved to the front of the recent list. A
// channel whose address can't be played is refused and left out of the recent list.
Outcome handle_play(const LiveTvState& state, const std::string& id);
// {"urls", "headers", "name", "logo"}: the playable candidates to try in order.
Outcome handle_catchup(const LiveTvState& state, const std::string& id, std::int64_t start,
                       std::int64_t end);

inline constexpr std::size_t kMaxRecent = 30;
inline constexpr std::string_view kChannelGone = "That channel is gone. Refresh the channel list.";
inline constexpr std::string_view kNoCatchup = "This channel has no catch-up.";
inline constexpr std::string_view kNotPlayable = "This channel's address can't be played.";
inline constexpr std::string_view kNoArchive =
    "This channel's provider doesn't say how to play past programmes.";

} // namespace vt::livetv
