/*
 * Loads the channels and guide addresses of one source and carries out the commands that change
 * the stored settings. load_source sends an Xtream source to its own loader and any other to
 * load_playlist, which fetches through the cache and parses off the runtime. The commands save
 * under settings_lock and then spawn an unforced refresh; they never touch the loaded channels
 * themselves, so a change shows once a pass has applied it.
 */
#include "livetv/sources.h"

#include "livetv/fetch.h"
#include "livetv/filters.h"
#include "livetv/m3u.h"
#include "livetv/refresh.h"
#include "livetv/xtream.h"
#include "runtime/digest.h"
#include "runtime/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vt::livetv {
namespace {

// One MiB, the size of the single buffer reused for each read: a file of 2.5 MiB needs at least
// three feeds, then a read of 0 bytes that ends the loop.
constexpr std::size_t kReadStep = 1u << 20;

// The playlist file read into the reader in steps; false when it can't be read to its end.
bool read_playlist(const fs::path& path, M3uReader& reader) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // The size is only a hint to the reader. If fstat fails or gives 0, the loop still reads to
    // the end of the file.
    if (struct stat st{}; ::fstat(fd, &st) == 0 && st.st_size > 0)
        reader.expect(static_cast<std::size_t>(st.st_size));
    std::string buffer(kReadStep, '\0');
    bool ok = true;
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // A read interrupted by a signal is tried again; any other error ends the loop with ok
        // false, still passing the close below.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // Chunks end at whatever byte the read stopped, so a line can be split between two feeds.
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return ok;
}

LoadResult finish_playlist(M3uResult read, const Source& source) {
    if (!read.playlist) return tl::unexpected(std::string(kNotAPlaylist));
    Loaded loaded{std::move(read.channels), std::move(read.guide_urls)};
    // The address set on the source goes ahead of those the playlist names: E with A and B gives
    // E, A, B.
    if (!text::is_blank(source.epgUrl))
        loaded.guide_urls.insert(loaded.guide_urls.begin(), source.epgUrl);
    return loaded;
}

// source is used by reference after suspension points, so the caller must keep it alive until the
// load ends.
awaitable<LoadResult> load_playlist(std::shared_ptr<LiveTvState> state, const Source& source,
                                    bool force) {
    const auto name = playlist_file(source.id);
    if (!name) {
        // An id written by hand names no file of ours.
        auto bytes = co_await fetch(source.url, limits_of(*state));
        if (!bytes) co_return tl::unexpected(std::move(bytes.error()));
        // Captures by reference hold here because this coroutine's frame stays in place while it
        // awaits the parse.
        auto read = [&] { return finish_playlist(parse_m3u(*bytes, source.id), source); };
        auto loaded = co_await async::run_blocking(std::move(read));
        co_return loaded;
    }
    auto file = co_await cached_fetch(state, *name, source.url, force);
    if (!file) co_return tl::unexpected(std::move(file.error()));
    auto read = [&]() -> LoadResult {
        M3uReader reader(source.id);
        // A cached file that can't be read to its end gives the same sentence as one that isn't a
        // playlist, and nothing parsed so far is returned.
        if (!read_playlist(*file, reader)) return tl::unexpected(std::string(kNotAPlaylist));
        return finish_playlist(reader.finish(), source);
    };
    auto loaded = co_await async::run_blocking(std::move(read));
    co_return loaded;
}

// The server as the user may paste it: trimmed, without trailing "/", with a scheme, and cut
// before the interface's own path.
std::string complete_server(std::string_view given) {
    std::string server(text::trim(given));
    while (server.ends_with('/'))
        server.pop_back();
    if (!server.starts_with("http")) server = "http://" + server;
    for (std::string_view cut : {"/player_api.php", "/get.php"})
        if (const auto at = server.find(cut); at != std::string::npos) {
            server.resize(at);
            break;
        }
    return server;
}

} // namespace

awaitable<LoadResult> load_source(std::shared_ptr<LiveTvState> state, Source& source, bool force) {
    if (is_xtream(source)) co_return co_await load_xtream(std::move(state), source, force);
    co_return co_await load_playlist(std::move(state), source, force);
}

std::string new_source_id(const Source& s, std::int64_t now_ms) {
    // The time is part of the hash, so the same link added again at another millisecond gets a
    // different id. Twelve hex digits keep 48 bits of the digest.
    return "s" +
           digest::sha256_hex(s.url + s.server + s.username + std::to_string(now_ms)).substr(0, 12);
}

