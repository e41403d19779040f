#include "accounts/scrobbler_steps.h"

#include "library/library.h"
#include "library/progress.h"
#include "profiles/keys.h"
#include "runtime/lenient.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::accounts::scrobbler_steps {

bool begin_run(RuntimeCell& cell) {
    return change_runtime(cell, [](ScrobblerRuntime& r) {
        if (r.syncing) return false;
        r.syncing = true;
        return true;
    });
}

void end_run(RuntimeCell& cell, std::optional<std::string> error) {
    change_runtime(cell, [&](ScrobblerRuntime& r) {
        r.syncing = false;
        r.error = std::move(error);
    });
}

bool pushes_pending(const Json& account) {
    return lenient::value_bool(account, kInitialPending) == true;
}

namespace {

// The fields of library::read_progress that the syncs use, read the same way.
std::optional<Local::Progress> read_progress(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    auto title = lenient::value_text(value, "id");
    if (!title) return std::nullopt;
    const auto integer = [&](const char* key) -> std::int64_t {
        const Json* v = lenient::member(value, key);
        return v ? lenient::arg_i64(*v).value_or(0) : 0;
    };
    Local::Progress p;
    p.video = lenient::value_text(value, "videoId").value_or(*title);
    p.type = lenient::value_text(value, "type").value_or("movie");
    p.title = std::move(*title);
    p.position = integer("position");
    p.duration = integer("duration");
    p.updated = integer("updated");
    return p;
}

// library::progress_before on these fields.
bool before(const Local::Progress& a, const Local::Progress& b) {
    if (a.updated != b.updated) return a.updated > b.updated;
    if (a.video != b.video) return a.video < b.video;
    return a.title < b.title;
}

} // namespace

Local read_local(store::RecordStore& records, const std::string& profile) {
    Local local;
    // The records' pointers under the lock, read outside it without a copy: stored records
    // never change.
    const std::string prefix = profiles::profile_prefix(profile) + "progress/";
    std::vector<store::RecordStore::RecordPtr> found;
    {
        std::lock_guard guard(records.content_lock);
        const auto& all = records.content.records;
        for (auto it = all.lower_bound(prefix);
             it != all.end() && std::string_view(it->first).starts_with(prefix); ++it)
            if (!it->second->deleted) found.push_back(it->second);
    }
    local.progress.reserve(found.size());
    for (const auto& record : found)
        if (record->value)
            if (auto p = read_progress(*record->value)) local.progress.push_back(std::move(*p));
    std::sort(local.progress.begin(), local.progress.end(), before);
    local.videos.reserve(local.progress.size());
    for (const auto& p : local.progress)
        local.videos.try_emplace(
            p.video, Local::Video{library::is_finished(p.position, p.duration), p.updated});
    for (auto& entry : library::library(records, profile))
        local.library.insert(std::move(entry.id));
    for (auto& id : library::hidden_library(records, profile))
        local.hidden.insert(std::move(id));
    return local;
}

void Imports::watched(const media::MetaPreview& item, const std::string& video,
                      std::optional<std::string> label, std::int64_t watched_ms) {
    if (auto it = local.videos.find(video); it != local.videos.end())
        if (it->second.finished || it->second.updated >= watched_ms) return;
    // A show's title is copied once for all its episodes.
    if (input.title.id != item.id || input.title.type != item.type) input.title = item;
    input.video_id = video;
    input.position_ms = 1;
    input.duration_ms = 1;
    input.episode_label = std::move(label);
    changes.push_back(library::import_progress(profile, input, watched_ms));
}

void Imports::listed(const media::MetaPreview& item) {
    if (local.library.contains(item.id) || local.hidden.contains(item.id)) return;
    changes.push_back(library::import_library_item(profile, item, now));
}

std::string episode_label(std::int64_t season, std::int64_t episode) {
    return fmt::format("S{}:E{}", season, episode);
}

std::string poster_of(std::string_view artwork, const std::string& imdb) {
    std::string out(artwork);
    out += "/poster/medium/";
    out += imdb;
    out += "/img";
    return out;
}

std::optional<media::MetaPreview> title_of(std::string_view type, const Json& value,
                                           std::string_view artwork) {
    const Json* ids = lenient::member(value, "ids");
    auto imdb = ids ? lenient::value_text(*ids, "imdb") : std::nullopt;
    if (!imdb || imdb->size() < 2 || !imdb->starts_with("tt")) return std::nullopt;
    media::MetaPreview item;
    item.poster = poster_of(artwork, *imdb);
    item.id = std::move(*imdb);
    item.type = std::string(type);
    item.name = lenient::value_text(value, "title").value_or("");
    if (const Json* year = lenient::member(value, "year"); year && !year->is_null())
        item.releaseInfo = *year;
    return item;
}

std::vector<trakt::Item> history_list(const Local& local, const Ids& watched) {
    std::vector<trakt::Item> out;
    for (const auto& p : local.progress)
        if (library::is_finished(p.position, p.duration) && !watched.contains(p.video))
            out.push_back({p.type, p.video});
    return out;
}

Outcome joined(std::optional<Outcome> result) {
    if (!result) return tl::unexpected(std::string("Something went wrong."));
    return std::move(*result);
}

void finish_account(Scrobblers& s, Scrobbler service, const std::string& profile, bool pushed,
                    std::optional<std::int64_t> pulled_at) {
    const std::int64_t now = s.settings.now();
    update_account(s, service, profile, [&](std::optional<Json>& entry) {
        if (!entry || !is_account(*entry)) return false;
        (*entry)["lastSync"] = now;
        if (pulled_at) (*entry)["pulledAt"] = *pulled_at;
        if (pushed && entry->is_object()) entry->erase(std::string(kInitialPending));
        return true;
    });
}

} // namespace vt::accounts::scrobbler_steps
