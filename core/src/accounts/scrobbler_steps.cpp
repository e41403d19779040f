/*
 * Holds the steps that turn a profile's stored progress and a service's watched lists into store
 * changes, and writes the result back to the account. A run is bracketed by begin_run and end_run.
 * In between, LocalCache::read supplies an immutable snapshot, Imports compares the service's
 * titles with it and collects changes, and LocalCache::imported folds those changes into the kept
 * snapshot once they are stored. The store's applied count ties these together: a snapshot is
 * reused only while that count and the profile match. finish_account then records the sync on the
 * account.
 */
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
        // The test and the set share one change_runtime call, and the returned bool tells the
        // caller whether it owns the run. A caller that gets false must not call end_run, or it
        // would clear the flag of the run under way.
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
    // Comparing with true makes a missing key read as not pending.
    return lenient::value_bool(account, kInitialPending) == true;
}

namespace {

// The fields of library::read_progress that the syncs use, read the same way.
std::optional<Local::Progress> read_progress(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    // The id is the one required field. A record with only the id "tt1" becomes video "tt1", type
    // "movie", with position, duration and updated all 0.
    auto title = lenient::value_text(value, "id");
    if (!title) return std::nullopt;
    const auto integer = [&](const char* key) -> std::int64_t {
        const Json* v = lenient::member(value, key);
        return v ? lenient::arg_i64(*v).value_or(0) : 0;
    };
    Local::Progress p;
    // The fallback copies the title, so this has to come before the title is moved out below.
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
    // Newest first. Equal times fall back to the video id and then the title, both ascending, so
    // the order doesn't depend on how the records were stored.
    if (a.updated != b.updated) return a.updated > b.updated;
    if (a.video != b.video) return a.video < b.video;
    return a.title < b.title;
}

// The video index of the progress, in its order: the first (newest) record of each video.
void index_videos(Local& local) {
    // Needs local.progress already sorted by before: try_emplace keeps the first entry of a video,
    // so of two records updated at 200 and 100 the one at 200 is indexed.
    local.videos.clear();
    local.videos.reserve(local.progress.size());
    for (const auto& p : local.progress)
        local.videos.try_emplace(
            p.video, Local::Video{library::is_finished(p.position, p.duration), p.updated});
}

std::uint64_t applied_now(store::RecordStore& records) {
    std::lock_guard guard(records.content_lock);
    return records.content.applied;
}

} // namespace

Local read_local(store::RecordStore& records, const std::string& profile) {
    Local local;
    local.profile = profile;
    // The records' pointers under the lock, read outside it without a copy: stored records
    // never change. The count is taken with them; should the library change before it is read
    // below, the kept profile is merely older than its count says and the next run reads again.
    const std::string prefix = profiles::profile_prefix(profile) + "progress/";
    std::vector<store::RecordStore::RecordPtr> found;
    {
        std::lock_guard guard(records.content_lock);
        local.applied = records.content.applied;
        const auto& all = records.content.records;
        // The keys are ordered, so those with the prefix sit next to each other and the walk can
        // stop at the first key without it.
        for (auto it = all.lower_bound(prefix);
             it != all.end() && std::string_view(it->first).starts_with(prefix); ++it)
            if (!it->second->deleted) found.push_back(it->second);
    }
    local.progress.reserve(found.size());
    for (const auto& record : found)
        if (record->value)
            if (auto p = read_progress(*record->value)) local.progress.push_back(std::move(*p));
    std::sort(local.progress.begin(), local.progress.end(), before);
    index_videos(local);
    for (auto& entry : library::library(records, profile))
        local.library.insert(std::move(entry.id));
    for (auto& id : library::hidden_library(records, profile))
        local.hidden.insert(std::move(id));
    return local;
}

bool Imports::settled(const std::string& video) const {
    auto it = local.videos.find(video);
    return it != local.videos.end() && it->second.finished;
}

void Imports::watched(const media::MetaPreview& item, const std::string& video,
                      std::optional<std::string> label, std::int64_t watched_ms) {
    // A watch dated past now (a wrong clock there) says nothing about when it was: it can't
    // outrank anything here, and is stored as of now, so a rewatch made after the import keeps.
    const bool future = watched_ms > run_now + kClockSkewMs;
    // With run_now at 1,000,000, a watch at 1,050,000 is within the allowed skew and keeps its
    // time, while one at 1,070,000 becomes 1,000,000 and is dropped below if the profile has any
    // progress for the video.
    if (future) watched_ms = run_now;
    if (auto it = local.videos.find(video); it != local.videos.end())
        if (future || it->second.finished || it->second.updated >= watched_ms) return;
    // A show's title is copied once for all its episodes.
    if (input.title.id != item.id || input.title.type != item.type) input.title = item;
    input.video_id = video;
    // Position 1 of duration 1 stores the video as played to its end; no real length is passed in
    // here.
    input.position_ms = 1;
    input.duration_ms = 1;
    input.episode_label = std::move(label);
    changes.push_back(library::import_progress(profile, input, watched_ms));
    // The record as read_progress reads it back.
    progress.push_back({item.id, video, item.type, 1, 1, watched_ms});
}

