/*
 * Starts the torrent engine once, on first need, and carries out what callers ask of it by stream
 * address. stop_stream and stream_stats go through ensure_engine and so may start it; keep_only
 * and stream_pass look only at Holder::running() and do nothing while it is empty. In the
 * coroutines, the folder's preparation, the session's start and the status and list queries run
 * through async::run_blocking.
 */
#include "torrent/engine.h"

#include "runtime/text.h"
#include "torrent/passes.h"
#include "torrent/server.h"
#include "torrent/session.h"
#include "torrent/urls.h"

#include <libtorrent/torrent_status.hpp>

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vt::torrent {

Config default_config(const std::filesystem::path& cache_dir) {
    Config c;
    c.folder = cache_dir / kSessionFolder;
    const char* quiet = std::getenv("VANTREL_TORRENT_QUIET");
    c.quiet = quiet && std::string_view(quiet) == "1";
    return c;
}

// start_lock is held through a whole start, across its co_awaits; m only while the pointer is read
// or set, so running() never waits for a start.
struct Holder::State {
    async::Mutex start_lock;
    std::mutex m;
    std::shared_ptr<const TorrentEngine> engine; // guarded by m; set once
};

Holder::Holder(Config config) : config_(std::move(config)), state_(std::make_shared<State>()) {}

std::shared_ptr<const TorrentEngine> Holder::running() const {
    std::lock_guard lock(state_->m);
    return state_->engine;
}

tl::expected<void, std::string> prepare_session_dir(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    // mkdir sets the mode as it creates, so a new folder is at no moment open to others. One that
    // exists (EEXIST) goes on to the checks below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return tl::unexpected(
            fmt::format("the session folder can't be made ({})", std::strerror(errno)));
    struct stat st {};
    // lstat looks at the name itself: a symbolic link, even one to a directory of ours, isn't
    // S_ISDIR and is refused.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return tl::unexpected(std::string("the session folder is not ours"));
    // A folder of ours left at 0755, say, is narrowed to 0700 here.
    if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
        return tl::unexpected(std::string("the session folder is not private"));
    return {};
}

void clear_session_dir(const std::filesystem::path& folder) {
    std::error_code ignored;                      // most often: there is no folder
    std::filesystem::remove_all(folder, ignored); // removes links, never what they point at
}

std::shared_ptr<Holder> open_holder(const std::filesystem::path& cache_dir) {
    auto config = default_config(cache_dir);
    // Emptied before the holder exists, so no engine started through it can have files there yet.
    clear_session_dir(config.folder);
    return std::make_shared<Holder>(std::move(config));
}

awaitable<EngineResult> ensure_engine(std::shared_ptr<Holder> holder) {
    if (auto engine = holder->running()) co_return engine;
    auto state = holder->state_;
    auto guard = co_await state->start_lock.lock();
    // Looked at again under the lock: a caller that waited while another one started the engine
    // takes that one, and no second session is opened on the folder.
    if (auto engine = holder->running()) co_return engine;

    const auto config = holder->config();
    auto work = [config] { return prepare_session_dir(config.folder); };
    auto folder = co_await async::run_blocking(work);
    if (!folder)
        co_return tl::unexpected(
            fmt::format("The torrent engine didn't start: {}", folder.error()));
    auto work1 = [config] { return Session::start(config); };
    auto session = co_await async::run_blocking(work1);
    if (!session) co_return tl::unexpected(session.error());

    auto engine = std::make_shared<TorrentEngine>();
    engine->password = make_password();
    engine->authorization =
        "Basic " + base64_encode(std::string(kUserName) + ":" + engine->password);
    engine->session = *session;
    engine->passes = std::make_shared<Passes>();
    auto port = start_server(*session, engine->authorization, engine->passes);
    if (!port) co_return tl::unexpected(port.error());
    engine->port = *port;
    // Set last, when every step has worked: a failure above returns with the cell still empty, and
    // running() can't show an engine without its port.
    std::lock_guard lock(state->m);
    state->engine = engine;
    co_return engine;
}

std::optional<StreamPass> stream_pass(const Holder& holder, const std::string& url) {
    const auto engine = holder.running();
    if (!engine) return std::nullopt;
    const std::string origin = fmt::format("http://127.0.0.1:{}", engine->port);
    if (!url.starts_with(origin + "/torrents/")) return std::nullopt;
    auto granted = engine->passes->grant();
    // The pass goes between origin and path: "/torrents/{id}/stream/0" becomes
    // "/pass/{token}/torrents/{id}/stream/0", which read_pass_path takes apart again.
    return StreamPass{origin + "/pass/" + granted.token + url.substr(origin.size()),
                      std::move(granted.hold)};
}

Json write_stats(const TorrentStats& stats) {
    Json out = Json::object();
    out["peers"] = json::or_null(stats.peers);
    out["mbps"] = json::or_null(stats.mbps);
    out["progress"] = json::or_null(stats.progress);
    out["total"] = json::or_null(stats.total);
    return out;
}

namespace {

// The torrent a stream address names, through its id.
awaitable<lt::torrent_handle> handle_of(std::shared_ptr<Session> session, std::string url) {
    // An address without a readable id gives an empty handle, which callers find out with
    // is_valid().
    const auto id = torrent_id_from_url(url);
    if (!id) co_return lt::torrent_handle();
    const auto hash = hash_from_id(*id);
    if (!hash) co_return lt::torrent_handle();
    const auto h = *hash;
    auto work2 = [session, h] { return session->find(h); };
    co_return co_await async::run_blocking(work2);
}

} // namespace

awaitable<void> stop_stream(std::shared_ptr<Holder> holder, std::string url) {
    auto engine = co_await ensure_engine(holder);
    if (!engine) co_return;
    auto session = (*engine)->session;
    auto handle = co_await handle_of(session, url);
    if (handle.is_valid()) co_await session->remove(handle);
}

awaitable<std::optional<TorrentStats>> stream_stats(std::shared_ptr<Holder> holder,
                                                    std::string url) {
    auto engine = co_await ensure_engine(holder);
    if (!engine) co_return std::nullopt;
    auto handle = co_await handle_of((*engine)->session, url);
    if (!handle.is_valid()) co_return std::nullopt;
    auto work3 = [handle]() -> std::optional<TorrentStats> {
        const auto st = handle.status();
        if (!handle.is_valid()) return std::nullopt;
        TorrentStats s;
        s.peers = st.num_peers;
        // Bytes a second to megabits a second: 2,500,000 * 8 / 1e6 = 20.
        s.mbps = st.download_payload_rate * 8.0 / 1e6;
        // Bytes, not a share: what is done of the wanted files, so progress / total is the
        // fraction.
        s.progress = st.total_wanted_done;
        s.total = st.total_wanted;
        return s;
    };
    co_return co_await async::run_blocking(work3);
}

awaitable<void> keep_only(std::shared_ptr<Holder> holder, std::string url) {
    auto engine = holder->running();
    if (!engine) co_return;
    std::optional<std::string> keep = torrent_id_from_url(url);
    if (keep) text::ascii_lower_in_place(*keep);
    auto session = engine->session;
    // The list is made in the blocking part and the removals follow one at a time, since remove()
    // has to be awaited.
    auto work4 = [session, keep] {
        std::vector<lt::torrent_handle> out;
        for (auto& h : session->lt().get_torrents())
            if (!keep || hex_of(h.info_hashes().v1) != *keep) out.push_back(h);
        return out;
    };
    auto doomed = co_await async::run_blocking(work4);
    for (auto& h : doomed)
        co_await session->remove(h);
}

} // namespace vt::torrent
