/*
 * Builds the records that describe a play attempt and writes them as JSON. A stream and its add-on
 * name become a PlaySource, which a PlayStart may carry and write_play_start then nests in the
 * answer.
 */
#include "streams/play_answer.h"

#include "streams/quality.h"
#include "streams/text.h"

namespace vt::streams::play {
namespace {

template <class T> Json or_null(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// Absent headers and an empty set stay distinct: the first writes null, the second {}. A name that
// occurs twice keeps its last value.
Json write_headers(const std::optional<Headers>& headers) {
    if (!headers) return nullptr;
    Json o = Json::object();
    for (const auto& [name, value] : *headers)
        o[name] = value;
    return o;
}

} // namespace

PlayStart play_failure(std::string message) {
    PlayStart answer;
    answer.message = std::move(message);
    return answer;
}

PlaySource describe_source(const addons::Stream& stream, const std::string& addon_name) {
    PlaySource s;
    s.addon = addon_name;
    s.url = stream.url;
    // Lower-casing lets two records of one torrent compare equal when add-ons spell its hash in
    // different case.
    if (stream.infoHash) s.infoHash = text::lower(*stream.infoHash);
    s.fileIdx = stream.fileIdx;
    s.bingeGroup = binge_group(stream);
    s.name = stream.name;
    return s;
}

Json write_play_source(const PlaySource& source) {
    Json o = Json::object();
    o["addon"] = source.addon;
    o["url"] = or_null(source.url);
    o["infoHash"] = or_null(source.infoHash);
    o["fileIdx"] = or_null(source.fileIdx);
    o["bingeGroup"] = or_null(source.bingeGroup);
    o["name"] = or_null(source.name);
    return o;
}

Json write_play_start(const PlayStart& answer) {
    Json o = Json::object();
    o["ok"] = answer.ok;
    // Returning here keeps anything set in the other fields out of a failed answer.
    if (!answer.ok) {
        o["message"] = answer.message;
        return o;
    }
    o["url"] = or_null(answer.url);
    o["title"] = or_null(answer.title);
    o["headers"] = write_headers(answer.headers);
    o["bingeGroup"] = or_null(answer.bingeGroup);
    if (answer.source) o["source"] = write_play_source(*answer.source);
    if (answer.torrent) o["torrent"] = true;
    if (answer.cached) o["cached"] = true;
    return o;
}

} // namespace vt::streams::play
