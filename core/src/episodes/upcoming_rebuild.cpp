// The rebuild of the upcoming list: the still-valid entries at once, then every finished series
// looked up at the same time, retried while some could not be had; the hourly refresh.
#include "addons/installed.h"
#include "addons/lookup.h"
#include "dispatch/bridge.h"
#include "episodes/order.h"
#include "episodes/upcoming.h"
#include "library/finished_series.h"
#include "library/progress.h"
#include "names/episodes.h"
#include "profiles/current.h"
#include "runtime/clock.h"
#include "store/prefs_store.h"

#include <algorithm>

namespace vt::episodes {
namespace {

std::int64_t updated_of(const UpcomingEpisode& entry) {
    auto it = entry.find("updated");
    return it != entry.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// An entry is worked out from the last finished episode. Once the viewer finishes a later one, the
// ids differ and the entry no longer tells what comes next.
bool for_episode(const UpcomingEpisode& entry, const std::string& watched) {
    auto it = entry.find("watchedVideoId");
    return it != entry.end() && it->is_string() && it->get<std::string>() == watched;
}

void newest_first(std::vector<UpcomingEpisode>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const UpcomingEpisode& a, const UpcomingEpisode& b) {
                         return updated_of(a) > updated_of(b);
                     });
}

// Under the lock.
void post_locked(const Upcoming& upcoming) {
    bridge::emit_state(names::event::upcoming, upcoming_to_value(upcoming.state.list));
}

// The arguments are taken by value so that the coroutine owns them; it can then run on after the
// lambda that started it is gone.
awaitable<LookupOutcome> lookup(Services s, std::vector<addons::LoadedAddon> loaded,
                                media::WatchProgress candidate, bool skip_cache) {
    auto meta = co_await addons::series_meta(s.series.get(), s.client, std::move(loaded),
                                             candidate.metaId, candidate.videoId, skip_cache);
    // Missing metadata is a failure, not "nothing": only a failure keeps the old entry and asks
    // for another attempt.
    if (!meta) co_return LookupOutcome{LookupOutcome::Kind::failed, {}};
    co_return upcoming_entry(candidate, *meta);
}

// The entries of the by-series map that still belong to a candidate's last finished episode.
bool show_still_valid(Upcoming& up, const std::vector<media::WatchProgress>& candidates,
                      std::uint64_t generation) {
    std::lock_guard guard(up.lock);
    if (up.generation != generation) return false;
    std::vector<UpcomingEpisode> kept;
    // Going through the candidates drops series that are no longer among them. The map itself
    // stays untouched, since apply_attempt may still need its entries as a fallback.
    for (const auto& c : candidates)
        if (auto it = up.state.by_series.find(c.metaId);
            it != up.state.by_series.end() && for_episode(it->second, c.videoId))
            kept.push_back(it->second);
    newest_first(kept);
    up.state.list = std::move(kept);
    post_locked(up);
    return true;
}

// One attempt's outcomes applied: saved, then made the list and posted, each only while this
// rebuild is still the current one. True when a lookup failed.
bool apply_attempt(const Services& s, const std::vector<media::WatchProgress>& candidates,
                   const std::vector<async::Joined<LookupOutcome>>& outcomes,
                   std::uint64_t generation, bool& current) {
    Upcoming& up = *s.upcoming;
    std::unordered_map<std::string, UpcomingEpisode> map;
    bool failed = false;
    {
        std::lock_guard guard(up.lock);
        // Sets the flag and returns false in one go; the caller must look at current before it
        // trusts the result.
        if (up.generation != generation) return current = false;
        // Outcomes are matched to candidates by index, so both must keep the order in which the
        // lookups were started.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const auto& c = candidates[i];
            const auto& outcome = outcomes[i];
            // Three ways out: a found entry is taken, a failed or empty outcome falls back to the
            // old entry if it is for the same episode, and "nothing" adds no entry, so that series
            // leaves the list. With ten series and one failure, nine are settled afresh and the
            // tenth keeps what it had.
            if (outcome && outcome->kind == LookupOutcome::Kind::found) {
                map.insert_or_assign(c.metaId, outcome->entry);
            } else if (!outcome || outcome->kind == LookupOutcome::Kind::failed) {
                failed = true;
                if (auto it = up.state.by_series.find(c.metaId);
                    it != up.state.by_series.end() && for_episode(it->second, c.videoId))
                    map.insert_or_assign(c.metaId, it->second);
            }
        }
    }
    std::vector<UpcomingEpisode> list;
    list.reserve(map.size());
    for (const auto& [id, entry] : map)
        list.push_back(entry);
    newest_first(list);
    const Json cache = upcoming_to_value(list);
    // The preferences lock is taken first, the upcoming lock inside it: never the other way.
    // An unchanged list (an empty one where none is kept counts as unchanged) writes nothing.
    store::update_prefs_if(*s.prefs, [&](store::PrefsData& data) {
        if (data.upcoming_cache == cache || (data.upcoming_cache.is_null() && cache.empty()))
            return false;
        // The upcoming lock was released after the merge, so a newer rebuild may have started
        // since; checking again here keeps an outdated list out of the preferences.
        std::lock_guard guard(up.lock);
        if (up.generation != generation) return false;
        data.upcoming_cache = cache;
        return true;
    });
    // Checked once more, as the lock was free again after the save. The map and the list are
    // replaced under one lock, so readers see them change together.
    std::lock_guard guard(up.lock);
    if (up.generation != generation) return current = false;
    up.state.by_series = std::move(map);
    up.state.list = std::move(list);
    post_locked(up);
    return failed;
}

