// The subtitle list of one video ("subtitles.list"): every installed add-on that serves the
// subtitles resource for it, asked at once (the OpenSubtitles add-on when none does and the id
// is an IMDb id), at most six files a language, the preferred language first.
#pragma once

#include "http/client.h"
#include "runtime/json.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::addons {
class ManifestCache;
}

namespace vt::subtitles {

struct ListServices {
    http::Client client;
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<store::PrefsStore> prefs;
    std::shared_ptr<addons::ManifestCache> manifests;
    // The player setting "subtitleLanguage" as it stands (a text, or anything else).
    std::function<Json()> preferred_language;
};

// One add-on asked for one call.
struct SubtitleSource {
    std::string base;
    std::string name;
};

inline constexpr std::size_t per_language = 6;
inline constexpr std::chrono::seconds source_limit{12};

// The sources for type and id in installed order, or the OpenSubtitles add-on alone.
std::vector<SubtitleSource> subtitle_sources(std::vector<SubtitleSource> supporting,
                                             const std::string& video_id);

// One item of an answer's "subtitles": {"url", "lang", "language", "addon"}, or nothing when its
// "url" gives no text.
std::optional<Json> read_entry(const Json& item, const std::string& addon);

// The joined entries capped at six a "language", then stably ordered by (not the preferred
// language, "language" bytes). An empty preferred text prefers nothing.
Json order_entries(std::vector<Json> joined, const std::string& preferred);

// One source's entries; empty on any failure or after 12 seconds.
awaitable<std::vector<Json>> fetch_addon_subtitles(http::Client client, std::string type,
                                                   std::string video_id, SubtitleSource source);

// The reply of "subtitles.list" for the title whose JSON is meta.
awaitable<Json> list_subtitles(ListServices services, Json meta, std::string video_id);

} // namespace vt::subtitles
