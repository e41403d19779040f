/*
 * Fetches catalog pages, titles and streams from an add-on and turns the JSON into records. Each
 * fetch function builds its URL, awaits get_addon_json and passes a failed request on as an error;
 * what arrives goes through the readers, which drop unreadable elements instead of failing the
 * whole answer. An answer without the expected array is therefore an empty list, not an error. The
 * fetch functions take their arguments by value, so these stay alive while the coroutine is
 * suspended.
 */
#include "addons/resources.h"

#include <algorithm>

namespace vt::addons {

namespace {

// Trailer ids are the video site's 11-character ids; the first occurrence wins.
std::vector<std::string> read_trailers(const Json& meta) {
    // Both lists feed the same out, so an id found in "trailerStreams" and again in "trailers"
    // appears once, at its earlier place.
    std::vector<std::string> out;
    auto collect = [&](std::string_view list_key, std::string_view id_key) {
        const Json* list = lenient::member(meta, list_key);
        if (!list || !list->is_array()) return;
        for (const auto& element : *list) {
            auto id = lenient::value_text(element, id_key);
            if (id && id->size() == 11 && std::find(out.begin(), out.end(), *id) == out.end())
                out.push_back(std::move(*id));
        }
    };
    collect("trailerStreams", "ytId");
    collect("trailers", "source");
    return out;
}

// The answer's array under key, read element by element.
template <class T, class Read>
std::vector<T> read_list(const Json& answer, std::string_view key, Read read) {
    // read returns an optional, and an empty one skips its element, so the result can be shorter
    // than the array but keeps its order.
    std::vector<T> out;
    const Json* list = lenient::member(answer, key);
    if (!list || !list->is_array()) return out;
    for (const auto& element : *list)
        if (auto item = read(element)) out.push_back(std::move(*item));
    return out;
}

} // namespace

// The id and name come from the caller because the callers treat a missing name differently:
// read_catalog_item rejects the item, while read_meta accepts it with an empty name. A missing
// type becomes "movie" for both.
media::MetaPreview read_preview(const Json& obj, std::string id, std::string name) {
    media::MetaPreview m;
    m.id = std::move(id);
    m.type = lenient::value_text(obj, "type").value_or("movie");
    m.name = std::move(name);
    m.poster = lenient::value_text(obj, "poster");
    m.background = lenient::value_text(obj, "background");
    m.logo = lenient::value_text(obj, "logo");
    m.description = lenient::value_text(obj, "description");
    m.releaseInfo = lenient::present(obj, "releaseInfo");
    m.imdbRating = lenient::present(obj, "imdbRating");
    m.genres = lenient::value_strings(obj, "genres");
    m.posterShape = lenient::value_text(obj, "posterShape");
    return m;
}

std::optional<media::MetaPreview> read_catalog_item(const Json& value) {
    auto id = lenient::value_text(value, "id");
    auto name = lenient::value_text(value, "name");
    if (!id || !name) return std::nullopt;
    return read_preview(value, std::move(*id), std::move(*name));
}

std::optional<media::Video> read_video(const Json& value) {
    auto id = lenient::value_text(value, "id");
    // The id is the one required field, being what has_video compares when a series is searched
    // for an episode.
    if (!id) return std::nullopt;
    media::Video v;
    v.id = std::move(*id);
    v.title = lenient::value_text(value, "title");
    v.name = lenient::value_text(value, "name");
    v.season = lenient::value_whole(value, "season");
    v.episode = lenient::value_whole(value, "episode");
    v.number = lenient::value_whole(value, "number");
    v.released = lenient::value_text(value, "released");
    v.thumbnail = lenient::value_text(value, "thumbnail");
    v.overview = lenient::value_text(value, "overview");
    v.description = lenient::value_text(value, "description");
    return v;
}

std::optional<media::Meta> read_meta(const Json& value) {
    auto id = lenient::value_text(value, "id");
    if (!id) return std::nullopt;
    media::Meta m;
    // Assigning through the base reference fills just the MetaPreview part of m; the fields Meta
    // adds are set below.
    static_cast<media::MetaPreview&>(m) =
        read_preview(value, std::move(*id), lenient::value_text(value, "name").value_or(""));
    // read_preview has just read a posterShape, so this must come after it; a full title carries
    // none, even when the add-on sent one.
    m.posterShape.reset();
    m.runtime = lenient::value_text(value, "runtime");
    m.cast = lenient::value_strings(value, "cast");
    m.videos = read_list<media::Video>(value, "videos", read_video);
    m.trailers = read_trailers(value);
    return m;
}

std::optional<Stream> read_stream(const Json& value) {
    // Being an object is the only condition: a stream with neither url nor infoHash is kept, and
    // the code using it has to check which of them is there.
    if (!value.is_object()) return std::nullopt;
    Stream s;
    s.raw = value;
    s.name = lenient::value_text(value, "name");
    s.title = lenient::value_text(value, "title");
    s.description = lenient::value_text(value, "description");
    s.url = lenient::value_text(value, "url");
    s.infoHash = lenient::value_text(value, "infoHash");
    s.fileIdx = lenient::value_whole(value, "fileIdx");
    // Hints of another kind than an object stay unset here, though raw still holds them as
    // received.
    if (const Json* hints = lenient::member(value, "behaviorHints"); hints && hints->is_object())
        s.behaviorHints = *hints;
    s.sources = lenient::value_strings(value, "sources");
    return s;
}

awaitable<Result<std::vector<media::MetaPreview>>> fetch_catalog(http::Client client,
                                                                 std::string base, std::string type,
                                                                 std::string catalog_id,
                                                                 ExtraValues extra) {
    auto answer =
        co_await get_addon_json(std::move(client), catalog_url(base, type, catalog_id, extra));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    co_return read_list<media::MetaPreview>(*answer, "metas", read_catalog_item);
}

// The result has two levels: an error means the request failed, an empty optional that the add-on
// answered without a readable title. find_meta and series_meta test both before using the value.
awaitable<Result<std::optional<media::Meta>>> fetch_meta(http::Client client, std::string base,
                                                         std::string type, std::string id) {
    auto answer = co_await get_addon_json(std::move(client), meta_url(base, type, id));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    const Json* meta = lenient::member(*answer, "meta");
    co_return meta ? read_meta(*meta) : std::nullopt;
}

awaitable<Result<std::vector<Stream>>> fetch_streams(http::Client client, std::string base,
                                                     std::string type, std::string id) {
    auto answer = co_await get_addon_json(std::move(client), stream_url(base, type, id));
    if (!answer) co_return tl::unexpected(std::move(answer.error()));
    co_return read_list<Stream>(*answer, "streams", read_stream);
}

} // namespace vt::addons
