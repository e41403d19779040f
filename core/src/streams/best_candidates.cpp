#include "streams/best_candidates.h"

#include "debrid/marks.h"
#include "runtime/clock.h"
#include "runtime/text.h"
#include "streams/session.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace vt::streams::play {
namespace {

bool usable(const std::optional<std::string>& text) {
    return text && !vt::text::is_blank(*text);
}

// Where the queries leave their answers, in the order they end; the gathering takes them out.
struct Inbox {
    std::mutex m;
    std::deque<AddonAnswer> arrived; // guarded by m
    async::Notify ready;

    void deliver(AddonAnswer answer) {
        {
            std::lock_guard lock(m);
            arrived.push_back(std::move(answer));
        }
        ready.notify();
    }
    std::optional<AddonAnswer> take() {
        std::lock_guard lock(m);
        if (arrived.empty()) return std::nullopt;
        AddonAnswer first = std::move(arrived.front());
        arrived.pop_front();
        return first;
    }
};

// The add-on's streams: none readable when it fails, and nothing at all when the request ran
// out of time. The client's own limits race the add-on's, and whichever ends the request first,
// the add-on didn't answer. Cancelling the token drops the request.
awaitable<std::optional<std::vector<addons::Stream>>>
fetch_task(http::Client client, std::string url, async::CancelToken cancel) {
    std::vector<addons::Stream> out;
    if (!addons::is_http_url(url)) co_return out;
    auto request = client.get(std::move(url));
    request.cancel_with(std::move(cancel));
    auto answer = co_await http::send_json(std::move(request));
    if (!answer && answer.error().timed_out) co_return std::nullopt;
    const Json* list = answer ? lenient::member(*answer, "streams") : nullptr;
    if (!list || !list->is_array()) co_return out;
    for (const auto& element : *list)
        if (auto stream = addons::read_stream(element)) out.push_back(std::move(*stream));
    co_return out;
}

// Tasks are started from plain functions: a lambda made inside a coroutine and handed to a task
// loses its captures with GCC 12. The lambdas only forward, so the coroutines own copies.
async::TaskHandle<std::optional<std::vector<addons::Stream>>>
start_fetch(const http::Client& client, const std::string& url) {
    return async::spawn([client, url](async::CancelToken t) { return fetch_task(client, url, t); });
}

// One add-on's query. Its token is cancelled when the gathering ends; that drops the request.
awaitable<void> query_addon(Services s, BestLimits limits, addons::LoadedAddon addon,
                            std::string type, std::string video_id, ranking::WantedVideo wanted,
                            std::size_t position, std::shared_ptr<Inbox> inbox,
                            async::CancelToken cancel) {
    auto fetch =
        start_fetch(s.client, addons::stream_url(addons::base_url(addon.entry), type, video_id));
    const auto abandon = cancel.on_cancel([fetch] { fetch.abort(); });
    // The add-on's own limit, on the clock in use like the gathering's phases.
    auto fetched = co_await async::timeout_on_clock(limits.per_addon, fetch);
    cancel.forget(abandon);
    if (cancel.cancelled()) co_return;

    AddonAnswer answer{addon.manifest.name, position, std::nullopt, {}};
    if (fetched && *fetched) {
        auto streams = co_await debrid::mark_streams(s.cache_checks, std::move(**fetched), cancel);
        if (cancel.cancelled()) co_return;
        if (s.cached_only && s.cached_only()) streams = drop_uncached(std::move(streams));
        answer.facts = facts_of(streams, wanted);
        answer.streams = std::move(streams);
    }
    inbox->deliver(std::move(answer));
}

async::TaskHandle<void> start_query(const Services& s, const BestLimits& limits,
                                    const addons::LoadedAddon& addon, const std::string& type,
                                    const std::string& video_id, const ranking::WantedVideo& wanted,
                                    std::size_t position, const std::shared_ptr<Inbox>& inbox) {
    return async::spawn(
        [s, limits, addon, type, video_id, wanted, position, inbox](async::CancelToken t) {
            return query_addon(s, limits, addon, type, video_id, wanted, position, inbox, t);
        });
}

// Aborts every query still running when the gathering ends, however it ends.
struct Abandon {
    std::vector<async::TaskHandle<void>>& tasks;
    ~Abandon() {
        for (auto& t : tasks)
            t.abort();
    }
};

} // namespace

