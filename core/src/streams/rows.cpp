/*
 * Builds the JSON object for one row of the stream list and decides whether its stream can start.
 * The shorter stream_row parses the traits from the stream's texts and hands on to the longer one,
 * which a caller that already holds the traits can use directly. Both take the finished row key,
 * and the playable field comes from is_playable with the torrent_direct value the caller read. No
 * state is kept between calls.
 */
#include "streams/rows.h"

#include "runtime/lenient.h"
#include "runtime/text.h"

#include <charconv>

namespace vt::streams::play {

namespace {

bool present(const std::optional<std::string>& text) {
    return text && !vt::text::is_blank(*text);
}

Json or_null(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json quality_label(const std::optional<std::uint32_t>& resolution) {
    if (!resolution) return nullptr;
    // Only exactly 2160 lines get the short name; any other count keeps its number, so 1080 gives
    // "1080p".
    if (*resolution == 2160) return "4K";
    return std::to_string(*resolution) + "p";
}

// One decimal of gigabytes from 10^9 bytes on, else whole megabytes cut toward zero.
Json size_label(const std::optional<std::int64_t>& size) {
    if (!size) return nullptr;
    double gigabytes = static_cast<double>(*size) / 1e9;
    char buf[64];
    // The unrounded value picks the unit: 1'500'000'000 bytes give "1.5 GB", while 999'999'999
    // stay below 1.0 and give "999 MB".
    if (gigabytes >= 1.0) {
        auto end = std::to_chars(buf, buf + sizeof buf, gigabytes, std::chars_format::fixed, 1).ptr;
        return std::string(buf, end) + " GB";
    }
    auto end = std::to_chars(buf, buf + sizeof buf, *size / 1'000'000).ptr;
    return std::string(buf, end) + " MB";
}

} // namespace

bool is_playable(const addons::Stream& stream, bool torrent_direct) {
    if (present(stream.url)) return true;
    if (!present(stream.infoHash)) return false;
    // Compared with false rather than tested for truth, so only an explicit false falls through to
    // the torrent_direct answer.
    if (stream.debrid && stream.debrid->cached != false) return true;
    return torrent_direct;
}

Json stream_traits(const ranking::StreamTraits& traits) {
    Json o = Json::object();
    o["qualityLabel"] = quality_label(traits.resolution);
    o["sizeLabel"] = size_label(traits.size);
    o["hdr"] = traits.hdr;
    o["dolbyVision"] = traits.dolbyVision;
    o["remux"] = traits.remux;
    // Classes 1 and 2 both count as English here; the language field beside it keeps them apart.
    o["english"] = traits.language > 0;
    o["language"] = traits.language;
    o["dub"] = traits.dub;
    return o;
}

Json stream_row(std::string key, const std::string& addon_name, const addons::Stream& stream,
                bool best, bool last_used, bool torrent_direct) {
    return stream_row(std::move(key), addon_name, stream, ranking::parse_stream(stream), best,
                      last_used, torrent_direct);
}

Json stream_row(std::string key, const std::string& addon_name, const addons::Stream& stream,
                const ranking::StreamTraits& traits, bool best, bool last_used,
                bool torrent_direct) {
    Json o = Json::object();
    o["key"] = std::move(key);
    o["addonName"] = addon_name;
    o["name"] = or_null(stream.name);
    o["title"] = or_null(stream.title);
    o["description"] = or_null(stream.description);
    o["playable"] = is_playable(stream, torrent_direct);
    // A url wins, as in is_playable: a stream with both a url and an info hash is not marked as a
    // torrent.
    o["torrent"] = !present(stream.url) && present(stream.infoHash);
    o["debrid"] = media::write_debrid_mark(stream.debrid);
    o["best"] = best;
    o["lastUsed"] = last_used;
    o["traits"] = stream_traits(traits);
    return o;
}

} // namespace vt::streams::play
