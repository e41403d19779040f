/*
 * Answers a request to play a title with one reply: a remembered link if it is fresh enough,
 * otherwise the first of the ranked candidates that opens. play_best races two tasks, run_best
 * gathering and opening sources and watch_play waiting for the deadline or the user's stop, and
 * the first reply wins. Both hold the same SilentServices, whose names shape the status lines and
 * the failure texts. Failures travel as message text, so some of the choices between messages rest
 * on how an earlier one is worded.
 */
#include "streams/best_play.h"
#include "names/streams.h"

#include "addons/installed.h"
#include "debrid/resolve.h"
#include "dispatch/bridge.h"
#include "runtime/text.h"
#include "store/prefs_store.h"
#include "streams/link_cache.h"
#include "streams/open_source.h"

#include <algorithm>
#include <iterator>

namespace vt::streams::play {
namespace {

// A blank text counts as absent, so a stream with a blank url and a real info hash is still
// handled as a torrent.
bool usable(const std::optional<std::string>& text) {
    return text && !vt::text::is_blank(*text);
}

bool excluded(const std::vector<std::string>& exclude, std::string_view url) {
    return std::find(exclude.begin(), exclude.end(), url) != exclude.end();
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& name : names)
        out += (out.empty() ? "" : ", ") + name;
    return out;
}

// The gathering fills the flags and the unanswered names only when nothing ranked. If candidates
// ranked but the exclusions removed them all, the message is therefore one of the two general
// ones.
PlayStart nothing_tried(const BestCandidates& found) {
    return play_failure(best_failure_message(found.englishDubMode, found.torrentsOnly,
                                             found.unanswered, found.unmatchedDirect));
}

// Matches the end of the message, full stop included. A failure worded otherwise is shown as it
// stands instead of becoming the message that names the silent services.
bool no_answer(const std::string& failure) {
    return failure.ends_with(" isn't answering.") || failure.ends_with(" didn't respond.");
}

// The candidates tried, until one plays or the play is stopped: the reply before it is
// remembered.
awaitable<PlayStart> try_candidates(PlayServices play, BestPlayRequest request,
                                    media::MetaPreview title, BestCandidates found,
                                    std::shared_ptr<debrid::SilentServices> silent,
                                    async::CancelToken cancel) {
    auto& list = found.ranked;
    // Done before the attempts are counted, so a link known to be excluded uses up none of them.
    drop_excluded(list, request.exclude);
    if (request.bingeGroup && !request.bingeGroup->empty()) {
        // Each part keeps its rank order: if the second and fourth of four candidates are in the
        // group, they are tried in the order 2, 4, 1, 3.
        auto [matching, rest] = prefer_binge_group(std::move(list), *request.bingeGroup);
        list = std::move(matching);
        std::move(rest.begin(), rest.end(), std::back_inserter(list));
    }
    if (list.empty()) co_return nothing_tried(found);

    std::optional<std::string> last_failure;
    const std::size_t tries = std::min(list.size(), kMaxAttempts);
    for (std::size_t i = 0; i < tries && !cancel.cancelled(); ++i) {
        const auto& candidate = list[i];
        if (auto status = attempt_status(candidate.stream, i, silent->names()))
            post_status(request.token, *status);
        // Owns copies of the token and the cancel token, so it doesn't depend on this loop's
        // variables. The check keeps a late peer count from being posted after the play was
        // stopped.
        auto peers = [token = request.token, cancel](int found) {
            if (!cancel.cancelled()) post_status(token, connecting_status(found));
        };
        auto started = co_await open_source(play, request.videoId, candidate.addonName, title,
                                            candidate.stream, cancel, silent, peers);
        if (!started.ok) {
            last_failure = std::move(started.message);
            continue;
        }
        // The second exclusion check: drop_excluded saw only the urls the streams came with, while
        // a torrent's link is known only once it has been opened. A start without a url has
        // nothing to compare and is returned.
        if (!started.url || !excluded(request.exclude, *started.url)) co_return started;
        // A link that failed already, reached again through its torrent: let that torrent go.
        if (is_local_stream_url(*started.url) && play.torrents.stop)
            co_await play.torrents.stop(*started.url);
    }
    // With a single candidate its own message is kept, since there were no others to speak for.
    if (last_failure && last_failure->starts_with("Not cached") && list.size() > 1)
        co_return play_failure(kNoneCached);
    if (last_failure && no_answer(*last_failure) && !silent->names().empty())
        co_return play_failure(silent_failure(silent->names()));
    if (last_failure) co_return play_failure(std::move(*last_failure));
    // Reached when no attempt left a failure: each link opened was an excluded one, or the play
    // was stopped before the first try.
    co_return nothing_tried(found);
}

// The play up to its reply, remembered when it plays; null once the play was stopped (its
// answer is dropped, and a torrent it started let go).
awaitable<Json> run_best(Services services, PlayServices play, BestPlayRequest request,
                         std::shared_ptr<debrid::SilentServices> silent,
                         async::CancelToken cancel) {
    auto installed = addons::installed_addons(*services.records, *services.prefs);
    auto loaded = co_await addons::resolve_all(services.manifests.get(), std::move(installed));
    auto title = co_await complete_title(services.client, loaded, std::move(request.meta));
    auto found = co_await gather_best_candidates(services, play.limits, std::move(loaded), title,
                                                 request.videoId, request.filter,
                                                 torrent_direct_on(play.torrent_direct));
    if (cancel.cancelled()) co_return Json();
    // Copied before the request is moved into try_candidates, because remembering the link and the
    // source needs it afterwards.
    const std::string video_id = request.videoId;
    auto started = co_await try_candidates(play, std::move(request), title, std::move(found),
                                           std::move(silent), cancel);
    // The stop can arrive while the last source is opening, so it is checked again here; leaving
    // now also keeps a stopped play from being remembered.
    if (cancel.cancelled()) {
        if (started.ok && started.url && is_local_stream_url(*started.url) && play.torrents.stop)
            co_await play.torrents.stop(*started.url);
        co_return Json();
    }
    Json reply = write_play_start(started);
    remember_link(*services.prefs, video_id, reply);
    remember_source(*services.prefs, title.id, video_id, reply);
    co_return reply;
}

// The play's deadline and its stop: the failure the play ends with, once the deadline passed
// or the user stopped it; null when the play answered first (this task is then aborted).
awaitable<Json> watch_play(async::CancelToken stop, std::shared_ptr<debrid::SilentServices> silent,
                           async::CancelToken own) {
    // A token of its own for the sleep, so that this task's abort can end the wait without
    // cancelling the play's stop token.
    auto wake = stop.child();
    const auto id = own.on_cancel([wake]() mutable { wake.cancel(); });
    const bool passed = co_await async::sleep_for(kBestPlayDeadline, wake);
    own.forget(id);
    // An abort and a user's stop both cut the sleep short, so the abort is ruled out first; what
    // then remains of an unfinished sleep is the stop.
    if (own.cancelled()) co_return Json();
    if (!passed) co_return write_play_start(play_failure(kPlayStopped));
    // Read after the wait, so the message names the services silent at the deadline rather than at
    // the start.
    const std::string names = silent->names();
    co_return write_play_start(play_failure(names.empty() ? kOutOfTime : silent_failure(names)));
}

} // namespace

