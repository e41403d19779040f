/*
 * Runs the refresh that turns the stored sources into a filtered channel list matched to a guide.
 * Requests go through begin_refresh, which either marks a pass under way or queues a follow-up;
 * run_passes then repeats pass until nothing is queued. Within a pass, sources load first, then
 * the channels are filtered and published, and only then are the guides read and matched. Status,
 * channels and guide each have their own lock, held briefly and never across a co_await.
 */
#include "livetv/refresh.h"
#include "names/livetv.h"

#include "dispatch/bridge.h"
#include "livetv/filters.h"
#include "livetv/guides.h"
#include "livetv/hockey.h"
#include "livetv/matching.h"
#include "livetv/sources.h"

#include <fmt/format.h>

#include <iterator>

namespace vt::livetv {
namespace {

using namespace std::chrono_literals;

// Built under the published state's lock, with its version.
void post_state(const LiveTvState& state) {
    // build_state takes the status and channels locks itself, so a caller must have released both
    // before posting.
    state.published.change([&state](Json& posted) { posted = build_state(state); });
}

void step(const LiveTvState& state, int n) {
    if (state.seams.pass_step) state.seams.pass_step(n);
}

// Step 4: the offsets the loads measured go into the list as it is stored now, which may have
// changed meanwhile; an unreadable list is left as it is.
void save_offsets(const LiveTvState& state, const std::vector<Source>& loaded) {
    // Held from the read to the save: the commands that add or remove a source take the same lock,
    // so neither side can overwrite the other's change.
    std::lock_guard hold(state.settings_lock);
    auto fresh = read_stored_sources(state);
    if (fresh.stored == Stored::unreadable) return;
    for (auto& s : fresh.sources)
        for (const auto& l : loaded)
            if (l.id == s.id) {
                // Only the offset is copied, matched by id. If A and B were loaded and B was
                // removed meanwhile, B stays removed; a source added meanwhile keeps its own
                // offset.
                s.serverOffsetMs = l.serverOffsetMs;
                break;
            }
    save_sources(state, fresh.sources);
}

// One pass; the forced flag of the pass queued meanwhile, if any.
awaitable<std::optional<bool>> pass(std::shared_ptr<LiveTvState> state, bool force) {
    step(*state, 1);
    {
        std::lock_guard lock(state->status_lock);
        state->status.loading = true;
        state->status.error.reset();
    }
    post_state(*state);

    step(*state, 2);
    auto sources = load_sources(*state);
    std::vector<Channel> channels;
    std::vector<GuidePair> guides;
    std::vector<std::string> lines;
    step(*state, 3);
    // Taken by non-const reference because a load may set the source's serverOffsetMs, which
    // save_offsets stores below.
    for (auto& source : sources) {
        auto loaded = co_await load_source(state, source, force);
        if (!loaded) {
            // A failed source costs one line of the error text and the others still load. Its
            // channels are missing from the new list, which replaces the old one whole.
            lines.push_back(fmt::format("{}: {}", source.name, loaded.error()));
            continue;
        }
        std::move(loaded->channels.begin(), loaded->channels.end(), std::back_inserter(channels));
        for (auto& url : loaded->guide_urls)
            guides.push_back({source.id, std::move(url)});
    }

    step(*state, 4);
    save_offsets(*state, sources);
    step(*state, 5);
    // Counted before the filters, which shrink channels in place, so countries that are hidden now
    // still appear in the counts.
    auto countries = count_countries(channels);
    {
        std::lock_guard lock(state->status_lock);
        state->status.countries = std::move(countries);
    }
    step(*state, 6);
    keep_shown_countries(channels, load_setting_list(*state, "countries"));
    std::uint64_t other_language = 0;
    // Runs on what the country filter left, so the number covers the shown countries only; it
    // stays 0 when the setting is off.
    if (load_english_only(*state)) other_language = keep_english(channels);
    {
        std::lock_guard lock(state->status_lock);
        state->status.otherLanguage = other_language;
    }
    step(*state, 7);
    {
        // Published before the guides are read, so the channels can be listed while that slower
        // part runs; loading stays true until the end.
        std::unique_lock lock(state->channels_lock);
        state->channels = std::move(channels);
    }
    {
        std::lock_guard lock(state->status_lock);
        state->status.loadedAt = state->now_ms();
    }
    post_state(*state);

    step(*state, 8);
    GuideWanted wanted;
    {
        std::shared_lock lock(state->channels_lock);
        // Works on the stored list because the local one was moved into it above.
        wanted = guide_wanted(state->channels, state->now_ms());
    }
    step(*state, 10);
    auto read = co_await read_guides(state, std::move(guides), std::move(wanted), force);
    if (read.error) lines.push_back(std::move(*read.error));
    step(*state, 11);
    const auto closed = find_dead_channels(read.programmes);
    step(*state, 12);
    {
        // Matching and removal share one exclusive hold, so no reader sees the list between the
        // two. Both must come before the swap below, which takes the programmes out of read.
        std::unique_lock lock(state->channels_lock);
        match_guides(state->channels, read.programmes, read.names);
        remove_closed_channels(state->channels, closed);
    }
    step(*state, 13);
    // Which programmes are hockey games doesn't change until the next guide: found once, off
    // the runtime, so "livetv.hockey" tests only those.
    auto find_games = [&] { return index_hockey(read.programmes); };
    auto games = co_await async::run_blocking(std::move(find_games));
    {
        // The old store goes once the lock is released: freeing a large guide takes a while.
        std::unique_lock lock(state->guide_lock);
        // The guide, its hockey index and the flag change in one hold, since the index was built
        // from exactly these programmes.
        state->guide.swap(read.programmes);
        state->hockey.swap(games);
        state->guide_read = true;
    }
    read = {};
    games = {};

    step(*state, 14);
    std::optional<bool> queued;
    {
        std::lock_guard lock(state->status_lock);
        if (lines.empty())
            state->status.error.reset();
        else
            state->status.error = fmt::format("{}", fmt::join(lines, "\n"));
        // The queued request is taken in the same hold that sets loading. A request arriving
        // earlier is in the queue and keeps loading true for the next pass; one arriving later
        // finds loading false and begins its own.
        queued = std::exchange(state->status.queuedRefresh, std::nullopt);
        state->status.loading = queued.has_value();
    }
    post_state(*state);
    bridge::emit(names::event::livetvChannels, Json::object());
    co_return queued;
}

// A pass that throws still leaves the status able to run the next request.
void end_abnormally(LiveTvState& state) {
    {
        std::lock_guard lock(state.status_lock);
        // With loading left true, begin_refresh would queue every later request for a pass that
        // nobody runs.
        state.status.loading = false;
        state.status.queuedRefresh.reset();
        state.status.error = std::string(kPassStopped);
    }
    post_state(state);
    bridge::emit(names::event::livetvChannels, Json::object());
}

} // namespace

void spawn_refresh(std::shared_ptr<LiveTvState> state, bool force) {
    async::spawn([state = std::move(state), force](async::CancelToken) {
        // The coroutine gets its own copy of the pointer, so the state outlives this lambda.
        return refresh_sources(state, force);
    });
}

bool begin_refresh(LiveTvState& state, bool force) {
    std::lock_guard lock(state.status_lock);
    auto& s = state.status;
    if (s.loading) {
        // An empty queue compares unequal to true, so the first request sets its own flag and a
        // forced one sticks: false, true, false leaves false, true, true.
        s.queuedRefresh = s.queuedRefresh == true || force;
        return false;
    }
    s.loading = true;
    return true;
}

void spawn_begun_refresh(std::shared_ptr<LiveTvState> state, bool force) {
    async::spawn(
        [state = std::move(state), force](async::CancelToken) { return run_passes(state, force); });
}

awaitable<void> refresh_sources(std::shared_ptr<LiveTvState> state, bool force) {
    // When a pass is already running this returns at once, without waiting for the follow-up.
    if (begin_refresh(*state, force)) co_await run_passes(std::move(state), force);
}

// Call only after begin_refresh returned true; otherwise two passes could run together.
awaitable<void> run_passes(std::shared_ptr<LiveTvState> state, bool force) {
    std::optional<bool> next = force;
    while (next) {
        bool failed = false;
        try {
            next = co_await pass(state, *next);
        } catch (...) {
            failed = true;
        }
        if (failed) {
            end_abnormally(*state);
            co_return;
        }
    }
}

awaitable<void> refresh_loop(std::shared_ptr<LiveTvState> state, async::CancelToken token) {
    while (true) {
        const bool slept = co_await async::sleep_for(std::chrono::hours(6), token);
        if (!slept) co_return;
        const bool any = !load_sources(*state).empty();
        // Awaited, so the next six hours count from the end of the passes run here. Unforced, so
        // the cache may answer.
        if (any) co_await refresh_sources(state, false);
    }
}

void spawn_refresh_loop(std::shared_ptr<LiveTvState> state) {
    async::spawn([state = std::move(state)](async::CancelToken token) {
        return refresh_loop(state, token);
    });
}

} // namespace vt::livetv
