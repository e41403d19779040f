/*
 * Keeps one libtorrent session running and turns its alerts into per-hash records that coroutines
 * can wait on. A dedicated thread pops the alerts, updates the maps under `m_` and then bumps
 * `changed_`; wait_until_done sleeps on that watch and runs its condition again after each bump.
 * Removal relies on this path: it notes a counter, asks libtorrent to delete, and waits for the
 * thread to raise the counter. The other methods keep short bookkeeping under the same mutex:
 * users, start locks, unclaimed torrents and reader windows.
 */
#include "torrent/session.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/hex.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/settings_pack.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace vt::torrent {

lt::settings_pack engine_settings(bool quiet) {
    lt::settings_pack p;
    // drain_alerts depends on this mask: piece_progress brings the finished pieces, status the
    // removed torrents, and storage the outcome of deleting files. Without storage, remove() would
    // wait out its whole limit.
    p.set_int(lt::settings_pack::alert_mask,
              lt::alert_category::status | lt::alert_category::error | lt::alert_category::storage |
                  lt::alert_category::piece_progress);
    if (quiet) {
        p.set_bool(lt::settings_pack::enable_dht, false);
        p.set_bool(lt::settings_pack::enable_lsd, false);
        p.set_bool(lt::settings_pack::enable_upnp, false);
        p.set_bool(lt::settings_pack::enable_natpmp, false);
        // Port 0 lets the system pick a free port, so several sessions can run on one machine.
        p.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
        // Every peer of a test is on 127.0.0.1, on its own port.
        p.set_bool(lt::settings_pack::allow_multiple_connections_per_ip, true);
    }
    return p;
}

std::optional<lt::sha1_hash> hash_from_id(std::string_view id) {
    // from_hex writes into the hash's 20 bytes, which 40 digits fill exactly, so the length is
    // checked before anything is written.
    if (id.size() != 40) return std::nullopt;
    for (char c : id)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    lt::sha1_hash hash;
    if (!lt::aux::from_hex(id, hash.data())) return std::nullopt;
    return hash;
}

std::string hex_of(const lt::sha1_hash& hash) {
    return lt::aux::to_hex(hash);
}

Session::Session(Config config) : config_(std::move(config)) {}

tl::expected<std::shared_ptr<Session>, std::string> Session::start(const Config& config) {
    // The constructor is private, so make_shared can't reach it.
    std::shared_ptr<Session> s(new Session(config));
    try {
        lt::session_params params(engine_settings(config.quiet));
        s->session_ = std::make_unique<lt::session>(std::move(params));
    } catch (const std::exception& e) {
        return tl::unexpected(fmt::format("The torrent engine didn't start: {}", e.what()));
    }
    // The thread starts last because it uses session_ at once. It takes a raw pointer: a
    // shared_ptr would keep the Session alive from its own thread, and the destructor that stops
    // the thread would never run.
    s->alerts_ = std::thread([raw = s.get()] { raw->drain_alerts(); });
    return s;
}

Session::~Session() {
    stopping_ = true;
    // The join comes before any member is destroyed, since the thread uses session_, the maps and
    // the watch. After a failed start there is no thread to join.
    if (alerts_.joinable()) alerts_.join();
}

void Session::drain_alerts() {
    std::vector<lt::alert*> alerts;
    auto quiet_since = std::chrono::steady_clock::now();
    while (!stopping_) {
        // The time limit bounds how long a set stopping_ goes unnoticed when no alerts arrive.
        session_->wait_for_alert(std::chrono::milliseconds(250));
        // libtorrent owns the alerts, and the pointers hold only until the next pop_alerts, so
        // what is needed is copied into the maps within this round.
        session_->pop_alerts(&alerts);
        for (auto* a : alerts) {
            if (auto* f = lt::alert_cast<lt::piece_finished_alert>(a)) {
                const auto piece = static_cast<std::size_t>(static_cast<int>(f->piece_index));
                const auto hash = f->handle.info_hashes().v1;
                std::lock_guard lock(m_);
                auto& pieces = verified_[hash];
                // Pieces finish in any order, so the vector grows to the highest index seen: piece
                // 5 in an empty vector makes six entries, the first five false.
                if (pieces.size() <= piece) pieces.resize(piece + 1);
                pieces[piece] = true;
                continue;
            }
            if (auto* r = lt::alert_cast<lt::torrent_removed_alert>(a)) {
                std::lock_guard lock(m_);
                // Forgotten here so that the same torrent, added again later, doesn't inherit
                // pieces from its earlier life.
                verified_.erase(r->info_hashes.v1);
                continue;
            }
            lt::sha1_hash removed;
            if (auto* d = lt::alert_cast<lt::torrent_deleted_alert>(a))
                removed = d->info_hashes.v1;
            else if (auto* f = lt::alert_cast<lt::torrent_delete_failed_alert>(a))
                removed = f->info_hashes.v1;
            else
                continue;
            std::lock_guard lock(m_);
            // A failed delete counts too, so remove() stops waiting on either outcome.
            ++removals_[removed];
        }
        // With nothing reported for a second, waiters look again anyway: a change whose alert
        // is not in the mask still reaches them.
        const auto now = std::chrono::steady_clock::now();
        // The bump follows the whole batch, so a woken waiter finds the maps already updated.
        if (!alerts.empty() || now - quiet_since > std::chrono::seconds(1)) {
            quiet_since = now;
            changed_.bump();
        }
    }
}

