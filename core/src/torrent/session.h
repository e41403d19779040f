// The libtorrent session behind the engine and what the area keeps beside it. Included only by
// this area's .cpp files: it brings libtorrent in.
//
// Threads: libtorrent runs its own; one engine thread drains the alerts and bumps `changed`, so
// tasks waiting on the runtime look again. Every synchronous libtorrent call is made on the
// blocking pool (async::run_blocking), never on a runtime thread. The maps below are guarded by
// `m_`.
#pragma once

#include "torrent/engine.h"

#include <libtorrent/session.hpp>
#include <libtorrent/sha1_hash.hpp>
#include <libtorrent/torrent_handle.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vt::torrent {

namespace lt = libtorrent;

// Every setting the engine changes from libtorrent's defaults.
lt::settings_pack engine_settings(bool quiet);

// A 40-hex id (any case) as a hash; none for any other text.
std::optional<lt::sha1_hash> hash_from_id(std::string_view id);
std::string hex_of(const lt::sha1_hash& hash);

class Session {
  public:
    static tl::expected<std::shared_ptr<Session>, std::string> start(const Config& config);
    ~Session();

    lt::session& lt() { return *session_; }
    const Config& config() const { return config_; }
    async::Watch& changed() { return changed_; }

    // The torrent's handle, invalid when the session has none (blocking: call via run_blocking).
    lt::torrent_handle find(const lt::sha1_hash& hash);

    // Starts and streams that use a torrent now; a time-out deletes only an unused torrent.
    void use(const lt::sha1_hash& hash);
    void unuse(const lt::sha1_hash& hash);
    int users(const lt::sha1_hash& hash);
    // A torrent a start added and gave up on while another start still used it: the next start
    // of it counts it as its own. claim() answers whether hash was such a torrent, and forgets it.
    void leave_unclaimed(const lt::sha1_hash& hash);
    bool claim(const lt::sha1_hash& hash);
    // One lock per hash: two starts of one torrent run one after the other.
    std::shared_ptr<async::Mutex> start_lock(const lt::sha1_hash& hash);

    // Removes the torrent with its files and waits (at most 10 s) for libtorrent to report it.
    awaitable<void> remove(lt::torrent_handle handle);

    // Deadline windows of the readers of a torrent, by reader id.
    std::uint64_t new_reader();
    void set_window(const lt::sha1_hash& hash, std::uint64_t reader, std::set<int> pieces);
    // Forgets the reader; the pieces no other reader wants, whose deadlines to clear.
    std::set<int> drop_reader(const lt::sha1_hash& hash, std::uint64_t reader);
    // Every piece some reader of the torrent wants now.
    std::set<int> wanted_pieces(const lt::sha1_hash& hash);

    // Whether libtorrent reported the piece verified since the session began. Read from its
    // alerts, without a call into libtorrent's thread; a piece found on disk when a torrent was
    // checked is not among them. Its last bytes may not be in the file yet (have_piece tells).
    bool reported_verified(const lt::sha1_hash& hash, int piece);

    // Waits until done() (run on the blocking pool) is true, looking again after every alert
    // and at least every `every`; false when `limit` passed or `cancel` was cancelled first.
    awaitable<bool> wait_until_done(std::function<bool()> done, std::chrono::milliseconds limit,
                                    async::CancelToken cancel = {},
                                    std::chrono::milliseconds every = std::chrono::hours(1));

  private:
    explicit Session(Config config);
    void drain_alerts();

    Config config_;
    std::unique_ptr<lt::session> session_;
    async::Watch changed_;
    std::atomic<bool> stopping_{false};
    std::thread alerts_;

    std::mutex m_;
    std::map<lt::sha1_hash, int> users_;
    std::map<lt::sha1_hash, std::shared_ptr<async::Mutex>> start_locks_;
    std::set<lt::sha1_hash> unclaimed_;
    std::map<lt::sha1_hash, std::uint64_t> removals_; // removals libtorrent reported, per hash
    std::map<lt::sha1_hash, std::map<std::uint64_t, std::set<int>>> windows_;
    std::map<lt::sha1_hash, std::vector<bool>> verified_; // from piece_finished_alert
    std::uint64_t next_reader_ = 0;
};

// RAII for Session::use.
class Use {
  public:
    Use(std::shared_ptr<Session> s, lt::sha1_hash h) : s_(std::move(s)), h_(h) { s_->use(h_); }
    ~Use() { s_->unuse(h_); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

  private:
    std::shared_ptr<Session> s_;
    lt::sha1_hash h_;
};

} // namespace vt::torrent
