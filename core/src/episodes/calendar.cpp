#include "episodes/calendar.h"
#include "names/episodes.h"

#include "addons/lookup.h"
#include "dispatch/bridge.h"
#include "episodes/title_data.h"
#include "library/library.h"
#include "profiles/current.h"
#include "profiles/keys.h"
#include "runtime/clock.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/record_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_set>

namespace vt::episodes {
namespace {

namespace fs = std::filesystem;

// "calendar.json" goes through "calendar.tmp"; a failed rename is left as it is.
constexpr save::Variant kCalendarVariant{save::TempName::Tmp, false};

std::int64_t i64_or_zero(const Json* v) {
    if (!v || !v->is_number_integer()) return 0;
    if (v->is_number_unsigned() &&
        v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return 0;
    return v->get<std::int64_t>();
}

using lenient::member;

std::string string_or_empty(const Json* v) {
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

struct SortKey {
    std::string day;
    int time_missing;
    std::int64_t airs_at;
    const std::string* series; // lower-cased, owned by the names map
    std::int64_t season;
    std::int64_t episode;
    auto tie() const { return std::tie(day, time_missing, airs_at, *series, season, episode); }
};

std::vector<media::MetaPreview> to_fetch_failed(const CalendarStore& store,
                                                const std::vector<media::MetaPreview>& titles) {
    std::vector<media::MetaPreview> out;
    for (const auto& t : titles)
        if (store.failed.contains(t.id)) out.push_back(t);
    return out;
}

void save_locked(CalendarStore& store, std::int64_t now) {
    // Written as text, not made as a tree first: one member a title, and a library of 50,000
    // titles has that many, nearly all with no entry.
    std::string text = R"({"savedAt":)";
    text += std::to_string(now);
    text += R"(,"profile":)";
    json::append_string(text, store.profile);
    text += R"(,"titles":{)";
    bool first = true;
    for (const auto& [id, list] : store.entries) {
        if (!first) text += ',';
        first = false;
        json::append_string(text, id);
        text += ':';
        text += list.empty() ? std::string("[]") : json::dump(Json(list));
    }
    text += "}}";
    {
        std::lock_guard pending(store.pending_lock);
        store.pending = std::move(text);
    }
    store.writer.request();
}

using Answers = std::vector<async::Joined<TitleAnswer>>;
// Shared by a build's passes and the store's memo: a library of 50,000 titles is not copied for
// each.
using Library = std::shared_ptr<const CalendarTitles>;
// The titles one pass asks about.
using TitleList = std::shared_ptr<const std::vector<media::MetaPreview>>;

// The sources a title's lookup asks: Trakt for a film, the add-ons for a series.
enum Source : std::size_t { kTrakt, kAddons, kSources };

Source source_of(const media::MetaPreview& title) {
    return title.type == "movie" ? kTrakt : kAddons;
}

// What the workers of one pass share: the titles, the next one to take, the answers in title
// order (a title no worker reached has none), and what each source did: a source of which
// kSilentLookups lookups reached no server while none reached one is silent, and its titles
// left are not asked in this pass.
struct PassWork {
    TitleList titles;
    Answers answers;
    std::size_t next = 0;               // guarded by lock
    std::size_t reached[kSources] = {}; // guarded by lock
    std::size_t missed[kSources] = {};  // guarded by lock
    std::mutex lock;

    bool silent(Source source) const {
        return reached[source] == 0 && missed[source] >= kSilentLookups;
    }
};

// One pass's answers, and whether nothing answered at all: no lookup reached a server and a
// source fell silent.
struct Pass {
    Answers answers;
    bool silent = false;
};

awaitable<void> pass_worker(Services s, std::shared_ptr<PassWork> work,
                            std::vector<addons::LoadedAddon> addons, Window window, bool refresh,
                            async::Semaphore permits, async::CancelToken token) {
    while (!token.cancelled()) {
        std::size_t at = 0;
        {
            std::lock_guard guard(work->lock);
            const auto& titles = *work->titles;
            // Answered without a request, or of a silent source: not asked.
            while (work->next < titles.size() &&
                   (work->answers[work->next] || work->silent(source_of(titles[work->next]))))
                ++work->next;
            if (work->next == titles.size()) co_return;
            at = work->next++;
        }
        const media::MetaPreview& title = (*work->titles)[at];
        auto answer =
            co_await calendar_title_entries(s, title, addons, window, refresh, permits, token);
        if (token.cancelled()) co_return;
        std::lock_guard guard(work->lock);
        ++(answer.reached ? work->reached : work->missed)[source_of(title)];
        work->answers[at] = std::move(answer);
    }
}

// As many workers as lookups may run at once take the titles in turn: a library of 50,000
// titles costs six tasks, not 50,000 parked on the semaphore (whose cancel alone then took
// seconds).
awaitable<Pass> run_pass(Services s, TitleList list, std::vector<addons::LoadedAddon> addons,
                         Window window, bool refresh, async::Semaphore permits,
                         async::CancelToken token) {
    auto work = std::make_shared<PassWork>();
    work->answers.resize(list->size());
    const std::size_t count = std::min(list->size(), kCalendarLookupsAtOnce);
    work->titles = std::move(list);
    std::vector<async::TaskHandle<void>> workers;
    workers.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        workers.push_back(
            async::spawn([s, work, addons, window, refresh, permits](async::CancelToken worker) {
                return pass_worker(s, work, addons, window, refresh, permits, worker);
            }));
    co_await join_all(std::move(workers), token);
    std::lock_guard guard(work->lock);
    const bool none_reached = work->reached[kTrakt] == 0 && work->reached[kAddons] == 0;
    co_return Pass{std::move(work->answers),
                   none_reached && (work->silent(kTrakt) || work->silent(kAddons))};
}

// One pass's answers stored and its body posted, while this build is still the current one;
// the titles left unanswered, or none when the build was replaced.
std::optional<std::vector<media::MetaPreview>>
apply_pass(const Services& s, const CalendarTitles& all, const std::string& key,
           const std::vector<media::MetaPreview>& asked, const Answers& answers, bool final,
           std::uint64_t generation) {
    CalendarStore& store = *s.calendar;
    std::lock_guard guard(store.lock);
    if (store.generation != generation) return std::nullopt;
    std::vector<media::MetaPreview> unanswered;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const auto& answer = answers[i];
        if (!answer || !answer->entries) {
            unanswered.push_back(asked[i]);
            if (final) store.failed.insert(asked[i].id);
        } else {
            store.failed.erase(answer->id);
            store.entries.insert_or_assign(answer->id, *answer->entries);
        }
    }
    std::size_t held = 0;
    Json body = calendar_body(store, all, !final && !unanswered.empty(), held);
    const std::int64_t now = s.now_ms();
    store.titles_key = key;
    store.last_stamp = now;
    if (final || unanswered.empty()) {
        // Only when some entry is of no title that is looked up (the titles' ids are unique): a
        // set of every id is not made to find nothing to drop.
        if (held != store.entries.size()) {
            std::unordered_set<std::string_view> ids;
            for (const auto& t : all.asked)
                ids.insert(t.id);
            std::erase_if(store.entries, [&](const auto& e) { return !ids.contains(e.first); });
        }
        store.completed = body;
        save_locked(store, now);
    }
    // Posted under the lock, so a replaced build can't post after the build replacing it.
    bridge::emit(names::event::calendar, std::move(body));
    return unanswered;
}

Window window_around(std::int64_t now_ms) {
    using namespace std::chrono;
    auto today = time::local_day(now_ms).value_or(time::Day(sys_days(days(now_ms / 86'400'000))));
    return {time::Day(sys_days(today) - days(kCalendarDaysBefore)),
            time::Day(sys_days(today) + days(kCalendarDaysAfter))};
}

// One line for every title a build left unanswered: a library imported while offline can have
// tens of thousands, and the log's budget for a run is far smaller.
void log_unanswered(const Services& s, const std::vector<media::MetaPreview>& titles) {
    if (!s.log || titles.empty()) return;
    constexpr std::size_t kNamed = 3;
    if (titles.size() == 1) {
        s.log(fmt::format("nothing answered for {} ({})", titles[0].name, titles[0].id));
        return;
    }
    std::string named;
    for (std::size_t i = 0; i < std::min(titles.size(), kNamed); ++i)
        named += fmt::format("{}{} ({})", i ? ", " : "", titles[i].name, titles[i].id);
    const std::size_t more = titles.size() > kNamed ? titles.size() - kNamed : 0;
    s.log(fmt::format("nothing answered for {} titles: {}{}", titles.size(), named,
                      more ? fmt::format(" and {} more", more) : std::string()));
}

// A pass over fetch, then retries of the unanswered titles after 2, 6 and 15 s. A pass in which
// nothing answered at all (every source silent, as offline) ends the build's passes at once:
// they are tried again kCalendarOfflineRetry later, until some lookup answers.
awaitable<void> build(Services s, Library all, TitleList fetch, std::string key, bool refresh,
                      std::uint64_t generation, async::CancelToken token) {
    const Window window = window_around(s.now_ms());
    auto addons = co_await load_addons(s);
    if (token.cancelled()) co_return;
    async::Semaphore permits(kCalendarLookupsAtOnce);
    constexpr std::chrono::seconds pauses[] = {std::chrono::seconds(2), std::chrono::seconds(6),
                                               std::chrono::seconds(15)};
    TitleList asked = std::move(fetch);
    while (true) {
        auto pass = co_await run_pass(s, asked, addons, window, refresh, permits, token);
        std::size_t retry = 0;
        bool final = false;
        while (true) {
            if (token.cancelled()) co_return;
            final = pass.silent || retry == std::size(pauses);
            auto unanswered = apply_pass(s, *all, key, *asked, pass.answers, final, generation);
            if (!unanswered || unanswered->empty()) co_return;
            if (final) {
                log_unanswered(s, *unanswered);
                asked =
                    std::make_shared<const std::vector<media::MetaPreview>>(std::move(*unanswered));
                break;
            }
            if (!co_await async::sleep_for(pauses[retry++], token)) co_return;
            asked = std::make_shared<const std::vector<media::MetaPreview>>(std::move(*unanswered));
            pass = co_await run_pass(s, asked, addons, window, true, permits, token);
        }
        if (!pass.silent) co_return;
        if (!co_await async::sleep_for(kCalendarOfflineRetry, token)) co_return;
        refresh = true;
    }
}

void spawn_build(const Services& s, Library all, TitleList fetch, std::string key, bool refresh) {
    CalendarStore& store = *s.calendar;
    std::lock_guard guard(store.lock);
    const std::uint64_t generation = ++store.generation;
    store.titles_key = key;
    store.last_stamp = s.now_ms();
    store.completed.reset();
    auto task = async::spawn([s, all = std::move(all), fetch = std::move(fetch),
                              key = std::move(key), refresh, generation](async::CancelToken token) {
        return build(s, all, fetch, key, refresh, generation, token);
    });
    if (auto previous = std::exchange(store.running, std::move(task))) previous->abort();
}

} // namespace

bool CalendarStore::LibraryRead::Before::operator()(const Item* a, const Item* b) const {
    return library::library_before(a->second.first, a->first, b->second.first, b->first);
}

CalendarStore::CalendarStore(fs::path path)
    : file(std::move(path)), writer([this] {
          std::optional<std::string> text;
          {
              std::lock_guard guard(pending_lock);
              text = std::exchange(pending, std::nullopt);
          }
          if (text) save::write_file(file, *text, kCalendarVariant);
      }) {}

std::shared_ptr<CalendarStore> load_calendar_cache(const fs::path& folder, std::int64_t now_ms) {
    auto store = std::make_shared<CalendarStore>(folder / "calendar.json");
    auto bytes = save::read_file(store->file);
    if (!bytes) return store;
    Json doc;
    try {
        doc = Json::parse(*bytes);
    } catch (const std::exception&) {
        return store;
    }
    if (now_ms - i64_or_zero(member(doc, "savedAt")) >= kCalendarFileLifeMs) return store;
    store->profile = string_or_empty(member(doc, "profile"));
    if (const Json* titles = member(doc, "titles"); titles && titles->is_object())
        for (const auto& [id, list] : titles->items()) {
            std::vector<Json> entries;
            if (list.is_array())
                for (const auto& e : list)
                    entries.push_back(e);
            store->entries.insert_or_assign(id, std::move(entries));
        }
    return store;
}

namespace {

using Title = CalendarStore::LibraryRead::Title;

std::optional<Title> calendar_title(std::optional<media::MetaPreview> entry) {
    if (!entry) return std::nullopt;
    Title title;
    title.id = entry->id;
    title.kind = entry->type == "movie"    ? Title::Kind::movie
                 : entry->type == "series" ? Title::Kind::series
                                           : Title::Kind::other;
    if (title.kind != Title::Kind::other && title_needs_lookup(*entry))
        title.asked = std::make_unique<const media::MetaPreview>(std::move(*entry));
    return title;
}

using LibraryItem = CalendarStore::LibraryRead::Item;

const LibraryItem* first_of(const std::vector<const LibraryItem*>& items) {
    return *std::min_element(items.begin(), items.end(), CalendarStore::LibraryRead::Before{});
}

// Adds (by 1) or takes away (by -1) what an id's first entry gives the calendar.
void count_first(CalendarStore::LibraryRead& read, const LibraryItem* first, int by) {
    const Title& title = *first->second.second;
    if (title.kind == Title::Kind::movie) read.movies += by;
    if (title.kind == Title::Kind::series) read.series += by;
    if (!title.asked) return;
    if (by > 0)
        read.asked.insert(first);
    else
        read.asked.erase(first);
}

// An entry joins its id, or leaves it (while it is still among the records).
void join_id(CalendarStore::LibraryRead& read, const LibraryItem* item, bool joins) {
    auto& items = read.ids[item->second.second->id];
    if (!items.empty()) count_first(read, first_of(items), -1);
    if (joins)
        items.push_back(item);
    else
        std::erase(items, item);
    if (items.empty())
        read.ids.erase(item->second.second->id);
    else
        count_first(read, first_of(items), 1);
}

// The library's films and series, each id once, in library order (as library::library gives
// them), from the records as last read; takes in what changed since. Under titles_lock.
std::optional<CalendarTitles> read_library(const Services& s, CalendarStore::LibraryRead& read,
                                           const std::string& profile, std::uint64_t& applied) {
    if (read.profile != profile) {
        read.profile = profile;
        read.seen.reset();
    }
    const std::string head = profiles::profile_prefix(profile);
    const std::string hidden_key = profiles::data_key(profile, "hiddenLibrary");
    auto changed = store::changed_since(*s.records, read.seen,
                                        {head + "library/", head + "saved/", hidden_key});
    applied = changed.applied;
    const bool unchanged = read.seen && !changed.whole && changed.records.empty();
    read.seen = changed.applied;
    if (changed.whole) {
        read.asked.clear();
        read.ids.clear();
        read.records.clear();
        read.movies = read.series = 0;
    }
    for (const auto& record : changed.records) {
        if (record->key == hidden_key) continue;
        if (auto old = read.records.find(record->key); old != read.records.end()) {
            if (old->second.second) join_id(read, &*old, false);
            read.records.erase(old);
        }
        if (record->deleted) continue;
        const auto placed =
            read.records
                .emplace(record->key,
                         std::pair(record->modified,
                                   calendar_title(library::library_entry(record->value))))
                .first;
        if (placed->second.second) join_id(read, &*placed, true);
    }
    if (unchanged) return std::nullopt;
    const auto hidden = library::hidden_library(*s.records, profile);
    const std::unordered_set<std::string_view> hidden_set(hidden.begin(), hidden.end());
    CalendarTitles list;
    list.movies = read.movies;
    list.series = read.series;
    // The hidden titles are few: their ids' counts are taken away here, not kept.
    for (const std::string_view id : hidden_set)
        if (auto it = read.ids.find(std::string(id)); it != read.ids.end()) {
            const Title& first = *first_of(it->second)->second.second;
            list.movies -= first.kind == Title::Kind::movie;
            list.series -= first.kind == Title::Kind::series;
        }
    list.asked.reserve(read.asked.size());
    for (const auto* item : read.asked) {
        const Title& entry = *item->second.second;
        if (hidden_set.empty() || !hidden_set.contains(entry.id))
            list.asked.push_back(*entry.asked);
    }
    return list;
}

// The titles as the store holds them now: read again only after a change of the library records
// or of the profile, and then only the records that changed.
CalendarStore::Titles current_titles(const Services& s) {
    const auto profile = profiles::current(*s.records, *s.prefs).id;
    std::lock_guard guard(s.calendar->titles_lock);
    auto& kept = s.calendar->titles;
    if (!kept || kept->profile != profile) s.calendar->library.seen.reset();
    std::uint64_t applied = 0;
    auto list = read_library(s, s.calendar->library, profile, applied);
    if (!list) {
        kept->applied = applied;
        return *kept;
    }
    auto key = std::make_shared<const std::string>(calendar_titles_key(*list));
    kept = CalendarStore::Titles{
        profile, applied, std::make_shared<const CalendarTitles>(std::move(*list)), std::move(key)};
    return *kept;
}

} // namespace

std::string calendar_titles_key(const CalendarTitles& titles) {
    std::string key = fmt::format("{} {}", titles.series, titles.movies);
    for (const auto& t : titles.asked) {
        key += ',';
        key += t.id;
    }
    return key;
}

std::string calendar_titles_key(const Services& s) {
    return *current_titles(s).key;
}

void sort_calendar(std::vector<Json>& entries) {
    // Each series name is lower-cased once, however many entries it has.
    std::unordered_map<std::string, std::string> lowered;
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const auto& e : entries) {
        const Json* video = member(e, "video");
        const Json* episode = video ? member(*video, "episode") : nullptr;
        const bool whole_episode = episode && episode->is_number_integer() &&
                                   !(episode->is_number_unsigned() &&
                                     episode->get<std::uint64_t>() >
                                         std::uint64_t(std::numeric_limits<std::int64_t>::max()));
        const Json* series = member(e, "series");
        std::string name = string_or_empty(series ? member(*series, "name") : nullptr);
        auto at = lowered.find(name);
        if (at == lowered.end()) at = lowered.emplace(name, text::lower(name)).first;
        const Json* known = member(e, "timeKnown");
        keys.push_back({string_or_empty(member(e, "day")),
                        known && known->is_boolean() && known->get<bool>() ? 0 : 1,
                        i64_or_zero(member(e, "airsAt")), &at->second,
                        i64_or_zero(video ? member(*video, "season") : nullptr),
                        whole_episode ? episode->get<std::int64_t>()
                                      : i64_or_zero(video ? member(*video, "number") : nullptr)});
    }
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a].tie() < keys[b].tie(); });
    std::vector<Json> sorted;
    sorted.reserve(entries.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(entries[i]));
    entries = std::move(sorted);
}