void Imports::watched_episodes(const media::MetaPreview& item, const Json& show,
                               const std::function<std::int64_t(const Json&)>& watched_at,
                               Ids* pushed) {
    const Json* seasons = lenient::member(show, "seasons");
    if (!seasons || !seasons->is_array()) return;
    for (const auto& season : *seasons) {
        const auto number = lenient::arg_i64(season, "number");
        const Json* episodes = lenient::member(season, "episodes");
        // Season 0 is left out here along with any season whose number or episode array is
        // missing; the rest of the show is still read.
        if (!number || *number < 1 || !episodes || !episodes->is_array()) continue;
        for (const auto& episode : *episodes) {
            const auto e = lenient::arg_i64(episode, "number");
            if (!e) continue;
            // The video id joins title, season and episode: "tt0123456", season 2, episode 5 gives
            // "tt0123456:2:5".
            std::string video = item.id + ":" + std::to_string(*number) + ":" + std::to_string(*e);
            if (!settled(video))
                watched(item, video, episode_label(*number, *e), watched_at(episode));
            // Settled episodes are added too, whether or not a change was made. The id is moved
            // out here, so this stays the last use of video.
            if (pushed) pushed->insert(std::move(video));
        }
    }
}

void Imports::listed(const media::MetaPreview& item) {
    // A hidden title is one the user removed, so the service's list must not bring it back.
    if (local.library.contains(item.id) || local.hidden.contains(item.id)) return;
    changes.push_back(library::import_library_item(profile, item, now));
    listed_ids.push_back(item.id);
}

std::shared_ptr<const Local> LocalCache::read(store::RecordStore& records,
                                              const std::string& profile) {
    const std::uint64_t applied = applied_now(records);
    {
        std::lock_guard guard(lock_);
        if (kept_ && kept_->profile == profile && kept_->applied == applied) return kept_;
    }
    // Read without holding lock_, so a long read doesn't block other threads. The snapshot carries
    // the count read_local took itself, not the one compared above.
    auto fresh = std::make_shared<const Local>(read_local(records, profile));
    std::lock_guard guard(lock_);
    kept_ = fresh;
    return fresh;
}

void LocalCache::imported(store::RecordStore& records, const std::shared_ptr<const Local>& from,
                          const Imports& imports, std::size_t changes) {
    // Every change of the batch counts once: any other count means another change came in.
    const std::uint64_t applied = applied_now(records);
    // If the snapshot was read at 40 and the batch had 3 changes, only 43 passes. At 44 something
    // else changed as well, so the kept profile is left alone and the next read finds its count
    // out of date.
    if (applied != from->applied + changes) return;
    // Works on a copy, because other runs may still hold the shared snapshot.
    auto next = std::make_shared<Local>(*from);
    next->applied = applied;
    if (!imports.progress.empty()) {
        // A video's record is replaced, as its key is the video's: the last import of a video
        // is the one stored.
        std::unordered_map<std::string_view, std::size_t> last;
        // Later indexes overwrite earlier ones: imports of A, B, A leave A at 2 and B at 1, so
        // entries 1 and 2 are added below. The keys are views into imports.progress, which must
        // not change while the map is in use.
        for (std::size_t i = 0; i < imports.progress.size(); ++i)
            last[imports.progress[i].video] = i;
        std::erase_if(next->progress, [&](const Local::Progress& p) {
            return last.contains(std::string_view(p.video));
        });
        for (std::size_t i = 0; i < imports.progress.size(); ++i)
            if (last.at(imports.progress[i].video) == i)
                next->progress.push_back(imports.progress[i]);
        // New records were appended at the end, so the order is restored before index_videos
        // relies on it.
        std::sort(next->progress.begin(), next->progress.end(), before);
        index_videos(*next);
    }
    next->library.insert(imports.listed_ids.begin(), imports.listed_ids.end());
    std::lock_guard guard(lock_);
    // A newer read since stays.
    if (!kept_ || kept_->applied <= applied) kept_ = std::move(next);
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
    // Titles are keyed by IMDb id throughout, so one without a "tt" id can't be matched and is
    // left out.
    if (!imdb || imdb->size() < 2 || !imdb->starts_with("tt")) return std::nullopt;
    media::MetaPreview item;
    // Built before the id is moved into the item.
    item.poster = poster_of(artwork, *imdb);
    item.id = std::move(*imdb);
    item.type = std::string(type);
    item.name = lenient::value_text(value, "title").value_or("");
    // The year is passed on as the JSON value it came as; null counts as absent.
    if (const Json* year = lenient::member(value, "year"); year && !year->is_null())
        item.releaseInfo = *year;
    return item;
}

std::vector<trakt::Item> history_list(const Local& local, const Ids& watched) {
    std::vector<trakt::Item> out;
    // Walks the records, not the video index, so the result keeps the newest-first order.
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
        // The account may have been removed while the run was going; returning here keeps the
        // write from bringing it back.
        if (!entry || !is_account(*entry)) return false;
        (*entry)["lastSync"] = now;
        if (pulled_at) (*entry)["pulledAt"] = *pulled_at;
        // The flag is erased only after successful pushes. Otherwise it stays, and pushes_pending
        // tells the next run to try again.
        if (pushed && entry->is_object()) entry->erase(std::string(kInitialPending));
        return true;
    });
}

} // namespace vt::accounts::scrobbler_steps
