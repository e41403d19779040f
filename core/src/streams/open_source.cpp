/*
 * Turns one chosen stream into something the player can open, or into a failure with a message.
 * open_source tries the stream's own URL first, then its torrent through a debrid service or the
 * torrent engine, and the small builders above it shape the PlayStart for each way. play_stream
 * wraps it for a pick from the list: it finds the stream in the session, opens it and remembers
 * what played.
 */
#include "streams/open_source.h"

#include "debrid/resolve.h"
#include "runtime/text.h"
#include "streams/link_cache.h"
#include "streams/quality.h"
#include "streams/rows.h"

namespace vt::streams::play {
namespace {

// Blank text counts as absent, so a stream whose url is only spaces is still tried as a torrent.
bool present(const std::optional<std::string>& text) {
    return text && !vt::text::is_blank(*text);
}

// The explicit length 3 keeps the NUL in the searched set; without it the view would end after the
// line feed.
bool splits_request(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

// Reads behaviorHints.proxyHeaders.request; a missing or non-object level gives no headers.
Headers proxy_headers(const addons::Stream& stream) {
    Headers out;
    if (!stream.behaviorHints) return out;
    const Json* proxy = lenient::member(*stream.behaviorHints, "proxyHeaders");
    const Json* request = proxy ? lenient::member(*proxy, "request") : nullptr;
    if (!request || !request->is_object()) return out;
    for (auto it = request->begin(); it != request->end(); ++it) {
        auto value = lenient::value_text(it.value());
        // A line break inside a name or value would end the header early and start another one.
        // Such a header is left out whole, and the others are kept.
        if (!value || splits_request(it.key()) || splits_request(*value)) continue;
        out.emplace_back(it.key(), std::move(*value));
    }
    return out;
}

namespace {

PlayStart direct_start(const addons::Stream& stream, const std::string& addon_name,
                       std::optional<std::string> binge) {
    PlayStart answer;
    answer.ok = true;
    answer.url = stream.url;
    answer.title = stream.name ? *stream.name : addon_name;
    answer.headers = proxy_headers(stream);
    answer.bingeGroup = std::move(binge);
    answer.source = describe_source(stream, addon_name);
    return answer;
}

// The name's first line (a carriage return before the line feed kept), " · " and the service.
PlayStart debrid_start(const addons::Stream& stream, const std::string& addon_name,
                       std::optional<std::string> binge, const debrid::ResolvedLink& link) {
    const std::string& label = stream.name ? *stream.name : addon_name;
    PlayStart answer;
    answer.ok = true;
    answer.url = link.url;
    // "Film 1080p\n2 GB" gives "Film 1080p" before the dot; a label without a line feed is used
    // whole, as find then returns npos.
    answer.title = label.substr(0, label.find('\n')) + " \u00b7 " +
                   std::string(debrid::info(link.service).display_name);
    // The stream's proxy headers are left out here, since the URL is the debrid service's link and
    // not the stream's own.
    answer.headers = Headers{};
    answer.bingeGroup = std::move(binge);
    answer.source = describe_source(stream, addon_name);
    return answer;
}

// Copies what it needs, so the stream stays whole for describe_source or for the engine if the
// debrid service fails.
debrid::TorrentStream torrent_of(const addons::Stream& stream) {
    debrid::TorrentStream t;
    t.info_hash = stream.infoHash;
    t.file_idx = stream.fileIdx;
    t.sources = stream.sources;
    if (stream.behaviorHints) t.file_name = lenient::value_text(*stream.behaviorHints, "filename");
    if (stream.debrid) t.mark_provider = stream.debrid->provider;
    return t;
}

awaitable<PlayStart> engine_start(PlayServices services, addons::Stream stream,
                                  std::string addon_name, ranking::WantedVideo wanted,
                                  std::optional<std::string> binge, async::CancelToken cancel,
                                  PeersFound peers) {
    // With no engine opener bound, the play fails with a message instead of calling an empty
    // function.
    if (!services.torrents.open) co_return play_failure(std::string(kNoDebridService));
    co_return co_await services.torrents.open(std::move(stream), std::move(addon_name),
                                              wanted.season, wanted.episode, std::move(binge),
                                              std::move(cancel), std::move(peers));
}

} // namespace

// The order decides the way: a URL wins even when there is an info hash, and a stream with neither
// can't be played here. With direct torrents on, an unmarked torrent goes straight to the engine,
// while a marked one tries debrid first and the engine second. With them off, debrid is the only
// way.
awaitable<PlayStart> open_source(PlayServices services, std::string video_id,
                                 std::string addon_name, media::MetaPreview title,
                                 addons::Stream stream, async::CancelToken cancel,
                                 std::shared_ptr<debrid::SilentServices> silent, PeersFound peers) {
    // Read first, because the stream may be moved away further down.
    auto binge = binge_group(stream);
    if (present(stream.url)) co_return direct_start(stream, addon_name, std::move(binge));
    if (!present(stream.infoHash)) co_return play_failure(kOpensOutside);

    auto wanted = ranking::wanted_video(title, video_id);
    // Read once, so both decisions below rest on the same setting even if it changes during the
    // debrid wait.
    const bool direct = torrent_direct_on(services.torrent_direct);
    if (!stream.debrid && direct)
        co_return co_await engine_start(std::move(services), std::move(stream),
                                        std::move(addon_name), std::move(wanted), std::move(binge),
                                        std::move(cancel), std::move(peers));

    // Starts out as the failure to report when there is no resolver.
    tl::expected<debrid::ResolvedLink, std::string> resolved =
        tl::unexpected(std::string(kNoDebridService));
    if (services.resolver) {
        auto torrent = torrent_of(stream);
        resolved =
            co_await debrid::resolve_torrent(wanted.season, wanted.episode, services.resolver,
                                             std::move(torrent), cancel, std::move(silent));
    }
    if (resolved) co_return debrid_start(stream, addon_name, std::move(binge), *resolved);
    // A cancelled play stops here, so the engine isn't started for a user who has already left.
    if (!direct || cancel.cancelled()) co_return play_failure(std::move(resolved.error()));
    co_return co_await engine_start(std::move(services), std::move(stream), std::move(addon_name),
                                    std::move(wanted), std::move(binge), std::move(cancel),
                                    std::move(peers));
}

awaitable<Json> play_stream(Services services, PlayServices play, std::int64_t token,
                            std::string key) {
    auto chosen = services.sessions->find(token, key);
    if (!chosen) co_return write_play_start(play_failure(kSourceGone));
    // The chosen fields are passed as copies, not moved, because the ids are needed again for
    // remembering.
    auto started = co_await open_source(std::move(play), chosen->videoId, chosen->addonName,
                                        chosen->title, chosen->stream);
    Json answer = write_play_start(started);
    // Both calls ignore an answer that isn't playing. A local torrent stream is kept out of the
    // link cache, yet its source is still remembered for the next list.
    remember_link(*services.prefs, chosen->videoId, answer);
    remember_source(*services.prefs, chosen->title.id, chosen->videoId, answer);
    co_return answer;
}

} // namespace vt::streams::play
