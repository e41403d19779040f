// Starting a local torrent stream: the magnet link, the file to play, the engine's steps, and
// the play answer that points the player at the streaming server.
#pragma once

#include "addons/resources.h"
#include "runtime/headers.h"
#include "streams/play_answer.h"
#include "torrent/engine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::torrent {

inline constexpr std::string_view kNoTorrent = "This source has no torrent to play.";
inline constexpr std::string_view kNobodySharing =
    "No one is sharing this torrent right now. Try another source.";
inline constexpr std::string_view kDidntStart = "The torrent didn't start";
inline constexpr std::string_view kStartStopped = "The torrent's start was stopped.";

// What a start tells while it waits for the torrent: the peers found so far (on every change,
// and once as the wait begins). Called from any thread.
using PeersFound = std::function<void(int peers)>;

// The six built-in trackers (configurable as endpoints); none in the quiet profile.
std::vector<std::string> builtin_trackers(bool quiet);

// The entries of sources that start with "tracker:", without it, in order.
std::vector<std::string> tracker_sources(const std::vector<std::string>& sources);

// "magnet:?xt=urn:btih:{hash}" and one "&tr=" per tracker of sources, then per built-in one.
std::string magnet_link(std::string_view hash, const std::vector<std::string>& sources,
                        const std::vector<std::string>& builtin);

struct TorrentFile {
    std::string path; // lower-cased UTF-8
    std::uint64_t index = 0;
    std::uint64_t length = 0;
};

bool is_video_file(std::string_view path);
// An occurrence of tag with no ASCII digit right before or after it.
bool has_episode_tag(std::string_view path, std::string_view tag);
// The episode's file when the season and episode are known and a video file holds its tag,
// else the largest video file, else the largest file; "torrent is not resolved" without files.
tl::expected<std::uint64_t, std::string>
choose_file(const std::optional<std::vector<TorrentFile>>& files,
            std::optional<std::int32_t> season, std::optional<std::int32_t> episode);

struct StreamStart {
    std::string url;
    Headers headers; // {"Authorization": …}
};

// Adds the torrent (hash: 40 lower-case hex digits), waits for it, selects the file and answers
// its local address. Starts of one hash run one at a time; a torrent that never got ready is
// deleted only when this start added it and nothing else uses it. A cancelled token ends the
// wait at once ("The torrent's start was stopped."), and the torrent goes as after a time-out.
awaitable<tl::expected<StreamStart, std::string>>
start_stream(std::shared_ptr<Holder> holder, std::string hash,
             std::optional<std::uint64_t> file_index, std::vector<std::string> sources,
             std::optional<std::int32_t> season, std::optional<std::int32_t> episode,
             async::CancelToken cancel = {}, PeersFound peers = {});

// The play answer of a torrent stream: {ok, url, title "{label} · Torrent", headers,
// bingeGroup, source, torrent} or {ok: false, message}.
awaitable<streams::play::PlayStart>
open_torrent(std::shared_ptr<Holder> holder, addons::Stream stream, std::string addon_name,
             std::optional<std::int32_t> season, std::optional<std::int32_t> episode,
             std::optional<std::string> binge_group, async::CancelToken cancel = {},
             PeersFound peers = {});

} // namespace vt::torrent
