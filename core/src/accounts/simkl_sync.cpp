// One SIMKL library sync: the three all-items lists at once (only the changes since the last
// complete pull), the imports in one put_records, and on the initial run the history and
// plan-to-watch pushes.
#include "accounts/scrobbler_steps.h"
#include "accounts/simkl.h"

#include "library/library.h"
#include "runtime/lenient.h"
#include "runtime/time.h"

#include <fmt/format.h>

#include <chrono>

namespace vt::accounts::simkl {
namespace {

namespace steps = scrobbler_steps;
constexpr std::string_view kFailed = "SIMKL sync failed: ";
// Each incremental pull asks from 60 s before the start of the last complete one, so changes close
// to that start are asked for twice rather than missed.
constexpr std::int64_t kOverlapMs = 60'000;

// Lives as long as the program because list_of returns references; a temporary empty array would
// dangle in the loops over it.
const Json kNoList = Json::array();

// The answer's array under the first of the keys that holds one.
const Json& list_of(const Outcome& answer, std::initializer_list<const char*> keys) {
    // A failed answer reads as an empty list, so the import loops need no check of their own; run
    // records the failure in complete. The reference points into the answer, which must outlive
    // the loop.
    if (!answer) return kNoList;
    for (const char* key : keys)
        if (const Json* list = lenient::member(*answer, key); list && list->is_array())
            return *list;
    return kNoList;
}

// A time that is missing, not a string or not parsable becomes now, so an undated entry is still
// imported.
std::int64_t time_of(const Json& element, const char* key, std::int64_t now) {
    const Json* at = lenient::member(element, key);
    if (!at || !at->is_string()) return now;
    return time::rfc3339_ms(at->get_ref<const std::string&>()).value_or(now);
}

// Parameters are taken by value so that the coroutine's frame owns them while the request is
// waiting.
awaitable<Outcome> get_task(std::shared_ptr<Scrobblers> s, std::string profile, std::string path) {
    co_return co_await request(std::move(s), std::move(profile), "GET", std::move(path),
                               std::nullopt);
}

// Starts one list request on its own task and returns at once, which lets the three requests
// overlap. The suffix is either empty or the "&date_from=" part made by date_suffix.
async::TaskHandle<Outcome> get(const std::shared_ptr<Scrobblers>& s, const std::string& profile,
                               std::string_view kind, const std::string& suffix) {
    std::string path =
        fmt::format("/sync/all-items/{}/?extended=full&episode_watched_at=yes{}", kind, suffix);
    // Captures copies, since the references given to get may be gone before the task ends. The
    // cancel token is ignored.
    return async::spawn([s, profile, path = std::move(path)](async::CancelToken) {
        return get_task(s, profile, path);
    });
}

struct Run {
    // Set when the movies list or a push failed. A failed shows or anime list is no error here; it
    // only leaves complete false.
    std::optional<std::string> error;
    bool pushed = false;   // the initial pushes went through
    bool complete = false; // all three lists answered
};

awaitable<Run> run(std::shared_ptr<Scrobblers> s, std::string profile, std::string suffix,
                   bool pushes) {
    store::RecordStore& records = *s->settings.records;
    const std::string& artwork = s->settings.artwork;
    // All three tasks are started before the first join; joining each one straight away would make
    // the requests run one after another.
    auto movies_task = get(s, profile, "movies", suffix);
    auto shows_task = get(s, profile, "shows", suffix);
    auto anime_task = get(s, profile, "anime", suffix);
    const Outcome movies = steps::joined(co_await movies_task.join());
    const Outcome shows = steps::joined(co_await shows_task.join());
    const Outcome anime = steps::joined(co_await anime_task.join());
    // Without movies the run ends before importing anything. The check comes after all three
    // joins, so no request is left running behind it. Shows or anime may fail, and whatever did
    // arrive is still imported.
    if (!movies) co_return Run{movies.error()};
    // A list that failed would be asked only from the next start on: its changes since this
    // start would never come.
    const bool complete = shows && anime;

    const auto local = s->local_cache->read(records, profile);
    // One reading for the whole run, so all entries without a usable time get the same stamp.
    const std::int64_t now = s->settings.now();
    steps::Imports imports{*local, profile, records.clock(), now};
    steps::Ids watched, planned; // what SIMKL holds, for the pushes alone
    for (const auto& element : list_of(movies, {"movies"})) {
        const Json* movie = lenient::member(element, "movie");
        auto item = movie ? library_item_from_simkl("movie", *movie, artwork) : std::nullopt;
        if (!item) continue;
        const auto status = lenient::value_text(element, "status");
        if (status == "completed") {
            // Noted before the settled check: a movie that needs no import is still held by SIMKL
            // and has to stay out of the pushes.
            if (pushes) watched.insert(item->id);
            if (!imports.settled(item->id))
                imports.watched(*item, item->id, std::nullopt,
                                time_of(element, "last_watched_at", now));
        } else if (status == "plantowatch") {
            if (pushes) planned.insert(item->id);
            imports.listed(*item);
        }
    }
    // Both answers are imported as "series" and may carry their array under either key.
    for (const Outcome* answer : {&shows, &anime}) {
        for (const auto& element : list_of(*answer, {"shows", "anime"})) {
            const Json* show = lenient::member(element, "show");
            auto item = show ? library_item_from_simkl("series", *show, artwork) : std::nullopt;
            if (!item) continue;
            // Unlike a planned movie, a planned show goes on to the episode import below, so
            // episodes already watched in it are not lost.
            if (lenient::value_text(element, "status") == "plantowatch") {
                if (pushes) planned.insert(item->id);
                imports.listed(*item);
            }
            imports.watched_episodes(
                *item, element,
                [now](const Json& episode) { return time_of(episode, "watched_at", now); },
                pushes ? &watched : nullptr);
        }
    }
    if (!imports.changes.empty()) {
        // Counted before the move on the next line, after which the size of changes can't be
        // relied on.
        const std::size_t batch = imports.changes.size();
        sync::put_records(records, std::move(imports.changes));
        s->local_cache->imported(records, local, imports, batch);
    }
    // An ordinary run ends here, still passing on complete so that sync can decide about the pull
    // time.
    if (!pushes) co_return Run{std::nullopt, false, complete};

    const auto history = steps::history_list(*local, watched);
    if (!history.empty()) {
        auto sent =
            co_await request(s, profile, "POST", "/sync/history", trakt::items_body(history));
        // This Run leaves pushed and complete false, so sync moves no pull time forward although
        // the imports are already stored.
        if (!sent) co_return Run{sent.error()};
    }
    // A failed list leaves its titles out of the sets, so they would look unlisted here.
    if (!complete) co_return Run{std::nullopt, false, false};
    // The library is read after the imports, so it can hold titles that just came from SIMKL; the
    // two sets keep those from being sent back. Only "tt" ids qualify, as add_to_list_body sends
    // them as IMDb ids.
    std::vector<trakt::Item> unlisted;
    for (const auto& entry : library::library(records, profile))
        if (entry.id.size() >= 2 && entry.id.starts_with("tt") && !planned.contains(entry.id) &&
            !watched.contains(entry.id))
            unlisted.push_back({entry.type, entry.id});
    if (!unlisted.empty()) {
        auto sent =
            co_await request(s, profile, "POST", "/sync/add-to-list", add_to_list_body(unlisted));
        if (!sent) co_return Run{sent.error()};
    }
    // Having nothing to push also counts as pushed.
    co_return Run{std::nullopt, true, true};
}

// The civil date of a day count since 1970-01-01 (Howard Hinnant's algorithm).
struct Civil {
    std::int64_t year;
    unsigned month, day;
};
// Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of it, day 306 of a year that
// starts in March, so mp is 10, and the result is 1970-01-01.
Civil civil_from_days(std::int64_t z) {
    // Moves the origin to 0000-03-01, which puts the leap day at the end of the counted year.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to land in the era below.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next civil year.
    return {std::int64_t(yoe) + era * 400 + (m <= 2), m, d};
}

// Rounds down where plain division rounds toward zero: floor_div(-1, 1000) is -1, not 0. Times
// before 1970 thus still get a time of day from 0 to 86399.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

} // namespace

std::optional<media::MetaPreview> library_item_from_simkl(std::string_view type, const Json& value,
                                                          std::string_view artwork) {
    return steps::title_of(type, value, artwork);
}

// Both arrays are in the body even when empty. An item whose type is not "series" goes under
// movies.
Json add_to_list_body(const std::vector<trakt::Item>& items) {
    Json movies = Json::array(), shows = Json::array();
    for (const auto& item : items) {
        // Cuts an episode id down to its title: "tt1234567:1:2" becomes "tt1234567". Without a
        // colon the whole id stays.
        const std::string id = item.id.substr(0, item.id.find(':'));
        if (id.size() < 2 || !id.starts_with("tt")) continue;
        Json entry = Json::object();
        entry["to"] = "plantowatch";
        entry["ids"] = Json{{"imdb", id}};
        (item.type == "series" ? shows : movies).push_back(std::move(entry));
    }
    Json body = Json::object();
    body["movies"] = std::move(movies);
    body["shows"] = std::move(shows);
    return body;
}

// An empty result means asking for the whole list. Example: 86'461'000 less the overlap is
// 86'401'000 ms, which is day 1 and second 1, giving "&date_from=1970-01-02T00:00:01Z".
std::string date_suffix(std::optional<std::int64_t> pulled_at) {
    std::int64_t from = 0;
    if (!pulled_at || __builtin_sub_overflow(*pulled_at, kOverlapMs, &from)) return {};
    const std::int64_t seconds = floor_div(from, 1000);
    const std::int64_t days = floor_div(seconds, 86400);
    const std::int64_t of_day = seconds - days * 86400;
    const Civil date = civil_from_days(days);
    // A year that doesn't fit four digits falls back to the whole list instead of sending a
    // malformed date.
    if (date.year < 0 || date.year > 9999) return {};
    return fmt::format("&date_from={:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", date.year, date.month,
                       date.day, of_day / 3600, of_day / 60 % 60, of_day % 60);
}

awaitable<void> sync(std::shared_ptr<Scrobblers> s, bool initial) {
    if (!s->settings.records) co_return;
    const std::string profile = s->settings.current_profile();
    const auto account = load_account(*s, profile);
    if (!account) co_return;
    // Once this succeeds, every path must reach end_run below, so no early return belongs in
    // between.
    if (!steps::begin_run(s->simkl)) co_return;
    publish(*s);
    // Taken before the requests: a change made on SIMKL while the lists load is later than this
    // time, so the next pull still covers it.
    const std::int64_t started = s->settings.now();
    // Pushes left pending by an earlier run are tried again on an ordinary sync too.
    const bool pushes = initial || steps::pushes_pending(*account);
    // The pushes leave out what SIMKL holds already, so they need the whole lists.
    const std::string suffix =
        pushes ? std::string() : date_suffix(lenient::arg_i64(*account, "pulledAt"));
    Run outcome = co_await run(s, profile, suffix, pushes);
    std::optional<std::string> error;
    if (outcome.error) error = std::string(kFailed) + *outcome.error;
    // Only a complete run without an error hands on its start time. Moving it after a partial run
    // would skip the changes of the list that failed.
    const bool advance = !outcome.error && outcome.complete;
    steps::end_run(s->simkl, std::move(error));
    steps::finish_account(*s, Scrobbler::simkl, profile, outcome.pushed,
                          advance ? std::optional(started) : std::nullopt);
    publish(*s);
}

} // namespace vt::accounts::simkl
