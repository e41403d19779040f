// The three resources the core asks add-ons for (a catalog page, a title, the streams of a
// title or episode) and the readers that turn their answers into the core's records. Readers
// never fail: what they cannot read is left out.
#pragma once

#include "addons/fetch.h"
#include "addons/urls.h"
#include "media/debrid_mark.h"
#include "media/records.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::addons {

struct Stream {
    Json raw = Json::object(); // the element as received; stream gathering reads its hints here
    std::optional<std::string> name;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> url;
    std::optional<std::string> infoHash;
    std::optional<std::int32_t> fileIdx;
    std::optional<Json> behaviorHints;
    std::optional<std::vector<std::string>> sources;
    std::optional<media::DebridMark> debrid; // filled by the stream gathering, never here
};

media::MetaPreview read_preview(const Json& obj, std::string id, std::string name);
std::optional<media::MetaPreview> read_catalog_item(const Json& value);
std::optional<media::Meta> read_meta(const Json& value);
std::optional<media::Video> read_video(const Json& value);
std::optional<Stream> read_stream(const Json& value);

awaitable<Result<std::vector<media::MetaPreview>>> fetch_catalog(http::Client client,
                                                                 std::string base, std::string type,
                                                                 std::string catalog_id,
                                                                 ExtraValues extra);
// Nothing when the answer holds no readable "meta".
awaitable<Result<std::optional<media::Meta>>> fetch_meta(http::Client client, std::string base,
                                                         std::string type, std::string id);
awaitable<Result<std::vector<Stream>>> fetch_streams(http::Client client, std::string base,
                                                     std::string type, std::string id);

} // namespace vt::addons
