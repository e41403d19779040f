#include "streams/open_source.h"

#include "runtime/text.h"
#include "streams/link_cache.h"
#include "streams/quality.h"

namespace vt::streams::play {
namespace {

bool present(const std::optional<std::string>& text) {
    return text && !vt::text::is_blank(*text);
}

bool splits_request(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

} // namespace

Headers proxy_headers(const addons::Stream& stream) {
    Headers out;
    if (!stream.behaviorHints) return out;
    const Json* proxy = lenient::member(*stream.behaviorHints, "proxyHeaders");
    const Json* request = proxy ? lenient::member(*proxy, "request") : nullptr;
    if (!request || !request->is_object()) return out;
    for (auto it = request->begin(); it != request->end(); ++it) {
        auto value = lenient::value_text(it.value());
        if (!value || splits_request(it.key()) || splits_request(*value)) continue;
        out.emplace_back(it.key(), std::move(*value));
    }
    return out;
}

PlayStart open_source(const addons::Stream& stream, const std::string& addon_name) {
    if (present(stream.url)) {
        PlayStart answer;
        answer.ok = true;
        answer.url = stream.url;
        answer.title = stream.name ? *stream.name : addon_name;
        answer.headers = proxy_headers(stream);
        answer.bingeGroup = binge_group(stream);
        answer.source = describe_source(stream, addon_name);
        return answer;
    }
    if (present(stream.infoHash)) return play_failure(kNoDebridService);
    return play_failure(kOpensOutside);
}

Json play_stream(const Services& services, std::int64_t token, std::string_view key) {
    auto chosen = services.sessions->find(token, key);
    if (!chosen) return write_play_start(play_failure(kSourceGone));
    Json answer = write_play_start(open_source(chosen->stream, chosen->addonName));
    remember_link(*services.prefs, chosen->videoId, answer);
    remember_source(*services.prefs, chosen->title.id, chosen->videoId, answer);
    return answer;
}

} // namespace vt::streams::play
