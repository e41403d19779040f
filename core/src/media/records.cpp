/*
 * Writes media records as JSON objects and reads stored previews back leniently. Reading goes in
 * two steps: read_stored_preview picks pointers to the usable members and applies the id and name
 * fallbacks, then read_meta_preview copies the texts out through them. A StoredPreview owns
 * nothing, so the value and the caller's missing_id must outlive it. gives_text has to agree with
 * lenient::value_text, because the second step dereferences value_text's result unchecked for the
 * id and the name.
 */
#include "media/records.h"

#include "dispatch/args.h"
#include "runtime/text.h"

namespace vt::media {
namespace {

// An unset optional leaves its key out of the object, unlike the json::or_null lines further down,
// where the key is assigned either way.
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

// Starts from the preview's object, so a title carries the preview's keys under the same rules.
// The keys added here are assigned even when the title has no runtime, cast or videos.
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

// "media" is assigned in both cases: the preview's object, or null when the progress has no card.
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
    return read_meta_preview(value, nullptr);
}

namespace {

// Takes null so that a slot of found can be passed straight in. A null result means either that
// the member is absent or that it gives no text; the caller can't tell which.
const Json* text_member(const Json* v) {
    return v && gives_text(*v) ? v : nullptr;
}

std::optional<std::string> text_of(const Json* v) {
    return v ? lenient::value_text(*v) : std::nullopt;
}

} // namespace

// Example: {"_id": " ", "id": 7, "title": "Up"} passes over the blank "_id", takes 7 as the id
// and, lacking "name", uses "title".
std::optional<StoredPreview> read_stored_preview(const Json& value, const std::string* missing_id) {
    if (!value.is_object()) return std::nullopt;
    // One walk over the members instead of a search for each name.
    enum Name {
        k_uid,
        k_id,
        k_name,
        k_title,
        k_type,
        k_poster,
        k_background,
        k_logo,
        k_description,
        k_release_info,
        k_imdb_rating,
        k_genres,
        k_poster_shape,
        count
    };
    // The order must match the enum, whose values index found; a new member needs an entry at the
    // same position in both.
    static constexpr std::string_view names[count] = {
        "_id",  "id",          "name",        "title",      "type",   "poster",     "background",
        "logo", "description", "releaseInfo", "imdbRating", "genres", "posterShape"};
    // Not initialized here: the reads below count on lenient::members to set each slot, with null
    // for a name the value lacks.
    const Json* found[count];
    lenient::members(value, names, found);
    StoredPreview p;
    // "_id" first; an "id" that gives no text is still no id.
    p.id = text_member(found[k_uid]);
    if (!p.id) {
        // missing_id helps only when there is no "id" member. {"id": " "} is refused even when
        // missing_id was given.
        if (found[k_id]) {
            p.id = text_member(found[k_id]);
            if (!p.id) return std::nullopt;
        } else if (missing_id) {
            p.missing_id = missing_id;
        } else {
            return std::nullopt;
        }
    }
    p.name = text_member(found[k_name]);
    if (!p.name) p.name = text_member(found[k_title]);
    if (!p.name) return std::nullopt;
    p.type = text_member(found[k_type]);
    p.poster = text_member(found[k_poster]);
    p.background = text_member(found[k_background]);
    p.logo = text_member(found[k_logo]);
    p.description = text_member(found[k_description]);
    // A JSON null counts as absent, so the key is not written again later. Any other kind of value
    // is kept as it is, with no text check.
    if (found[k_release_info] && !found[k_release_info]->is_null())
        p.releaseInfo = found[k_release_info];
    if (found[k_imdb_rating] && !found[k_imdb_rating]->is_null())
        p.imdbRating = found[k_imdb_rating];
    if (found[k_genres] && found[k_genres]->is_array()) p.genres = found[k_genres];
    p.posterShape = text_member(found[k_poster_shape]);
    return p;
}

bool gives_text(const Json& member) {
    switch (member.type()) {
    case Json::value_t::string: {
        // A byte of 0x80 or more fails this quick test whether char is signed (it is negative) or
        // unsigned (it is above 0x7f), so text starting with a non-ASCII character goes to the
        // full blank check.
        const auto& s = member.get_ref<const std::string&>();
        // Nearly every stored text starts with a printable ASCII byte, which no space does.
        if (!s.empty() && s[0] > 0x20 && s[0] < 0x7f) return true;
        return !text::is_blank(s);
    }
    case Json::value_t::boolean:
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return true;
    default:
        return false;
    }
}

// Call it only for a member that passed gives_text. The view points into the member, a literal or
// scratch, so a second call with the same scratch can invalidate the view from the first.
std::string_view stored_text(const Json& member, std::string& scratch) {
    if (member.is_string()) return member.get_ref<const std::string&>();
    if (member.is_boolean()) return member.get<bool>() ? "true" : "false";
    scratch = json::dump(member);
    return scratch;
}

std::optional<MetaPreview> read_meta_preview(const Json& value, const std::string* missing_id) {
    const auto stored = read_stored_preview(value, missing_id);
    if (!stored) return std::nullopt;
    MetaPreview m;
    // A null id here means missing_id is set, since read_stored_preview gives nothing when both
    // are lacking.
    m.id = stored->id ? *lenient::value_text(*stored->id) : *missing_id;
    // An absent type and one that gives no text, such as a blank string, both become "movie".
    m.type = text_of(stored->type).value_or("movie");
    m.name = *lenient::value_text(*stored->name);
    m.poster = text_of(stored->poster);
    m.background = text_of(stored->background);
    m.logo = text_of(stored->logo);
    m.description = text_of(stored->description);
    if (stored->releaseInfo) m.releaseInfo = *stored->releaseInfo;
    if (stored->imdbRating) m.imdbRating = *stored->imdbRating;
    if (stored->genres) m.genres = lenient::string_values(*stored->genres);
    m.posterShape = text_of(stored->posterShape);
    return m;
}

// Names that differ only in case are equivalent here, neither less than the other. Both sides are
// lowered anew on each call, which counts when sorting long lists.
bool lowercase_less(std::string_view a, std::string_view b) {
    return text::lower(a) < text::lower(b); // std::string compares as unsigned bytes
}

} // namespace vt::media
