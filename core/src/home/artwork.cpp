/*
 * Chooses the image links of a title: its own where usable, else one built from its IMDb id, else
 * none. The poster has a stricter test for its own link than the background and logo, which share
 * own_or_service.
 */
#include "home/artwork.h"

#include "http/endpoints.h"

#include <string_view>

namespace vt::home {
namespace {

// The id up to its first ":" (an episode id gives its series), when that is an IMDb id.
std::optional<std::string> imdb_id(const std::string& id) {
    // "tt0903747:1:2" gives "tt0903747"; without a colon, find returns npos and substr takes the
    // whole id.
    std::string head = id.substr(0, id.find(':'));
    if (!head.starts_with("tt")) return std::nullopt;
    return head;
}

std::optional<std::string> service_link(const media::MetaPreview& title, std::string_view kind) {
    auto imdb = imdb_id(title.id);
    if (!imdb) return std::nullopt;
    return endpoints::address(endpoints::Service::Artwork) + "/" + std::string(kind) + "/medium/" +
           *imdb + "/img";
}

std::optional<std::string> own_or_service(const std::optional<std::string>& own,
                                          const media::MetaPreview& title, std::string_view kind) {
    if (own && !own->empty()) return own;
    return service_link(title, kind);
}

} // namespace

std::optional<std::string> poster_url(const media::MetaPreview& title) {
    // An own poster in another form is passed over even when the id offers no replacement, so the
    // result can be none.
    if (title.poster && title.poster->starts_with("http")) return title.poster;
    return service_link(title, "poster");
}

std::optional<std::string> background_url(const media::MetaPreview& title) {
    return own_or_service(title.background, title, "background");
}

std::optional<std::string> logo_url(const media::MetaPreview& title) {
    return own_or_service(title.logo, title, "logo");
}

} // namespace vt::home