namespace {

// A ranking by places: which answers took part (by index, in position order) and where each
// candidate sits in them.
struct Placed {
    std::vector<std::size_t> answered;
    std::vector<ranking::RankedPlace> places;
    bool anime = false;
};

Placed place_answers(const std::vector<AddonAnswer>& answers, const media::MetaPreview& title,
                     std::string_view video_id, const QualityFilter& filter, bool direct) {
    Placed out;
    for (std::size_t i = 0; i < answers.size(); ++i)
        if (answers[i].streams) out.answered.push_back(i);
    std::stable_sort(out.answered.begin(), out.answered.end(), [&](std::size_t a, std::size_t b) {
        return answers[a].position < answers[b].position;
    });
    std::vector<ranking::FactsAnswer> pairs;
    pairs.reserve(out.answered.size());
    for (std::size_t i : out.answered)
        pairs.push_back({*answers[i].streams, answers[i].facts});
    out.anime = ranking::is_anime(&title, video_id, pairs, direct);
    out.places = ranking::rank_places(pairs, filter, out.anime, direct);
    return out;
}

// The candidates of a ranking; `take` hands out each stream (each place names another one).
template <class Take>
BestCandidates candidates_of(const std::vector<AddonAnswer>& answers, const Placed& placed,
                             Take take) {
    BestCandidates out;
    out.englishDubMode = placed.anime;
    out.ranked.reserve(placed.places.size());
    for (const auto& p : placed.places) {
        const std::size_t a = placed.answered[p.answer];
        const auto& facts = answers[a].facts[p.index];
        out.ranked.push_back({facts.traits, answers[a].addonName, take(a, p.index), p.index,
                              facts.matchLevel, p.overSizeCap});
    }
    return out;
}

} // namespace

BestCandidates rank_answers(const std::vector<AddonAnswer>& answers,
                            const media::MetaPreview& title, std::string_view video_id,
                            const QualityFilter& filter, bool torrent_direct) {
    const auto placed = place_answers(answers, title, video_id, filter, torrent_direct);
    return candidates_of(answers, placed,
                         [&](std::size_t a, std::size_t i) { return (*answers[a].streams)[i]; });
}

std::vector<std::string> unanswered_addons(const std::vector<AddonAnswer>& answers) {
    std::vector<std::string> names;
    for (const auto& a : answers)
        if (!a.streams) names.push_back(a.addonName);
    return names;
}

bool torrents_found(const std::vector<AddonAnswer>& answers, bool english_dub) {
    for (const auto& a : answers) {
        if (!a.streams) continue;
        for (std::size_t i = 0; i < a.streams->size(); ++i) {
            const auto& s = (*a.streams)[i];
            const auto& facts = a.facts[i];
            if (!usable(s.url) && usable(s.infoHash) && facts.matchLevel > 0 &&
                (!english_dub || facts.traits.dub))
                return true;
        }
    }
    return false;
}

bool direct_links_found(const std::vector<AddonAnswer>& answers) {
    for (const auto& a : answers)
        if (a.streams)
            for (const auto& s : *a.streams)
                if (usable(s.url)) return true;
    return false;
}

awaitable<BestCandidates> gather_best_candidates(Services services, BestLimits limits,
                                                 std::vector<addons::LoadedAddon> loaded,
                                                 media::MetaPreview title, std::string video_id,
                                                 QualityFilter filter, bool torrent_direct) {
    const auto selected = select_stream_addons(loaded, title.type, video_id);
    const auto wanted = ranking::wanted_video(title, video_id);
    auto inbox = std::make_shared<Inbox>();
    std::vector<async::TaskHandle<void>> queries;
    Abandon abandon{queries};
    for (std::size_t i = 0; i < selected.size(); ++i)
        queries.push_back(
            start_query(services, limits, selected[i], title.type, video_id, wanted, i, inbox));

    // First phase: every answer that comes before the deadline, unranked.
    std::vector<AddonAnswer> answers;
    async::CancelToken deadline;
    auto timer = async::start_limit(limits.first_phase, deadline);
    while (answers.size() < selected.size()) {
        if (auto next = inbox->take()) {
            answers.push_back(std::move(*next));
            continue;
        }
        const bool woken = co_await inbox->ready.wait(deadline);
        if (!woken) break;
    }
    timer.abort();
    auto placed = place_answers(answers, title, video_id, filter, torrent_direct);

    // Second phase: one answer at a time, each ranked with all before it.
    while (placed.places.empty() && answers.size() < selected.size()) {
        auto next = inbox->take();
        if (!next) {
            co_await inbox->ready.wait();
            continue;
        }
        answers.push_back(std::move(*next));
        placed = place_answers(answers, title, video_id, filter, torrent_direct);
    }
    // The answers end here: their streams move into the candidates.
    auto ranked = candidates_of(answers, placed, [&answers](std::size_t a, std::size_t i) {
        return std::move((*answers[a].streams)[i]);
    });
    if (ranked.ranked.empty()) {
        ranked.unanswered = unanswered_addons(answers);
        ranked.torrentsOnly = services.cache_checks->connected_services().empty() &&
                              torrents_found(answers, ranked.englishDubMode);
        ranked.unmatchedDirect = direct_links_found(answers);
    }
    co_return ranked;
}

} // namespace vt::streams::play
