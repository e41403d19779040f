#include "addons/resources.h"

#include <algorithm>

namespace vt::addons {

namespace {

std::optional<Json> kept_value(const Json& obj, std::string_view key)
{
    const Json* v = member(obj, key);
    if (!v || v->is_null())
        return std::nullopt;
    return *v;
}

// Trailer ids are the video site's 11-character ids; the first occurrence wins.
std::vector<std::string> read_trailers(const Json& meta)
{
    std::vector<std::string> out;
    auto collect = [&](std::string_view list_key, std::string_view id_key) {
        const Json* list = member(meta, list_key);
        if (!list || !list->is_array())
            return;
        for (const auto& element : *list) {
            auto id = text_at(element, id_key);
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
std::vector<T> read_list(const Json& answer, std::string_view key, Read read)
{
    std::vector<T> out;
    const Json* list = member(answer, key);
    if (!list || !list->is_array())
        return out;
    for (const auto& element : *list)
        if (auto item = read(element))
            out.push_back(std::move(*item));
    return out;
}

} // namespace

models::MetaPreview read_preview(const Json& obj, std::string id, std::string name)
{
    models::MetaPreview m;
    m.id = std::move(id);
    m.type = text_at(obj, "type").value_or("movie");
    m.name = std::move(name);
    m.poster = text_at(obj, "poster");
    m.background = text_at(obj, "background");
    m.logo = text_at(obj, "logo");
    m.description = text_at(obj, "description");
    m.releaseInfo = kept_value(obj, "releaseInfo");
    m.imdbRating = kept_value(obj, "imdbRating");
    m.genres = texts_at(obj, "genres");
    m.posterShape = text_at(obj, "posterShape");
    return m;
}

std::optional<models::MetaPreview> read_catalog_item(const Json& value)
{
    auto id = text_at(value, "id");
    auto name = text_at(value, "name");
    if (!id || !name)
        return std::nullopt;
    return read_preview(value, std::move(*id), std::move(*name));
}

std::optional<models::Video> read_video(const Json& value)
{
    auto id = text_at(value, "id");
    if (!id)
        return std::nullopt;
    models::Video v;
    v.id = std::move(*id);
    v.title = text_at(value, "title");
    v.name = text_at(value, "name");
    v.season = whole_at(value, "season");
    v.episode = whole_at(value, "episode");
    v.number = whole_at(value, "number");
    v.released = text_at(value, "released");
    v.thumbnail = text_at(value, "thumbnail");
    v.overview = text_at(value, "overview");
    v.description = text_at(value, "description");
    return v;
}

std::optional<models::Meta> read_meta(const Json& value)
{
    auto id = text_at(value, "id");
    if (!id)
        return std::nullopt;
    models::Meta m;
    static_cast<models::MetaPreview&>(m) = read_preview(value, std::move(*id), text_at(value, "name").value_or(""));
    m.posterShape.reset();
    m.runtime = text_at(value, "runtime");
    m.cast = texts_at(value, "cast");
    m.videos = read_list<models::Video>(value, "videos", read_video);
    m.trailers = read_trailers(value);
    return m;
}

std::optional<Stream> read_stream(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    Stream s;
    s.raw = value;
    s.name = text_at(value, "name");
    s.title = text_at(value, "title");
    s.description = text_at(value, "description");
    s.url = text_at(value, "url");
    s.infoHash = text_at(value, "infoHash");
    s.fileIdx = whole_at(value, "fileIdx");
    if (const Json* hints = member(value, "behaviorHints"); hints && hints->is_object())
        s.behaviorHints = *hints;
    s.sources = texts_at(value, "sources");
    return s;
}

awaitable<Result<std::vector<models::MetaPreview>>> fetch_catalog(http::Client client, std::string base,
                                                                  std::string type, std::string catalog_id,
                                                                  ExtraValues extra)
{
    auto answer = co_await get_addon_json(std::move(client), catalog_url(base, type, catalog_id, extra));
    if (!answer)
        co_return tl::unexpected(std::move(answer.error()));
    co_return read_list<models::MetaPreview>(*answer, "metas", read_catalog_item);
}

awaitable<Result<std::optional<models::Meta>>> fetch_meta(http::Client client, std::string base, std::string type,
                                                          std::string id)
{
    auto answer = co_await get_addon_json(std::move(client), meta_url(base, type, id));
    if (!answer)
        co_return tl::unexpected(std::move(answer.error()));
    const Json* meta = member(*answer, "meta");
    co_return meta ? read_meta(*meta) : std::nullopt;
}

awaitable<Result<std::vector<Stream>>> fetch_streams(http::Client client, std::string base, std::string type,
                                                     std::string id)
{
    auto answer = co_await get_addon_json(std::move(client), stream_url(base, type, id));
    if (!answer)
        co_return tl::unexpected(std::move(answer.error()));
    co_return read_list<Stream>(*answer, "streams", read_stream);
}

} // namespace vt::addons