lt::torrent_handle Session::find(const lt::sha1_hash& hash) {
    return session_->find_torrent(hash);
}

void Session::use(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    ++users_[hash];
}

void Session::unuse(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    // An unuse without a matching use goes from 0 to -1 and is erased as well, so no zero or
    // negative count stays behind.
    if (--users_[hash] <= 0) users_.erase(hash);
}

int Session::users(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    const auto it = users_.find(hash);
    return it == users_.end() ? 0 : it->second;
}

void Session::leave_unclaimed(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    unclaimed_.insert(hash);
}

bool Session::claim(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    return unclaimed_.erase(hash) > 0;
}

std::shared_ptr<async::Mutex> Session::start_lock(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    auto& slot = start_locks_[hash];
    // Entries are never erased, so every caller for a hash gets the same mutex for the session's
    // whole life.
    if (!slot) slot = std::make_shared<async::Mutex>();
    return slot;
}

// The Session must outlive this coroutine, which keeps a plain `this` across its waits. An invalid
// handle ends it at once, and after 10 seconds it returns even if nothing was reported.
awaitable<void> Session::remove(lt::torrent_handle handle) {
    auto work = [handle] {
        return handle.is_valid() ? std::optional(handle.info_hashes().v1) : std::nullopt;
    };
    const auto hash = co_await async::run_blocking(work);
    if (!hash) co_return;
    std::uint64_t before;
    {
        std::lock_guard lock(m_);
        // Read before the removal is requested: a report arriving right after the request would
        // otherwise be counted in `before` and waited for in vain.
        before = removals_[*hash];
    }
    session_->remove_torrent(handle, lt::session::delete_files);
    auto self = this;
    const auto target = *hash;
    auto work1 = [self, target, before] {
        std::lock_guard lock(self->m_);
        return self->removals_[target] > before;
    };
    co_await wait_until_done(work1, std::chrono::seconds(10));
}

std::uint64_t Session::new_reader() {
    std::lock_guard lock(m_);
    return ++next_reader_;
}

void Session::set_window(const lt::sha1_hash& hash, std::uint64_t reader, std::set<int> pieces) {
    std::lock_guard lock(m_);
    windows_[hash][reader] = std::move(pieces);
}

// Takes the reader's window out and subtracts what the others still want: with windows {3,4,5} and
// {5,6}, dropping the first returns {3,4}. An unknown reader gives an empty set.
std::set<int> Session::drop_reader(const lt::sha1_hash& hash, std::uint64_t reader) {
    std::lock_guard lock(m_);
    auto& readers = windows_[hash];
    std::set<int> mine = std::move(readers[reader]);
    readers.erase(reader);
    for (const auto& [id, pieces] : readers)
        for (int p : pieces)
            mine.erase(p);
    if (readers.empty()) windows_.erase(hash);
    return mine;
}

std::set<int> Session::wanted_pieces(const lt::sha1_hash& hash) {
    std::lock_guard lock(m_);
    std::set<int> all;
    const auto it = windows_.find(hash);
    if (it == windows_.end()) return all;
    for (const auto& [id, pieces] : it->second)
        all.insert(pieces.begin(), pieces.end());
    return all;
}

bool Session::reported_verified(const lt::sha1_hash& hash, int piece) {
    std::lock_guard lock(m_);
    const auto it = verified_.find(hash);
    const auto at = static_cast<std::size_t>(piece);
    // A negative piece wraps to a huge `at`, but the sign test stops the expression before `at` is
    // used.
    return it != verified_.end() && piece >= 0 && at < it->second.size() && it->second[at];
}

awaitable<bool> Session::wait_until_done(std::function<bool()> done,
                                         std::chrono::milliseconds limit, async::CancelToken cancel,
                                         std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Taken before done() runs, so a bump during the check already differs from `seen` and
        // isn't slept through.
        const auto seen = changed_.value();
        // Checked before the deadline and the token, so done() runs at least once even with a zero
        // limit, and a true result wins over both.
        if (co_await async::run_blocking(done)) co_return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || cancel.cancelled()) co_return false;
        auto watch = changed_;
        auto task = async::spawn(
            [watch, seen](async::CancelToken token) mutable { return watch.changed(seen, token); });
        // Cancelling aborts the watch task, which ends the sleep below early. The callback is
        // forgotten after each round so they don't pile up on the token.
        const auto stop = cancel.on_cancel([task] { task.abort(); });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // With no change, a limit of 2500 ms and `every` of 1000 ms, the looks come at about 0,
        // 1000, 2000 and 2500 ms.
        co_await async::timeout(std::min(left, every), task);
        cancel.forget(stop);
        if (cancel.cancelled()) co_return false;
    }
}

} // namespace vt::torrent