awaitable<Outcome> handle_add_source(std::shared_ptr<LiveTvState> state, Source source) {
    // Set before the trial load, whose cache file is named from the id, and hashed from the fields
    // as given, before any is cleared or completed.
    source.id = new_source_id(source, state->now_ms());
    // A kind's unused fields stay empty.
    if (source.kind == "xtream") {
        source.url.clear();
        source.server = complete_server(source.server);
        if (text::is_blank(source.name)) source.name = url_host(source.server);
    } else {
        // Any kind other than "xtream" is stored as "m3u".
        source.kind = "m3u";
        source.server.clear();
        source.username.clear();
        source.password.clear();
        if (source.url.size() < 4 || !source.url.starts_with("http"))
            co_return tl::unexpected(std::string(kPasteLink));
        if (text::is_blank(source.name)) source.name = url_host(source.url);
    }
    // Sealed before anything is asked: a password that can't be kept safe isn't kept at all.
    if (auto sealed = seal_password(source); !sealed) co_return tl::unexpected(sealed.error());
    // Refused before the download too: the list could not take the source anyway.
    if (read_stored_sources(*state).stored == Stored::unreadable)
        co_return tl::unexpected(std::string(kSourcesUnreadable));
    // No lock is held during the download. An Xtream load also writes the server's offset into
    // source, which is then saved with it.
    auto trial = co_await load_source(state, source, true);
    if (!trial) co_return tl::unexpected(std::move(trial.error()));
    const auto count = trial->channels.size();
    if (count == 0) co_return tl::unexpected(std::string(kNoChannels));
    {
        std::lock_guard hold(state->settings_lock);
        // Read anew, since the list may have changed during the download; appending to an earlier
        // copy would undo that change.
        auto stored = read_stored_sources(*state);
        if (stored.stored == Stored::unreadable)
            co_return tl::unexpected(std::string(kSourcesUnreadable));
        stored.sources.push_back(std::move(source));
        save_sources(*state, stored.sources);
    }
    spawn_refresh(state, false);
    co_return Json{{"channels", count}};
}

awaitable<Outcome> handle_remove_source(std::shared_ptr<LiveTvState> state, std::string id) {
    {
        std::lock_guard hold(state->settings_lock);
        auto stored = read_stored_sources(*state);
        if (stored.stored == Stored::unreadable)
            co_return tl::unexpected(std::string(kSourcesUnreadable));
        // An unknown id removes nothing; the same list is saved and the command still succeeds.
        std::erase_if(stored.sources, [&](const Source& s) { return s.id == id; });
        save_sources(*state, stored.sources);
    }
    // Only the files an id of ours can own: a short or odd id matches nothing.
    if (is_cache_id(id)) {
        auto remove = [&] {
            std::error_code ec;
            for (fs::directory_iterator it(state->folder, ec), end; !ec && it != end;
                 it.increment(ec)) {
                const auto name = it->path().filename().string();
                // Separate from ec, which the loop tests: a file that can't be removed doesn't
                // stop the walk over the rest.
                std::error_code gone;
                if (is_file_of(name, id)) fs::remove(it->path(), gone);
            }
        };
        co_await async::run_blocking(std::move(remove));
    }
    // The pass builds the channel list from the remaining sources, which is what drops the removed
    // one's channels.
    spawn_refresh(state, false);
    co_return Json(nullptr);
}

awaitable<Outcome> handle_set_countries(std::shared_ptr<LiveTvState> state,
                                        std::vector<std::string> codes) {
    {
        std::lock_guard hold(state->settings_lock);
        save_setting_list(*state->prefs, "countries", normalize_countries(codes));
    }
    // If a pass is already beyond its country filter, this request is queued and the follow-up
    // pass applies the new codes.
    spawn_refresh(state, false);
    co_return Json(nullptr);
}

awaitable<Outcome> handle_set_english_only(std::shared_ptr<LiveTvState> state, bool on) {
    {
        std::lock_guard hold(state->settings_lock);
        save_setting(*state->prefs, "englishOnly", Json(on));
    }
    spawn_refresh(state, false);
    co_return Json(nullptr);
}

} // namespace vt::livetv
