// The events the capturing poster kept, read back.
#pragma once

#include "runtime/json.h"
#include "support/capture.h"

#include <string_view>
#include <vector>

namespace vt::test {

// The values of the events of one name posted so far, oldest first.
inline std::vector<Json> events_named(std::string_view name) {
    std::vector<Json> out;
    for (const auto& text : Capture::instance().texts()) {
        auto message = Json::parse(text, nullptr, false);
        if (message.is_object() && message.value("t", "") == "e" && message.value("n", "") == name)
            out.push_back(message["v"]);
    }
    return out;
}

} // namespace vt::test
