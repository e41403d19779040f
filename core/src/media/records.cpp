#include "media/records.h"

#include "dispatch/args.h"
#include "runtime/text.h"

namespace vt::media {
namespace {

template <class T> void put_optional(Json& o, const char* key, const std::optional<T>& v) {
    if (v) o[key] = *v;
}

} // namespace

Json write_meta_preview(const MetaPreview& m) {
    Json o = Json::object();
    o["id"] = m.id;
    o["type"] = m.type;
    o["name"] = m.name;
    put_optional(o, "poster", m.poster);
    put_optional(o, "background", m.background);
    put_optional(o, "logo", m.logo);
    put_optional(o, "description", m.description);
    put_optional(o, "releaseInfo", m.releaseInfo);
    put_optional(o, "imdbRating", m.imdbRating);
    if (m.genres) o["genres"] = *m.genres; // an empty list stays []
    put_optional(o, "posterShape", m.posterShape);
    return o;
}

Json write_meta(const Meta& m) {
    Json o = write_meta_preview(m);
    o["runtime"] = json::or_null(m.runtime);
    o["cast"] = json::or_null(m.cast);
    Json videos = Json::array();
    for (auto& v : m.videos)
        videos.push_back(write_video(v));
    o["videos"] = std::move(videos);
    o["trailers"] = m.trailers;
    return o;
}

Json write_video(const Video& v) {
    Json o = Json::object();
    o["id"] = v.id;
    o["title"] = json::or_null(v.title);
    o["name"] = json::or_null(v.name);
    o["season"] = json::or_null(v.season);
    o["episode"] = json::or_null(v.episode);
    o["number"] = json::or_null(v.number);
    o["released"] = json::or_null(v.released);
    o["thumbnail"] = json::or_null(v.thumbnail);
    o["overview"] = json::or_null(v.overview);
    o["description"] = json::or_null(v.description);
    return o;
}

Json write_profile(const Profile& p) {
    Json o = Json::object();
    o["id"] = p.id;
    o["name"] = p.name;
    o["kids"] = p.kids;
    o["hasPin"] = p.hasPin;
    return o;
}

Json write_watch_progress(const WatchProgress& p) {
    Json o = Json::object();
    o["metaId"] = p.metaId;
    o["videoId"] = p.videoId;
    o["type"] = p.type;
    o["positionMs"] = p.positionMs;
    o["durationMs"] = p.durationMs;
    o["updated"] = p.updated;
    o["media"] = p.media ? write_meta_preview(*p.media) : Json(nullptr);
    o["episodeLabel"] = json::or_null(p.episodeLabel);
    return o;
}

Json metas_to_value(const std::vector<MetaPreview>& metas) {
    Json a = Json::array();
    for (auto& m : metas)
        a.push_back(write_meta_preview(m));
    return a;
}

std::optional<MetaPreview> read_meta_preview(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = lenient::value_text(value, "_id");
    if (!id) id = lenient::value_text(value, "id");
    if (!id) return std::nullopt;
    auto name = lenient::value_text(value, "name");
    if (!name) name = lenient::value_text(value, "title");
    if (!name) return std::nullopt;
    MetaPreview m;
    m.id = std::move(*id);
    m.type = lenient::value_text(value, "type").value_or("movie");
    m.name = std::move(*name);
    m.poster = lenient::value_text(value, "poster");
    m.background = lenient::value_text(value, "background");
    m.logo = lenient::value_text(value, "logo");
    m.description = lenient::value_text(value, "description");
    m.releaseInfo = lenient::present(value, "releaseInfo");
    m.imdbRating = lenient::present(value, "imdbRating");
    if (auto it = value.find("genres"); it != value.end() && it->is_array())
        m.genres = lenient::string_values(*it);
    m.posterShape = lenient::value_text(value, "posterShape");
    return m;
}

bool lowercase_less(std::string_view a, std::string_view b) {
    return text::lower(a) < text::lower(b); // std::string compares as unsigned bytes
}

} // namespace vt::media
