// Engines for the torrent tests: quiet, each in a folder of its own, never stopped (as in the
// core, an engine lives until the process ends).
#pragma once

#include "seeder.h"
#include "torrent/engine.h"
#include "torrent/session.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <atomic>

namespace vt::test {

inline std::filesystem::path engine_folder() {
    static std::atomic<int> next{0};
    return scratch_root() / std::to_string(++next) / std::string(torrent::kSessionFolder);
}

inline std::shared_ptr<torrent::Holder>
quiet_holder(std::chrono::milliseconds ready_wait = std::chrono::seconds(30)) {
    torrent::Config config;
    config.folder = engine_folder();
    config.quiet = true;
    config.ready_wait = ready_wait;
    return std::make_shared<torrent::Holder>(config);
}

inline std::shared_ptr<const torrent::TorrentEngine> started(std::shared_ptr<torrent::Holder> h) {
    auto engine = async::block_on(torrent::ensure_engine(h));
    if (!engine) throw std::runtime_error(engine.error());
    return *engine;
}

// The hashes of the engine's torrents, lower-case hex.
inline std::vector<std::string> hashes_in(const torrent::TorrentEngine& engine) {
    std::vector<std::string> out;
    for (auto& h : engine.session->lt().get_torrents())
        out.push_back(torrent::hex_of(h.info_hashes().v1));
    std::sort(out.begin(), out.end());
    return out;
}

// Adds the seeder's lonely torrent with its metadata: ready at once, no peer ever.
inline libtorrent::torrent_handle add_lonely(const torrent::TorrentEngine& engine) {
    libtorrent::add_torrent_params p;
    p.ti = std::make_shared<libtorrent::torrent_info>(seeder().lonely_torrent.string());
    p.save_path = engine.session->config().folder.string();
    return engine.session->lt().add_torrent(std::move(p));
}

} // namespace vt::test
