// One Trakt library sync: the four lists at once, the imports in one put_records, and on the
// initial run the history and watchlist pushes.
#include "accounts/scrobbler_steps.h"
#include "accounts/trakt.h"

#include "library/library.h"
#include "runtime/lenient.h"

namespace vt::accounts::trakt {
namespace {

namespace steps = scrobbler_steps;
constexpr std::string_view kFailed = "Trakt sync failed: ";

// Has to be a namespace-level object because list_of returns a reference to it.
const Json kNoList = Json::array();

// Yields the answer's array by reference, so the Outcome must outlive the loop that walks it. A
// failed request and an answer that is not an array both read as an empty list, which is why run
// checks the watched answers for errors itself.
const Json& list_of(const Outcome& answer) {
    return answer && answer->is_array() ? *answer : kNoList;
}

// An element without a text "last_watched_at" counts as watched at now, the one clock reading
// shared by the whole run.
std::int64_t watched_at(const Json& element, std::int64_t now) {
    const Json* at = lenient::member(element, "last_watched_at");
    if (!at || !at->is_string()) return now;
    return time_ms_or_now(at->get<std::string>(), now);
}

awaitable<Outcome> get_task(std::shared_ptr<Scrobblers> s, std::string profile, std::string path) {
    co_return co_await request(std::move(s), std::move(profile), "GET", std::move(path),
                               std::nullopt);
}

// Starts one GET as its own task, so several can be under way before the first is joined. The path
// is copied into a string, and get_task takes its arguments by value, so the coroutine owns
// everything it reads after the lambda has returned.
async::TaskHandle<Outcome> get(const std::shared_ptr<Scrobblers>& s, const std::string& profile,
                               const char* path) {
    return async::spawn([s, profile, path = std::string(path)](async::CancelToken) {
        return get_task(s, profile, path);
    });
}

// Three results matter: an error, a clean run without completed pushes (both members at their
// defaults), and a clean run with pushed set.
struct Run {
    std::optional<std::string> error;
    bool pushed = false; // the initial pushes went through
};

// Imports first, then pushes. Failing to get either watched list ends the run before anything
// local is written, while a failed watchlist merely leaves its import out. An error during the
// pushes leaves the imports already stored.
awaitable<Run> run(std::shared_ptr<Scrobblers> s, std::string profile, bool pushes) {
    store::RecordStore& records = *s->settings.records;
    const std::string& artwork = s->settings.artwork;
    // All four requests are started before the first join; joining each one right after its start
    // would run them one after another.
    auto films = get(s, profile, "/sync/watched/movies");
    auto shows = get(s, profile, "/sync/watched/shows");
    auto film_list = get(s, profile, "/sync/watchlist/movies");
    auto show_list = get(s, profile, "/sync/watchlist/shows");
    const Outcome watched_films = steps::joined(co_await films.join());
    const Outcome watched_shows = steps::joined(co_await shows.join());
    const Outcome listed_films = steps::joined(co_await film_list.join());
    const Outcome listed_shows = steps::joined(co_await show_list.join());
    if (!watched_films) co_return Run{watched_films.error()};
    if (!watched_shows) co_return Run{watched_shows.error()};

    // Read once the answers are in. The imports are judged against this snapshot, and the history
    // push below uses the same one, so it does not see records this run has just written.
    const auto local = s->local_cache->read(records, profile);
    const std::int64_t now = s->settings.now();
    steps::Imports imports{*local, profile, records.clock(), now};
    // What the service holds, for the pushes alone.
    steps::Ids watched;
    for (const auto& element : list_of(watched_films)) {
        const Json* movie = lenient::member(element, "movie");
        auto item = movie ? library_item_from_trakt("movie", *movie, artwork) : std::nullopt;
        if (!item) continue;
        // Noted before the settled check: a film that needs no import is still held by the service
        // and must count as such for the history push.
        if (pushes) watched.insert(item->id);
        if (!imports.settled(item->id))
            imports.watched(*item, item->id, std::nullopt, watched_at(element, now));
    }
    for (const auto& element : list_of(watched_shows)) {
        const Json* show = lenient::member(element, "show");
        auto item = show ? library_item_from_trakt("series", *show, artwork) : std::nullopt;
        if (!item) continue;
        imports.watched_episodes(
            *item, element, [now](const Json& episode) { return watched_at(episode, now); },
            pushes ? &watched : nullptr);
    }
    steps::Ids listed;
    // Shared by films and shows, which differ in the item type and in the member holding the
    // title: a film is "movie" under "movie", a show is "series" under "show".
    const auto take_list = [&](const Outcome& answer, const char* type, const char* member) {
        if (!answer) return;
        for (const auto& element : list_of(answer)) {
            const Json* title = lenient::member(element, member);
            auto item = title ? library_item_from_trakt(type, *title, artwork) : std::nullopt;
            if (!item) continue;
            if (pushes) listed.insert(item->id);
            imports.listed(*item);
        }
    };
    take_list(listed_films, "movie", "movie");
    take_list(listed_shows, "series", "show");
    if (!imports.changes.empty()) {
        // The count is taken before the move below, after which the size of changes can no longer
        // be relied on.
        const std::size_t batch = imports.changes.size();
        sync::put_records(records, std::move(imports.changes));
        s->local_cache->imported(records, local, imports, batch);
    }
    if (!pushes) co_return Run{};

    // Built from the snapshot and the ids gathered above; an empty result sends no request.
    const auto history = steps::history_list(*local, watched);
    if (!history.empty()) {
        auto sent = co_await request(s, profile, "POST", "/sync/history", items_body(history));
        if (!sent) co_return Run{sent.error()};
    }
    // Without the film watchlist every library film would look unlisted and be sent again.
    if (!listed_films) co_return Run{};
    // The library is read afresh here, after the imports were stored. Only ids starting with "tt"
    // can be sent: with "tt1" listed, a library of "tt1", "tt2" and "x:3" sends just "tt2".
    std::vector<Item> unlisted;
    for (const auto& entry : library::library(records, profile))
        if (entry.id.size() >= 2 && entry.id.starts_with("tt") && !listed.contains(entry.id))
            unlisted.push_back({entry.type, entry.id});
    if (!unlisted.empty()) {
        auto sent = co_await request(s, profile, "POST", "/sync/watchlist", items_body(unlisted));
        if (!sent) co_return Run{sent.error()};
    }
    // Reached also when there was nothing to send, so an empty library still counts as pushed.
    co_return Run{std::nullopt, true};
}

} // namespace

std::optional<media::MetaPreview> library_item_from_trakt(std::string_view type, const Json& value,
                                                          std::string_view artwork) {
    return steps::title_of(type, value, artwork);
}

// Nothing happens without a record store, without an account for the profile, or when begin_run
// refuses. Once begin_run has succeeded, the code must reach end_run, so a new early return
// belongs above it. The first publish shows the run as begun, the second its result.
awaitable<void> sync(std::shared_ptr<Scrobblers> s, bool initial) {
    if (!s->settings.records) co_return;
    // Fixed here for the whole run; a profile switch during the requests does not redirect the
    // imports or the account update.
    const std::string profile = s->settings.current_profile();
    const auto account = load_account(*s, profile);
    if (!account) co_return;
    if (!steps::begin_run(s->trakt)) co_return;
    publish(*s);
    // A later, non-initial sync also pushes while the account still has pushes pending, so initial
    // pushes that did not complete can be taken up again.
    const bool pushes = initial || steps::pushes_pending(*account);
    Run outcome = co_await run(s, profile, pushes);
    std::optional<std::string> error;
    if (outcome.error) error = std::string(kFailed) + *outcome.error;
    steps::end_run(s->trakt, std::move(error));
    steps::finish_account(*s, Scrobbler::trakt, profile, outcome.pushed, std::nullopt);
    publish(*s);
}

} // namespace vt::accounts::trakt
