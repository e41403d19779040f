// The shared media records the core exchanges with the interface (catalogue items, titles,
// episodes, profiles, watching progress), their JSON writers with fixed key orders, the lenient
// reader of stored previews, and the one name order.
#pragma once

#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::media {

// Every member has an initializer, so a designated initializer names only the members it sets.
struct MetaPreview {
    std::string id{};
    std::string type{};
    std::string name{};
    std::optional<std::string> poster{};
    std::optional<std::string> background{};
    std::optional<std::string> logo{};
    std::optional<std::string> description{};
    std::optional<Json> releaseInfo{}; // kept as the source gave it
    std::optional<Json> imdbRating{};  // kept as the source gave it
    std::optional<std::vector<std::string>> genres{};
    std::optional<std::string> posterShape{};
};

struct Video {
    std::string id{};
    std::optional<std::string> title{};
    std::optional<std::string> name{};
    std::optional<std::int32_t> season{};
    std::optional<std::int32_t> episode{};
    std::optional<std::int32_t> number{};
    std::optional<std::string> released{};
    std::optional<std::string> thumbnail{};
    std::optional<std::string> overview{};
    std::optional<std::string> description{};
};

struct Meta : MetaPreview {
    std::optional<std::string> runtime{};
    std::optional<std::vector<std::string>> cast{};
    std::vector<Video> videos{};
    std::vector<std::string> trailers{};
};

struct Profile {
    std::string id{};
    std::string name{};
    bool kids = false;
    bool hasPin = false;
};

struct WatchProgress {
    std::string metaId{};
    std::string videoId{};
    std::string type{};
    std::int64_t positionMs = 0;
    std::int64_t durationMs = 0;
    std::int64_t updated = 0;
    std::optional<MetaPreview> media{}; // written as null only when a stored entry had none
    std::optional<std::string> episodeLabel{};
};

Json write_meta_preview(const MetaPreview& m);
Json write_meta(const Meta& m);
Json write_video(const Video& v);
Json write_profile(const Profile& p);
Json write_watch_progress(const WatchProgress& p);
Json metas_to_value(const std::vector<MetaPreview>& metas);

// For previews kept in stored records, which may come from other devices: "_id" before "id",
// "name" before "title"; nothing without an id or a name.
std::optional<MetaPreview> read_meta_preview(const Json& value);
// The same, with missing_id (when given) standing in for an "id" member the value lacks: a preview
// kept inside another record, read without copying it to add its owner's id.
std::optional<MetaPreview> read_meta_preview(const Json& value, const std::string* missing_id);

// What read_meta_preview reads, as the stored value's own members: a preview's text written
// straight from its record, with no copy of each text. A text member is one that gives a text
// (a non-blank string, a bool or a number); `id` is null where missing_id stands in.
struct StoredPreview {
    const Json* id = nullptr;
    const std::string* missing_id = nullptr;
    const Json* type = nullptr; // null: "movie"
    const Json* name = nullptr;
    const Json* poster = nullptr;
    const Json* background = nullptr;
    const Json* logo = nullptr;
    const Json* description = nullptr;
    const Json* releaseInfo = nullptr; // not null
    const Json* imdbRating = nullptr;  // not null
    const Json* genres = nullptr;      // an array
    const Json* posterShape = nullptr;
};
std::optional<StoredPreview> read_stored_preview(const Json& value, const std::string* missing_id);
// Whether lenient::value_text gives the member a text.
bool gives_text(const Json& member);
// The text a text member gives (as lenient::value_text), in scratch when it has to be made.
std::string_view stored_text(const Json& member, std::string& scratch);

// Full Unicode lower-casing of both, then a byte-wise comparison.
bool lowercase_less(std::string_view a, std::string_view b);

} // namespace vt::media
