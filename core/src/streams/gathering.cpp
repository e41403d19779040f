/*
 * Opens a stream list and fills it add-on by add-on. open_streams loads the add-ons, completes the
 * title, stores a session with one group per selected add-on and then starts one task for each; a
 * task fetches, marks and filters its streams and hands them to the session table. An add-on's
 * position in the selected list is also its group index, so that order must not change between
 * labelling and querying. The ticket, the generation and the cancel token keep work of a closed or
 * replaced opening out of the current one.
 */
#include "streams/gathering.h"

#include "addons/installed.h"
#include "debrid/marks.h"
#include "store/prefs_store.h"
#include "streams/link_cache.h"
#include "streams/traits.h"

#include <algorithm>
#include <map>

namespace vt::streams::play {
namespace {

// The services come by reference into a coroutine, so the caller has to keep them alive until the
// await ends; open_streams does, as they are its own parameter.
awaitable<std::vector<addons::LoadedAddon>> load_addons(const Services& s) {
    auto installed = addons::installed_addons(*s.records, *s.prefs);
    co_return co_await addons::resolve_all(s.manifests.get(), std::move(installed));
}

// The elements of "streams" that are objects, read in order; anything else reads as none.
std::vector<addons::Stream> read_streams(const Json& answer) {
    std::vector<addons::Stream> out;
    const Json* list = lenient::member(answer, "streams");
    // A reply without a "streams" array gives an empty list, and query_addon_streams still counts
    // it as an answer, not a failure.
    if (!list || !list->is_array()) return out;
    for (const auto& element : *list)
        if (auto stream = addons::read_stream(element)) out.push_back(std::move(*stream));
    return out;
}

// The remembered source of the title for the profile named in the preferences.
std::optional<Json> find_last_source(store::PrefsStore& prefs, const std::string& title_id) {
    const std::string profile = prefs.read([](const store::PrefsData& d) { return d.profile; });
    // The key must match the one remember_source builds: profile "a" and title "t1" give "a/t1".
    auto entry = last_source_entry(prefs, profile + "/" + title_id);
    if (!entry || !entry->is_object()) return std::nullopt;
    return entry;
}

// A session's task: the lambda only forwards, so the coroutine owns copies of everything.
async::TaskHandle<void> start_query(const Services& s, const addons::LoadedAddon& addon,
                                    const std::string& type, const std::string& video_id,
                                    const ranking::WantedVideo& wanted, std::int64_t token,
                                    std::uint64_t generation, std::size_t i) {
    return async::spawn(
        [s, addon, type, video_id, wanted, token, generation, i](async::CancelToken t) {
            return query_addon_streams(s, addon, type, video_id, wanted, token, generation, i, t);
        });
}

} // namespace

awaitable<media::MetaPreview> complete_title(http::Client client,
                                             std::vector<addons::LoadedAddon> addons,
                                             media::MetaPreview title) {
    // The lookup is skipped when the title's releaseInfo already reads as text, even if its genres
    // are missing.
    if (title.releaseInfo && lenient::value_text(*title.releaseInfo)) co_return title;
    auto found =
        co_await addons::find_meta(std::move(client), std::move(addons), title.type, title.id);
    if (!found) co_return title;
    // Overwriting loses nothing useful: this point is reached only when the title's own
    // releaseInfo gave no text. Genres the title already has are kept.
    title.releaseInfo = found->releaseInfo;
    if (!title.genres) title.genres = found->genres;
    co_return title;
}

std::vector<addons::LoadedAddon>
select_stream_addons(const std::vector<addons::LoadedAddon>& addons, std::string_view type,
                     std::string_view video_id) {
    std::vector<addons::LoadedAddon> out;
    for (const auto& a : addons)
        if (addons::streams_enabled(a.entry) &&
            addons::supports(a.manifest, "stream", type, video_id))
            out.push_back(a);
    return out;
}

// Gives one label per add-on in the same order, which open_streams needs to match groups to
// queries. Names "A", "B", "A" become "A", "B", "A (2)": a new name's count starts at 0 and is
// raised before it is read, so the first use gets 1 and no suffix.
std::vector<std::string> addon_labels(const std::vector<addons::LoadedAddon>& selected) {
    std::vector<std::string> labels;
    std::map<std::string, std::size_t> seen;
    for (const auto& a : selected) {
        const std::string& name = a.manifest.name;
        const std::size_t n = ++seen[name];
        labels.push_back(n == 1 ? name : name + " (" + std::to_string(n) + ")");
    }
    return labels;
}

std::vector<addons::Stream> drop_uncached(std::vector<addons::Stream> streams) {
    std::erase_if(streams,
                  [](const addons::Stream& s) { return ranking::parse_stream(s).uncached; });
    return streams;
}

// Unless it is cancelled, the task ends in one answer to its group, also when the URL isn't HTTP
// or the request fails; `failed` then stays true and the list is empty.
awaitable<void> query_addon_streams(Services services, addons::LoadedAddon addon, std::string type,
                                    std::string video_id, ranking::WantedVideo wanted,
                                    std::int64_t token, std::uint64_t generation, std::size_t index,
                                    async::CancelToken cancel) {
    const std::string url = addons::stream_url(addons::base_url(addon.entry), type, video_id);
    std::vector<addons::Stream> streams;
    bool failed = true;
    if (addons::is_http_url(url)) {
        auto request = services.client.get(url);
        request.cancel_with(cancel);
        auto answer = co_await http::send_json(std::move(request));
        // Checked after each await, because the list may have been closed in the meantime and must
        // then get no answer.
        if (cancel.cancelled()) co_return;
        if (answer) {
            failed = false;
            streams = read_streams(*answer);
            streams =
                co_await debrid::mark_streams(services.cache_checks, std::move(streams), cancel);
            if (cancel.cancelled()) co_return;
            // The setting is asked for when the answer is in, so a change made while the list
            // loads applies to the add-ons that answer later.
            if (services.cached_only && services.cached_only())
                streams = drop_uncached(std::move(streams));
        }
    }
    // Computed from the final list, after the filter and before the move below, so the facts
    // describe exactly the streams that are stored.
    auto facts = facts_of(streams, wanted);
    services.sessions->answer(token, generation, index, std::move(streams), std::move(facts),
                              failed);
}

awaitable<void> open_streams(Services services, std::int64_t token, QualityFilter filter,
                             media::MetaPreview meta, std::string video_id) {
    // Marked before the first await, so a close that comes while the add-ons and the title
    // load leaves this opening nothing to store.
    const auto ticket = services.sessions->begin(token);
    auto loaded = co_await load_addons(services);
    auto title = co_await complete_title(services.client, loaded, std::move(meta));
    auto selected = select_stream_addons(loaded, title.type, video_id);

    StreamSession session;
    for (auto& label : addon_labels(selected))
        session.groups.push_back({std::move(label), {}, true, false, {}});
    session.lastSource = find_last_source(*services.prefs, title.id);
    session.filter = filter;
    session.noAddons = selected.empty();
    session.videoId = video_id;
    session.title = title;

    std::optional<StreamSession> replaced;
    // Succeeds only while the ticket still stands. A session that was replaced is handed out, and
    // its tasks are stopped before the early return below can be taken.
    const auto opened = services.sessions->open(token, ticket, std::move(session), replaced);
    if (replaced) stop_tasks(*replaced);
    if (!opened) co_return; // closed, or opened again, while it loaded
    const auto generation = *opened;

    const auto wanted = ranking::wanted_video(title, video_id);
    // The queries start after the session is stored, so that even a very quick answer finds its
    // group.
    std::vector<async::TaskHandle<void>> tasks;
    for (std::size_t i = 0; i < selected.size(); ++i)
        tasks.push_back(
            start_query(services, selected[i], title.type, video_id, wanted, token, generation, i));
    // A session closed (or opened again) meanwhile: its tasks stop here.
    if (!services.sessions->set_tasks(token, generation, tasks))
        for (const auto& task : tasks)
            task.abort();
}

// The session leaves the table before its tasks are stopped. stop_plays runs whether or not there
// was a session, since a best play can run under a token that has no list.
void close_stream_session(StreamSessionTable& sessions, std::int64_t token) {
    if (auto session = sessions.close(token)) stop_tasks(*session);
    sessions.stop_plays(token);
}

} // namespace vt::streams::play
