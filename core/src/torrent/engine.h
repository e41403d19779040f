// The built-in torrent engine: one libtorrent session per process, started on first need, with
// its streaming server on 127.0.0.1. This header holds plain types only; libtorrent and Beast
// stay in the area's .cpp files.
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::torrent {

inline constexpr std::string_view kSessionFolder = "vantrel-torrents";
inline constexpr std::string_view kUserName = "vantrel";

// How the engine runs. quiet: no DHT, LSD, UPnP, NAT-PMP or built-in trackers, peers on
// 127.0.0.1 only (VANTREL_TORRENT_QUIET=1, set by every test and benchmark).
struct Config {
    std::filesystem::path folder; // the session folder
    bool quiet = false;
    std::chrono::milliseconds ready_wait{60'000}; // a stream start's wait for the torrent
    std::chrono::milliseconds piece_wait{60'000}; // a reader's wait for one piece
};

// The configuration of the core: the session folder in cache_dir, quiet from the environment.
Config default_config(const std::filesystem::path& cache_dir);

class Session; // the libtorrent session and its bookkeeping (session.h, inside this area)

class Passes; // passes.h

// The running engine, shared by every caller for the rest of the process.
struct TorrentEngine {
    std::string authorization; // "Basic " + base64(user ":" password)
    std::string password;      // a UUID v4, new at every start
    std::uint16_t port = 0;    // the streaming server on 127.0.0.1
    std::shared_ptr<Session> session;
    std::shared_ptr<Passes> passes; // the per-launch addresses the server takes
};

// The engine cell with its start lock. Once filled it never changes; a failed start leaves it
// empty and the next caller tries again.
class Holder {
  public:
    explicit Holder(Config config);
    const Config& config() const { return config_; }
    // The engine, null while it has not started.
    std::shared_ptr<const TorrentEngine> running() const;

  private:
    friend awaitable<tl::expected<std::shared_ptr<const TorrentEngine>, std::string>>
    ensure_engine(std::shared_ptr<Holder> holder);
    struct State;
    Config config_;
    std::shared_ptr<State> state_;
};

using EngineResult = tl::expected<std::shared_ptr<const TorrentEngine>, std::string>;

// The core's holder: empties the session folder left by an earlier run (the engine itself
// starts on first need) and holds default_config(cache_dir).
std::shared_ptr<Holder> open_holder(const std::filesystem::path& cache_dir);

// The running engine; the first call starts it ("The torrent engine didn't start: {}").
awaitable<EngineResult> ensure_engine(std::shared_ptr<Holder> holder);

// "torrent.stats": {peers, mbps, progress, total}.
struct TorrentStats {
    std::optional<std::int64_t> peers;
    std::optional<double> mbps;
    std::optional<std::int64_t> progress;
    std::optional<std::int64_t> total;
};
Json write_stats(const TorrentStats& stats);

// A stream address of the running engine given as one that needs no credential and works only
// while `hold` lives: for a program whose command line every local user can read.
struct StreamPass {
    std::string url;
    std::shared_ptr<const void> hold;
};
// None when the engine isn't running or the address isn't one of its streams.
std::optional<StreamPass> stream_pass(const Holder& holder, const std::string& url);

// Deletes the torrent of a stream address with its files (starting the engine if need be).
awaitable<void> stop_stream(std::shared_ptr<Holder> holder, std::string url);
// The statistics of a stream address's torrent; none when there is no such torrent.
awaitable<std::optional<TorrentStats>> stream_stats(std::shared_ptr<Holder> holder,
                                                    std::string url);
// Deletes every torrent but the one url streams (all of them without an id); nothing when the
// engine never started.
awaitable<void> keep_only(std::shared_ptr<Holder> holder, std::string url);

// The session folder's preparation: created 0700 when absent; refused when it is a symbolic
// link, not a directory or not the user's.
tl::expected<void, std::string> prepare_session_dir(const std::filesystem::path& folder);
// Removes the session folder and everything in it without following links; failures ignored.
void clear_session_dir(const std::filesystem::path& folder);

} // namespace vt::torrent
