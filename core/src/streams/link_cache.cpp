#include "streams/link_cache.h"

#include "runtime/lenient.h"
#include "store/prefs_store.h"

namespace vt::streams::play {
namespace {

// An entry's time of storing; one without a readable "at" counts as stored at 0.
std::int64_t stored_at(const Json& entry) {
    return lenient::arg_i64(entry, "at").value_or(0);
}

// "ok" must be the JSON value true: not a text, not 1.
bool is_playing(const Json& answer) {
    const Json* ok = lenient::member(answer, "ok");
    return ok && ok->is_boolean() && ok->get<bool>();
}

Json copy_or_null(const Json& answer, std::string_view key) {
    const Json* value = lenient::member(answer, key);
    return value ? *value : Json(nullptr);
}

// Drops the entry with the smallest "at" (the first of equals) while more than cap remain.
void drop_oldest(Json& entries, std::size_t cap) {
    while (entries.size() > cap) {
        auto oldest = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (stored_at(*it) < stored_at(*oldest)) oldest = it;
        store::remove_pref_key(entries, oldest.key());
    }
}

// Keeps, in their order, the entries younger than three hours at now.
void prune_cached_links(Json& links, std::int64_t now) {
    Json kept = Json::object();
    for (auto it = links.begin(); it != links.end(); ++it)
        if (now - stored_at(*it) < kCachedLinkLifeMs) kept[it.key()] = std::move(*it);
    links = std::move(kept);
}

std::optional<Json> entry_of(const Json& entries, const std::string& key) {
    const Json* entry = lenient::member(entries, key);
    return entry ? std::optional<Json>(*entry) : std::nullopt;
}

} // namespace

bool is_local_stream_url(std::string_view url) {
    return url.size() > 16 && url.starts_with("http://127.0.0.1:") &&
           url.find("/torrents/") != std::string_view::npos;
}

void remember_link(store::PrefsStore& prefs, const std::string& video_id, const Json& answer,
                   std::int64_t now) {
    if (!is_playing(answer)) return;
    const Json* url = lenient::member(answer, "url");
    if (url && url->is_string() && is_local_stream_url(url->get_ref<const std::string&>())) return;
    Json link = Json::object();
    for (const char* key : {"url", "title", "headers", "bingeGroup"})
        link[key] = copy_or_null(answer, key);
    link["at"] = now;
    store::update_prefs(prefs, [&](store::PrefsData& data) {
        if (!data.link_cache.is_object()) data.link_cache = Json::object();
        prune_cached_links(data.link_cache, now);
        store::set_pref_key(data.link_cache, video_id, std::move(link));
        drop_oldest(data.link_cache, kMaxCachedLinks);
    });
}

void remember_source(store::PrefsStore& prefs, const std::string& title_id,
                     const std::string& video_id, const Json& answer, std::int64_t now) {
    const Json* source = lenient::member(answer, "source");
    if (!is_playing(answer) || title_id.empty() || !source || !source->is_object()) return;
    Json entry = *source;
    entry["videoId"] = video_id;
    entry["at"] = now;
    // The profile is read in the same hold as the store, so the entry lands under the profile
    // that was current when it was stored.
    store::update_prefs(prefs, [&](store::PrefsData& data) {
        store::set_pref_key(data.last_source, data.profile + "/" + title_id, std::move(entry));
        drop_oldest(data.last_source, kMaxLastSources);
    });
}

bool forget_cached_link(store::PrefsStore& prefs, const std::string& video_id) {
    return store::update_prefs_if(prefs, [&](store::PrefsData& data) {
        if (!lenient::member(data.link_cache, video_id)) return false;
        store::remove_pref_key(data.link_cache, video_id);
        return true;
    });
}

std::optional<Json> link_cache_entry(store::PrefsStore& prefs, const std::string& key) {
    return prefs.read([&](const store::PrefsData& data) { return entry_of(data.link_cache, key); });
}

std::optional<Json> last_source_entry(store::PrefsStore& prefs, const std::string& key) {
    return prefs.read(
        [&](const store::PrefsData& data) { return entry_of(data.last_source, key); });
}

} // namespace vt::streams::play
