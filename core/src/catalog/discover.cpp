/*
 * Answers one "discover" call by reading TMDB result pages in batches until enough titles pass the
 * filters, the page budget is spent or the results run out. handle_discover drives the loop:
 * read_batch fetches raw entries, the dub filter drops some, convert turns the rest into previews,
 * and the watched and kids filters work on those. Progress carries the position between batches,
 * and its last page goes back to the caller, who sends it in to continue from there.
 */
#include "catalog/discover.h"

#include "catalog/discover_query.h"
#include "catalog/kids.h"
#include "library/progress.h"
#include "profiles/current.h"
#include "runtime/lenient.h"
#include "runtime/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <vector>

namespace vt::discover {
namespace {

using Steady = std::chrono::steady_clock;

// The steady clock keeps the timings right when the wall clock is changed during a call.
std::int64_t ms_since(Steady::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

bool is_true(const Json& args, std::string_view key) {
    const Json* value = lenient::member(args, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool wants_dubs(const Json& args) {
    return lenient::value_text(args, "language") == "en-dub";
}

// Series count as watched once any episode has progress; films past 92 % of a known duration.
std::set<std::string> watched_ids(store::RecordStore& records, const std::string& profile) {
    std::set<std::string> ids;
    for (const auto& p : library::progress_list(records, profile)) {
        // An unfinished episode is enough to hide its series. A film at 93 of 100 minutes is
        // hidden and one at exactly 92 is not; a film without a known duration isn't counted as
        // watched.
        if (p.type != "movie") {
            ids.insert(p.metaId);
        } else if (p.durationMs > 0) {
            const double share = std::clamp(
                static_cast<double>(p.positionMs) / static_cast<double>(p.durationMs), 0.0, 1.0);
            if (share > 0.92) ids.insert(p.metaId);
        }
    }
    return ids;
}

// A quoted text as a debug print shows it: Some("ja"), or None.
std::string debug_form(const std::optional<std::string>& text) {
    if (!text) return "None";
    std::string out = "Some(\"";
    for (char c : *text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\")";
}

// "total_pages" when it is an integer; real numbers are ignored.
std::optional<std::int64_t> total_pages(const Json& body) {
    const Json* total = lenient::member(body, "total_pages");
    if (!total || !total->is_number_integer()) return std::nullopt;
    // Capped while still unsigned, so a huge count becomes 500 rather than a negative number.
    if (total->is_number_unsigned())
        return std::min<std::uint64_t>(total->get<std::uint64_t>(), kLastPage);
    return total->get<std::int64_t>();
}

using PageTask = async::TaskHandle<tmdb::TmdbResult<Json>>;
using PreviewTask = async::TaskHandle<std::optional<media::MetaPreview>>;

// What a call has read so far.
struct Progress {
    // The last page read, not the next one to read.
    std::int64_t current;
    std::int64_t total = kLastPage;
    // Pages asked for, including those that failed.
    std::int64_t fetched = 0;
    std::vector<media::MetaPreview> items{};
    bool end = false;
};

// The raw results of one batch, in page order, or the first page's error when nothing was had.
struct Batch {
    std::vector<Json> raw;
    std::optional<std::string> failure;
};

// Requests the pages first to last at once but joins them in page order, so the entries keep
// TMDB's order. It stops at the first page that fails: if page 8 of 6 to 10 does, the entries of 6
// and 7 are kept, current stays at 7 and the next batch starts at 8 again.
awaitable<Batch> read_batch(Services s, std::string key, std::string path, Headers pairs,
                            std::int64_t first, std::int64_t last, Progress* progress) {
    std::vector<PageTask> pages;
    for (std::int64_t page = first; page <= last; ++page) {
        Headers with_page = pairs;
        with_page.emplace_back("page", std::to_string(page));
        pages.push_back(async::spawn(
            [client = s.client, key, path, with_page = std::move(with_page)](async::CancelToken) {
                return tmdb::request(client, key, path, with_page);
            }));
    }
    Batch batch;
    std::int64_t page = first;
    for (auto& task : pages) {
        auto answer = co_await task.join();
        if (!answer || !*answer) {
            // A failure becomes the call's error only while there is nothing to show; once titles
            // were found, the caller gets those instead.
            if (batch.raw.empty() && progress->items.empty())
                batch.failure = answer ? (*answer).error().message : "TMDB sent an empty answer";
            break;
        }
        const Json& body = **answer;
        progress->current = page++;
        if (auto total = total_pages(body)) progress->total = std::min(*total, kLastPage);
        const Json* results = lenient::member(body, "results");
        if (!results || !results->is_array() || results->empty()) {
            // A page without results marks the end: with total equal to current, handle_discover
            // stops after this batch.
            progress->total = progress->current;
            break;
        }
        for (const auto& entry : *results)
            batch.raw.push_back(entry);
    }
    co_return batch;
}

// Previews are built side by side but joined in the order of raw, which keeps the ranking. Entries
// whose task fails or gives no preview are dropped.
awaitable<std::vector<media::MetaPreview>> convert(Services s, std::string key,
                                                   std::vector<Json> raw, bool series) {
    tmdb::Access access{s.records, s.client, s.tmdb};
    std::vector<PreviewTask> tasks;
    for (auto& entry : raw)
        tasks.push_back(
            async::spawn([access, key, entry = std::move(entry), series](async::CancelToken) {
                return tmdb::preview_from_result(access, key, entry, series, tmdb::Texts::trimmed);
            }));
    std::vector<media::MetaPreview> items;
    for (auto& task : tasks)
        if (auto item = co_await task.join(); item && *item) items.push_back(std::move(**item));
    co_return items;
}

// The series flag is part of the look-up because TMDB numbers films and series separately, so the
// same id can be one of each.
bool in_set(const DubbedTitles& dubs, bool series, const Json& entry) {
    auto id = tmdb::entry_id(entry);
    return id && dubs.contains({series, *id});
}

} // namespace

// The more a filter drops, the further a call reads. The dub filter reads 5 pages at a time, up to
// 20, for 20 titles, and wins when watched titles are hidden too. A plain browse reads one page
// and goes on, up to 5, only while no title is left.
PagePlan plan_for(const Json& args) {
    if (wants_dubs(args)) return {5, 20, 20};
    if (is_true(args, "hideWatched")) return {2, 10, 20};
    return {1, 5, 1};
}

std::int64_t start_page(const Json& args) {
    return std::clamp<std::int64_t>(int_arg(args, "page").value_or(0), 0, kLastPage);
}

// The caller's page was already read, so the range starts one later: "page" 5 logs as "pages 6..".
std::string timing_line(const Json& args, std::int64_t last_page, std::size_t titles,
                        std::int64_t total_ms, std::int64_t dub_ms) {
    return fmt::format("discover {} lang={} pages {}..{}: {} titles in {}ms (dub list {}ms)",
                       lenient::value_text(args, "type").value_or(""),
                       debug_form(lenient::value_text(args, "language")), start_page(args) + 1,
                       last_page, titles, total_ms, dub_ms);
}

awaitable<Outcome> handle_discover(Services s, Json args) {
    auto key = tmdb::api_key(s.records);
    if (!key) co_return tl::unexpected(std::string(kNoKey));
    const auto start = Steady::now();
    const auto query = build_query(args, local_date());
    const std::string path = path_of(query);
    const auto profile = profiles::current(s.records, s.prefs);
    std::set<std::string> watched;
    if (is_true(args, "hideWatched")) watched = watched_ids(s.records, profile.id);
    std::optional<DubbedTitles> dubs;
    // The dub set is needed before any page is read, so a failure here ends the call without a
    // results request.
    if (wants_dubs(args)) {
        auto obtained = co_await obtain(s.dubs);
        if (!obtained) co_return tl::unexpected(std::move(obtained.error()));
        dubs = std::move(*obtained);
    }
    const std::int64_t dub_ms = ms_since(start);
    const PagePlan plan = plan_for(args);
    Progress progress{.current = start_page(args)};

    while (progress.fetched < plan.most_pages && progress.items.size() < plan.wanted) {
        const std::int64_t first = progress.current + 1;
        // Starting from page 498 with 5 per batch and a total of 500, this reads 499 and 500.
        // Starting from 500, first is 501 and the call ends without a request.
        const std::int64_t last = std::min(progress.current + plan.per_batch, progress.total);
        if (first > last) {
            progress.end = true;
            break;
        }
        // Counted before the read, so a page that keeps failing still uses up the budget and the
        // loop ends.
        progress.fetched += last - first + 1;
        auto batch = co_await read_batch(s, *key, path, query.pairs, first, last, &progress);
        if (batch.failure) co_return tl::unexpected(std::move(*batch.failure));
        // Done on the raw entries, so no preview is built for a title without a dub.
        if (dubs)
            std::erase_if(batch.raw,
                          [&](const Json& entry) { return !in_set(*dubs, query.series, entry); });
        auto items = co_await convert(s, *key, std::move(batch.raw), query.series);
        // The watched ids are compared with the preview's id, so this has to wait until after
        // convert.
        std::erase_if(items, [&](const media::MetaPreview& m) { return watched.contains(m.id); });
        if (profile.kids) {
            kids::Services services{s.records, s.prefs, s.client};
            items = co_await kids::filter_items(services, std::move(items));
        }
        for (auto& item : items)
            progress.items.push_back(std::move(item));
        // Tested after the titles are added, so those of the last page are in the reply that says
        // "end".
        if (progress.current >= progress.total) {
            progress.end = true;
            break;
        }
    }

    log::line("catalog",
              timing_line(args, progress.current, progress.items.size(), ms_since(start), dub_ms));
    Json reply = Json::object();
    reply["items"] = media::metas_to_value(progress.items);
    reply["page"] = progress.current;
    reply["end"] = progress.end;
    co_return reply;
}

} // namespace vt::discover
