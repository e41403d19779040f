#include "torrent/stream_start.h"

#include "http/client.h"
#include "runtime/text.h"
#include "runtime/utf8.h"
#include "torrent/session.h"
#include "torrent/urls.h"

#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <thread>

namespace vt::torrent {
namespace {

// The built-in trackers, each replaceable by VANTREL_TORRENT_TRACKER_<n> (1 to 6).
constexpr std::string_view kTrackers[] = {
    "udp://tracker.opentrackr.org:1337/announce", "udp://open.stealth.si:80/announce",
    "udp://tracker.torrent.eu.org:451/announce",  "udp://exodus.desync.com:6969/announce",
    "udp://open.demonii.com:1337/announce",       "udp://tracker.openbittorrent.com:6969/announce",
};

constexpr std::string_view kVideoEndings[] = {".mkv",  ".mp4", ".avi", ".m4v",
                                              ".webm", ".mov", ".ts",  ".wmv"};

// A larger index is no file of any torrent; its priority is set once the files are known.
constexpr std::uint64_t kMaxInitialIndex = 100'000;

std::string failed(std::string_view cause) {
    return fmt::format("{}: {}", kDidntStart, cause);
}

std::vector<TorrentFile> files_of(const lt::torrent_info& info) {
    std::vector<TorrentFile> out;
    const auto& files = info.files();
    for (int i = 0; i < files.num_files(); ++i) {
        const lt::file_index_t f(i);
        auto path = text::ascii_lower(utf8::lossy(files.file_path(f)));
        out.push_back({std::move(path), static_cast<std::uint64_t>(i),
                       static_cast<std::uint64_t>(files.file_size(f))});
    }
    return out;
}

// The file chosen and added to the selection (which only grows), or the failure text.
tl::expected<std::uint64_t, std::string>
select_file(lt::torrent_handle handle, std::optional<std::uint64_t> file_index,
            std::optional<std::int32_t> season, std::optional<std::int32_t> episode, bool narrow) {
    const auto info = handle.torrent_file();
    std::optional<std::vector<TorrentFile>> files;
    if (info) files = files_of(*info);
    std::uint64_t file;
    if (file_index && files && *file_index < files->size()) {
        file = *file_index;
    } else {
        auto chosen = choose_file(files, season, episode);
        if (!chosen) return chosen;
        file = *chosen;
    }
    try {
        auto priorities = handle.get_file_priorities();
        const bool add = file < priorities.size() && priorities[file] == lt::dont_download;
        if (!narrow && !add) return file;
        if (narrow)
            for (auto& p : priorities)
                p = lt::dont_download;
        if (file < priorities.size()) priorities[file] = lt::default_priority;
        handle.prioritize_files(priorities);
        // libtorrent applies the priorities through its disk thread; the stream's address goes
        // out once they hold.
        for (int i = 0; i < 200 && handle.get_file_priorities() != priorities; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A torrent that had nothing selected counted as finished and let its seeds go; asking
        // the trackers again brings them back without the minimum interval's wait.
        if (add) handle.force_reannounce(0, -1, lt::torrent_handle::ignore_min_interval);
    } catch (const std::exception& e) {
        return tl::unexpected(failed(e.what()));
    }
    return file;
}

struct Added {
    lt::torrent_handle handle;
    bool existed = false;
    bool narrow = false; // added with every file until the file is chosen
    std::string error;
};

Added add(Session& session, const lt::sha1_hash& hash, const std::string& magnet,
          std::optional<std::uint64_t> file_index) {
    Added out;
    out.existed = session.find(hash).is_valid();
    lt::error_code ec;
    auto params = lt::parse_magnet_uri(magnet, ec);
    if (ec) {
        out.error = failed(ec.message());
        return out;
    }
    params.save_path = session.config().folder.string();
    params.flags &= ~lt::torrent_flags::paused;
    params.flags &= ~lt::torrent_flags::auto_managed;
    // A stream is read from its start: pieces are asked for in order, so they come in order.
    // The deadlines on each reader's window (the server's) still go first, to whichever peers
    // are fastest. Otherwise the other pieces are asked for in random order, and each peer's
    // queue of random requests is served before the deadlines' few: at 4 MiB pieces, piece 0
    // came after most of the file.
    params.flags |= lt::torrent_flags::sequential_download;
    if (file_index && *file_index < kMaxInitialIndex) {
        params.flags |= lt::torrent_flags::default_dont_download;
        params.file_priorities.assign(*file_index + 1, lt::dont_download);
        params.file_priorities[*file_index] = lt::default_priority;
    } else {
        // A torrent with nothing selected counts as finished and lets its seeds go, and the
        // trackers' minimum interval keeps them away: until the file is chosen, moments after
        // the metadata, every file is wanted.
        out.narrow = !out.existed;
    }
    out.handle = session.lt().add_torrent(std::move(params), ec);
    if (ec)
        out.error = failed(ec.message());
    else if (!out.handle.is_valid())
        out.error = std::string(kDidntStart);
    return out;
}

// Ready: the metadata is known and the files are checked; a failed torrent is ready with its
// error.
bool is_ready(const lt::torrent_status& st) {
    if (st.errc) return true;
    return st.has_metadata && st.state != lt::torrent_status::checking_files &&
           st.state != lt::torrent_status::checking_resume_data;
}

// The wait for a torrent looks at its peers at least this often, alerts or not.
constexpr std::chrono::milliseconds kLookAgain{1000};

// Tells the peers found when their number changes (and the first number seen).
class PeerCounter {
  public:
    explicit PeerCounter(PeersFound tell) : tell_(std::move(tell)) {}
    void saw(int peers) {
        if (!tell_ || peers == last_) return;
        last_ = peers;
        tell_(peers);
    }

  private:
    PeersFound tell_;
    int last_ = -1;
};

} // namespace

std::vector<std::string> builtin_trackers(bool quiet) {
    std::vector<std::string> out;
    if (quiet) return out;
    for (std::size_t i = 0; i < std::size(kTrackers); ++i) {
        const auto name = fmt::format("VANTREL_TORRENT_TRACKER_{}", i + 1);
        const char* set = std::getenv(name.c_str());
        out.emplace_back(set && *set ? std::string_view(set) : kTrackers[i]);
    }
    return out;
}

std::vector<std::string> tracker_sources(const std::vector<std::string>& sources) {
    constexpr std::string_view prefix = "tracker:";
    std::vector<std::string> out;
    for (const auto& s : sources)
        if (s.starts_with(prefix)) out.push_back(s.substr(prefix.size()));
    return out;
}

std::string magnet_link(std::string_view hash, const std::vector<std::string>& sources,
                        const std::vector<std::string>& builtin) {
    std::string link = fmt::format("magnet:?xt=urn:btih:{}", hash);
    for (const auto& t : tracker_sources(sources))
        link += "&tr=" + http::encode_path(t);
    for (const auto& t : builtin)
        link += "&tr=" + http::encode_path(t);
    return link;
}

bool is_video_file(std::string_view path) {
    return std::any_of(std::begin(kVideoEndings), std::end(kVideoEndings),
                       [path](std::string_view e) { return path.ends_with(e); });
}

bool has_episode_tag(std::string_view path, std::string_view tag) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (auto at = path.find(tag); at != std::string_view::npos; at = path.find(tag, at + 1)) {
        const bool before = at > 0 && digit(path[at - 1]);
        const auto end = at + tag.size();
        const bool after = end < path.size() && digit(path[end]);
        if (!before && !after) return true;
    }
    return false;
}

tl::expected<std::uint64_t, std::string>
choose_file(const std::optional<std::vector<TorrentFile>>& files,
            std::optional<std::int32_t> season, std::optional<std::int32_t> episode) {
    if (!files) return tl::unexpected(std::string("torrent is not resolved"));
    std::vector<const TorrentFile*> videos, all;
    for (const auto& f : *files) {
        all.push_back(&f);
        if (is_video_file(f.path)) videos.push_back(&f);
    }
    if (season && episode) {
        const auto long_tag = fmt::format("s{:02}e{:02}", *season, *episode);
        const auto short_tag = fmt::format("{}x{:02}", *season, *episode);
        for (const auto* f : videos)
            if (has_episode_tag(f->path, long_tag) || has_episode_tag(f->path, short_tag))
                return f->index;
    }
    const auto largest = [](const std::vector<const TorrentFile*>& list) {
        const TorrentFile* best = nullptr;
        for (const auto* f : list)
            if (!best || f->length >= best->length) best = f; // the later one on a tie
        return best ? std::optional(best->index) : std::nullopt;
    };
    if (auto v = largest(videos)) return *v;
    if (auto any = largest(all)) return *any;
    return 0;
}

awaitable<tl::expected<StreamStart, std::string>>
start_stream(std::shared_ptr<Holder> holder, std::string hash_text,
             std::optional<std::uint64_t> file_index, std::vector<std::string> sources,
             std::optional<std::int32_t> season, std::optional<std::int32_t> episode,
             async::CancelToken cancel, PeersFound peers) {
    const auto hash = hash_from_id(hash_text);
    if (!hash) co_return tl::unexpected(std::string(kNoTorrent));
    auto engine = co_await ensure_engine(holder);
    if (!engine) co_return tl::unexpected(engine.error());
    auto session = (*engine)->session;
    const auto h = *hash;

    Use use(session, h); // before the lock: a start waiting for it counts as a user too
    auto lock = session->start_lock(h);
    auto guard = co_await lock->lock(cancel);
    if (!guard) co_return tl::unexpected(std::string(kStartStopped));

    const auto magnet = magnet_link(hash_text, sources, builtin_trackers(session->config().quiet));
    auto work = [session, h, magnet, file_index] { return add(*session, h, magnet, file_index); };
    auto added = co_await async::run_blocking(work);
    if (!added.error.empty()) co_return tl::unexpected(added.error);
    auto handle = added.handle;
    const bool ours = !added.existed || session->claim(h);

    // Shared: the wait runs a copy of the look each time.
    auto look = [handle, counter = std::make_shared<PeerCounter>(std::move(peers))] {
        const auto st = handle.status();
        counter->saw(st.list_peers);
        return is_ready(st);
    };
    const bool ready =
        co_await session->wait_until_done(look, session->config().ready_wait, cancel, kLookAgain);
    auto work1 = [handle]() -> std::string {
        const auto st = handle.status();
        return st.errc ? st.errc.message() : std::string();
    };
    const auto error = co_await async::run_blocking(work1);
    if (!ready || !error.empty()) {
        // Another start or a reader may be using it: only an unused torrent of ours goes, and
        // one still in use passes to the next start.
        if (ours && session->users(h) == 1)
            co_await session->remove(handle);
        else if (ours)
            session->leave_unclaimed(h);
        if (cancel.cancelled()) co_return tl::unexpected(std::string(kStartStopped));
        co_return tl::unexpected(ready ? failed(error) : std::string(kNobodySharing));
    }

    auto work2 = [handle, file_index, season, episode, narrow = added.narrow] {
        return select_file(handle, file_index, season, episode, narrow);
    };
    auto file = co_await async::run_blocking(work2);
    if (!file) co_return tl::unexpected(file.error());
    co_return StreamStart{stream_url((*engine)->port, hash_text, *file),
                          {{"Authorization", (*engine)->authorization}}};
}

awaitable<streams::play::PlayStart>
open_torrent(std::shared_ptr<Holder> holder, addons::Stream stream, std::string addon_name,
             std::optional<std::int32_t> season, std::optional<std::int32_t> episode,
             std::optional<std::string> binge_group, async::CancelToken cancel, PeersFound peers) {
    std::string label = stream.name ? stream.name->substr(0, stream.name->find('\n')) : addon_name;
    const auto hash = normalise_info_hash(stream.infoHash.value_or(""));
    if (!hash) co_return streams::play::play_failure(std::string(kNoTorrent));
    std::optional<std::uint64_t> file_index;
    if (stream.fileIdx && *stream.fileIdx >= 0)
        file_index = static_cast<std::uint64_t>(*stream.fileIdx);
    auto started = co_await start_stream(holder, *hash, file_index,
                                         stream.sources.value_or(std::vector<std::string>{}),
                                         season, episode, std::move(cancel), std::move(peers));
    if (!started) co_return streams::play::play_failure(started.error());
    streams::play::PlayStart answer;
    answer.ok = true;
    answer.url = started->url;
    answer.title = label + " \u00b7 Torrent";
    answer.headers = started->headers;
    answer.bingeGroup = std::move(binge_group);
    answer.source = streams::play::describe_source(stream, addon_name);
    answer.torrent = true;
    co_return answer;
}

} // namespace vt::torrent