std::optional<Json> cached_link_start(store::PrefsStore& prefs, const std::string& video_id,
                                      std::int64_t now) {
    auto entry = link_cache_entry(prefs, video_id);
    if (!entry || !entry->is_object()) return std::nullopt;
    // An entry without a time counts as made at 0, which makes it far too old for a clock counting
    // from the epoch.
    const std::int64_t at = lenient::arg_i64(*entry, "at").value_or(0);
    // The limit itself is still accepted: an entry made at 1000 is served up to 1000 +
    // kCachedLinkLifeMs and refused one millisecond later.
    if (now - at > kCachedLinkLifeMs) return std::nullopt;
    (*entry)["ok"] = true;
    (*entry)["cached"] = true;
    return entry;
}

// Candidates without a url stay, even if they later lead to an excluded link; try_candidates
// catches those after opening them.
void drop_excluded(std::vector<ranking::RankedStream>& candidates,
                   const std::vector<std::string>& exclude) {
    std::erase_if(candidates, [&exclude](const ranking::RankedStream& c) {
        return c.stream.url && excluded(exclude, *c.stream.url);
    });
}

std::pair<std::vector<ranking::RankedStream>, std::vector<ranking::RankedStream>>
prefer_binge_group(std::vector<ranking::RankedStream> candidates, const std::string& group) {
    std::pair<std::vector<ranking::RankedStream>, std::vector<ranking::RankedStream>> out;
    for (auto& c : candidates) {
        // A candidate with no group of its own goes to the second list, like one from another
        // group.
        const auto own = binge_group(c.stream);
        (own && *own == group ? out.first : out.second).push_back(std::move(c));
    }
    return out;
}