Json calendar_body(const CalendarStore& store, const CalendarTitles& titles, bool loading) {
    std::size_t held = 0;
    return calendar_body(store, titles, loading, held);
}

// Only the titles asked about can have entries or have failed.
Json calendar_body(const CalendarStore& store, const CalendarTitles& titles, bool loading,
                   std::size_t& held) {
    std::vector<Json> all;
    held = 0;
    for (const auto& t : titles.asked)
        if (auto it = store.entries.find(t.id); it != store.entries.end()) {
            ++held;
            all.insert(all.end(), it->second.begin(), it->second.end());
        }
    sort_calendar(all);
    Json failed = Json::array();
    if (!store.failed.empty())
        for (const auto& t : titles.asked)
            if (store.failed.contains(t.id)) failed.push_back(t.name);
    Json body = Json::object();
    body["loading"] = loading;
    body["seriesCount"] = titles.series;
    body["movieCount"] = titles.movies;
    body["failed"] = std::move(failed);
    Json episodes = Json::array();
    for (auto& e : all)
        episodes.push_back(std::move(e));
    body["episodes"] = std::move(episodes);
    return body;
}

void load_calendar(Services s, bool force) {
    const auto read = current_titles(s);
    const Library titles = read.list;
    auto key = *read.key;
    const auto profile = profiles::current(*s.records, *s.prefs).id;
    {
        CalendarStore& store = *s.calendar;
        std::lock_guard guard(store.lock);
        if (!force && key == store.titles_key &&
            s.now_ms() - store.last_stamp <= kCalendarReuseMs) {
            if (store.completed) {
                // Dumped where it lies: a copy of a big calendar costs more than its text.
                bridge::emit_text(names::event::calendar, json::dump(*store.completed));
                return;
            }
            if (store.running && !store.running->done()) return;
        }
        if (profile != store.profile) {
            store.profile = profile;
            store.entries.clear();
            store.failed.clear();
        }
        bridge::emit(names::event::calendar, calendar_body(store, *titles, true));
    }
    spawn_build(s, titles, TitleList(titles, &titles->asked), std::move(key), force);
}

void retry_calendar(Services s) {
    const auto read = current_titles(s);
    const auto& titles = *read.list;
    auto key = *read.key;
    std::vector<media::MetaPreview> failed;
    {
        CalendarStore& store = *s.calendar;
        std::lock_guard guard(store.lock);
        failed = to_fetch_failed(store, titles.asked);
        if (!failed.empty())
            bridge::emit(names::event::calendar, calendar_body(store, titles, true));
    }
    if (failed.empty()) {
        load_calendar(std::move(s), true);
        return;
    }
    spawn_build(s, read.list,
                std::make_shared<const std::vector<media::MetaPreview>>(std::move(failed)),
                std::move(key), true);
}

std::optional<Json> completed_calendar(CalendarStore& store) {
    std::lock_guard guard(store.lock);
    return store.completed;
}

} // namespace vt::episodes