// The cancel token is looked at after each wait, and the generation guards each change to the
// shared state, so a replaced rebuild stops quietly at its next step.
awaitable<void> rebuild(Services s, std::vector<media::WatchProgress> candidates,
                        std::uint64_t generation, bool skip_cache, async::CancelToken token) {
    if (!show_still_valid(*s.upcoming, candidates, generation)) co_return;
    // With 11 attempts and 20 seconds between them there are at most 10 pauses, or 200 seconds of
    // waiting besides the lookups. The add-ons are loaded again on each attempt.
    for (int attempt = 1;; ++attempt) {
        auto loaded = co_await load_addons(s);
        if (token.cancelled()) co_return;
        std::vector<async::TaskHandle<LookupOutcome>> lookups;
        lookups.reserve(candidates.size());
        for (const auto& c : candidates)
            lookups.push_back(async::spawn([s, loaded, c, skip_cache](async::CancelToken) {
                return lookup(s, loaded, c, skip_cache);
            }));
        auto outcomes = co_await join_all(std::move(lookups), token);
        if (token.cancelled()) co_return;
        bool current = true;
        const bool failed = apply_attempt(s, candidates, outcomes, generation, current);
        // Ends when this rebuild was replaced, when no lookup failed, or when the attempts are
        // used up.
        if (!current || !failed || attempt >= kUpcomingAttempts) co_return;
        if (!co_await async::sleep_for(kUpcomingRetry, token)) co_return;
    }
}

// GCC 12 miscompiles a co_await in a loop's condition: the wait is a statement of its own.
awaitable<void> every_hour(Services s, async::CancelToken token) {
    // Sleeps first, as the call that starts this loop has just started a rebuild itself. The loop
    // isn't kept in "running", so the refresh it makes doesn't abort it.
    for (;;) {
        const bool slept = co_await async::sleep_for(kUpcomingEvery, token);
        if (!slept) co_return;
        refresh_upcoming(s, true);
    }
}

} // namespace

// Starts as an explicit array so that an empty list becomes [] and not null; apply_attempt tells
// the two apart.
Json upcoming_to_value(const std::vector<UpcomingEpisode>& list) {
    Json out = Json::array();
    for (const auto& entry : list)
        out.push_back(entry);
    return out;
}

void publish_upcoming(Upcoming& upcoming) {
    std::lock_guard guard(upcoming.lock);
    post_locked(upcoming);
}

// Gives "nothing" when no episode follows the watched one or when its release date can't be read.
// "updated" is the time of the watch progress, not of this lookup, and "watchedVideoId" is what
// for_episode compares later.
LookupOutcome upcoming_entry(const media::WatchProgress& candidate, const media::Meta& meta) {
    const media::Video* next = following_episode(meta, candidate.videoId);
    if (!next) return {};
    auto airs = parse_release(next->released);
    if (!airs) return {};
    UpcomingEpisode entry = Json::object();
    entry["media"] = candidate.media ? media::write_meta_preview(*candidate.media) : Json(nullptr);
    entry["video"] = media::write_video(*next);
    entry["airsAt"] = *airs;
    entry["updated"] = candidate.updated;
    entry["watchedVideoId"] = candidate.videoId;
    return {LookupOutcome::Kind::found, std::move(entry)};
}

void refresh_upcoming(Services s, bool skip_cache) {
    const auto profile = profiles::current(*s.records, *s.prefs).id;
    auto candidates = library::finished_series(library::progress_list(*s.records, profile),
                                               library::continue_hidden(*s.records, profile));
    Upcoming& up = *s.upcoming;
    bool start_hourly = false;
    {
        // The handle and the generation change together, so a rebuild started here can't be
        // overtaken by the one it replaces.
        std::lock_guard guard(up.lock);
        // Raising the number makes the older rebuild fail its generation checks even if the abort
        // reaches it late.
        const std::uint64_t generation = ++up.generation;
        // Started while the lock is held: the new task's first step needs the same lock, so on
        // another thread it waits until its handle is stored.
        auto task = async::spawn([s, candidates = std::move(candidates), generation,
                                  skip_cache](async::CancelToken token) {
            return rebuild(s, candidates, generation, skip_cache, token);
        });
        if (auto previous = std::exchange(up.running, std::move(task))) previous->abort();
        // Only the first call finds false here, so later refreshes, the hourly ones included,
        // start no second loop.
        start_hourly = !std::exchange(up.hourly, true);
    }
    if (start_hourly) async::spawn([s](async::CancelToken token) { return every_hour(s, token); });
}

awaitable<std::vector<addons::LoadedAddon>> load_addons(const Services& s) {
    auto list = addons::installed_addons(*s.records, *s.prefs);
    co_return co_await addons::resolve_all(s.manifests.get(), std::move(list));
}

} // namespace vt::episodes