// Null for a stream with a usable url or without a usable info hash, so no status is posted for
// it. The index counts from 0 and the text from 1: index 1 with no silent service gives "Not
// cached; trying source 2…".
std::optional<std::string> attempt_status(const addons::Stream& stream, std::size_t index,
                                          const std::string& silent) {
    if (usable(stream.url) || !usable(stream.infoHash)) return std::nullopt;
    if (!stream.debrid) return kConnectingTorrent;
    if (index == 0) return kGettingDebridLink;
    const std::string why = silent.empty() ? "Not cached" : silent + " isn't answering";
    return why + "; trying source " + std::to_string(index + 1) + "…";
}

std::string connecting_status(int peers) {
    return std::string(kConnectingTorrent) + " " + std::to_string(peers) +
           (peers == 1 ? " peer found" : " peers found");
}

std::string silent_failure(const std::string& silent) {
    return silent + " isn't answering. Try again, or use Play manually.";
}

void post_status(std::int64_t token, const std::string& text) {
    Json event = Json::object();
    event["token"] = token;
    event["text"] = text;
    bridge::emit(names::event::playStatus, std::move(event));
}

// The first case that holds wins, so with torrents_only set the add-ons that didn't answer go
// unmentioned.
std::string best_failure_message(bool english_dub, bool torrents_only,
                                 const std::vector<std::string>& unanswered,
                                 bool unmatched_direct) {
    if (unmatched_direct) return "No source matched this title; pick one from the list.";
    if (torrents_only)
        return std::string(english_dub ? "English dub sources" : "Sources") +
               " were found, but they're torrents. Connect a debrid service in Settings → Debrid "
               "to play them.";
    if (!unanswered.empty())
        return joined(unanswered) + " didn't answer in time. Try again, or use Play manually.";
    if (!english_dub) return "No playable source found. Try Play manually.";
    return "No English dub source found. Try Play manually for subtitled versions.";
}

awaitable<Json> play_best(Services services, PlayServices play, BestPlayRequest request) {
    // A request that excludes links skips the cache, which could hold one of them. A cached answer
    // returns before begin_play, so no play is opened that would need ending.
    if (request.exclude.empty())
        if (auto cached = cached_link_start(*services.prefs, request.videoId)) co_return *cached;

    const auto mark = services.sessions->begin_play(request.token);
    auto silent = std::make_shared<debrid::SilentServices>();
    std::vector<async::TaskHandle<Json>> racers;
    racers.push_back(async::spawn([services, play, request, silent](async::CancelToken cancel) {
        return run_best(services, play, request, silent, cancel);
    }));
    racers.push_back(async::spawn([stop = mark.stop, silent](async::CancelToken own) {
        return watch_play(stop, silent, own);
    }));
    auto reply = (co_await async::first_of(std::move(racers))).second;
    services.sessions->end_play(mark);
    // Null is how both tasks report that they were cancelled, so the caller gets a proper failure
    // instead of an empty reply.
    if (!reply || reply->is_null()) co_return write_play_start(play_failure(kPlayStopped));
    co_return std::move(*reply);
}

} // namespace vt::streams::play
