// What the AI-subtitles area works with: the preferences (where the key lives), the shared HTTP
// client, the subtitle language and the limit of one transcription request.
#pragma once

#include "http/client.h"
#include "runtime/json.h"

#include <functional>
#include <memory>

namespace vt::store {
struct PrefsStore;
}

namespace vt::aisubs {

using namespace std::chrono_literals;

struct Services {
    std::shared_ptr<store::PrefsStore> prefs;
    http::Client client;
    // The player setting "subtitleLanguage" as it stands, read at each chunk.
    std::function<Json()> subtitle_language;
    // The whole transcription request, connection and answer included; tests shorten it.
    async::Duration answer_limit = 15s;
};

} // namespace vt::aisubs
