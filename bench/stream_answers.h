// An add-on's stream answer for the stream benches: release names from the test corpus as
// direct links and torrents, with hints as add-ons send them.
#pragma once

#include "runtime/json.h"
#include "streams/release_corpus.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace vt::bench {

// Add-on a's answer of `count` streams: even ones direct links, odd ones torrents.
inline Json answer_of(int a, int count, const std::vector<std::string>& corpus) {
    Json streams = Json::array();
    for (int i = 0; i < count; ++i) {
        auto s = test::stream_from_text(corpus[(a * count + i) % corpus.size()]);
        Json o = Json::object();
        if (s.name) o["name"] = *s.name;
        if (s.title) o["title"] = *s.title;
        if (s.description) o["description"] = *s.description;
        if (i % 2 == 0)
            o["url"] = fmt::format("https://cdn.example/{}/{}.mkv", a, i);
        else
            o["infoHash"] = fmt::format("{:040x}", a * count + i);
        Json hints = s.behaviorHints.value_or(Json::object());
        hints["bingeGroup"] = fmt::format("group-{}", i % 7);
        o["behaviorHints"] = hints;
        streams.push_back(o);
    }
    return {{"streams", streams}};
}

} // namespace vt::bench
