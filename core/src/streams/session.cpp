/*
 * Keeps the open stream lists by token and posts a new view after an opening or an accepted
 * answer. Each opening draws a number from one counter; it is the ticket that lets open() store
 * the session and then the generation that set_tasks() and answer() must present, so work begun
 * for an earlier opening is turned away. A session taken out by open() or close() goes back to the
 * caller, which stops its tasks. Best plays are tracked apart, in a map of their own with their
 * own ids.
 */
#include "streams/session.h"
#include "names/streams.h"

#include "dispatch/bridge.h"
#include "streams/view.h"

#include <cassert>
#include <charconv>
#include <limits>

namespace vt::streams::play {
namespace {

std::optional<std::size_t> read_index(std::string_view part) {
    // from_chars accepts no plus sign, so one is taken off by hand; "++1" then fails the digit
    // check and a lone "+" the empty check.
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty()) return std::nullopt;
    for (char c : part)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    // Matters only where size_t is narrower than 64 bits; there the cast would cut the value to
    // another index.
    if (value > std::numeric_limits<std::size_t>::max()) return std::nullopt;
    return static_cast<std::size_t>(value);
}

void emit_streams(const std::string& event) {
    bridge::emit_text(names::event::streams, event);
}

} // namespace

std::vector<ranking::StreamFacts> facts_of(const std::vector<addons::Stream>& streams,
                                           const ranking::WantedVideo& wanted) {
    std::vector<ranking::StreamFacts> out;
    // The order of the streams is kept, so facts[i] belongs to streams[i]; answer() asserts that
    // the lengths agree.
    out.reserve(streams.size());
    for (const auto& s : streams)
        out.push_back(ranking::stream_facts(s, wanted));
    return out;
}

std::string stream_key(std::size_t group, std::size_t stream) {
    return std::to_string(group) + "#" + std::to_string(stream);
}

// "2#15" gives group 2 and stream 15. In "2#1#5" the second "#" ends up in the stream part and
// fails there as a non-digit. Only the form is checked; find() holds the numbers against the
// session.
std::optional<KeyIndices> read_stream_key(std::string_view key) {
    const auto hash = key.find('#');
    if (hash == std::string_view::npos) return std::nullopt;
    auto group = read_index(key.substr(0, hash));
    auto stream = read_index(key.substr(hash + 1));
    if (!group || !stream) return std::nullopt;
    return KeyIndices{*group, *stream};
}

void stop_tasks(StreamSession& session) {
    for (const auto& task : session.tasks)
        task.abort();
    session.tasks.clear();
}

StreamSessionTable::StreamSessionTable(Poster poster, TorrentDirect torrent_direct)
    : poster_(poster ? std::move(poster) : Poster(emit_streams)),
      torrent_direct_(std::move(torrent_direct)) {}

// The caller must hold mutex_: the entry lives in map_, and building the view can add to its row
// texts.
void StreamSessionTable::post_view(std::int64_t token, Entry& entry) {
    poster_(
        stream_event_text(token, entry.session, entry.rows, torrent_direct_on(torrent_direct_)));
}

std::uint64_t StreamSessionTable::open(std::int64_t token, StreamSession session,
                                       std::optional<StreamSession>& replaced) {
    return *open(token, begin(token), std::move(session), replaced);
}

std::uint64_t StreamSessionTable::begin(std::int64_t token) {
    std::lock_guard lock(mutex_);
    // The first ticket is 1, so the 0 that a fresh session carries matches no opening. A second
    // begin() for the token overwrites the mark, which makes the earlier ticket useless.
    const std::uint64_t ticket = ++next_generation_;
    begun_[token] = ticket;
    return ticket;
}

std::optional<std::uint64_t> StreamSessionTable::open(std::int64_t token, std::uint64_t ticket,
                                                      StreamSession session,
                                                      std::optional<StreamSession>& replaced) {
    std::lock_guard lock(mutex_);
    auto mark = begun_.find(token);
    if (mark == begun_.end() || mark->second != ticket) return std::nullopt;
    // A ticket works once: with the mark gone, a second open() with it stores nothing.
    begun_.erase(mark);
    session.generation = ticket;
    const std::uint64_t generation = ticket;
    // try_emplace leaves an existing entry as it is, so the old session can be moved out before
    // the assignment below overwrites it. For a new token, replaced is not touched.
    auto [it, inserted] = map_.try_emplace(token);
    if (!inserted) replaced = std::move(it->second.session);
    // The row texts start empty because those of the old entry were written from the replaced
    // session's streams.
    it->second = Entry{std::move(session), {}};
    post_view(token, it->second);
    return generation;
}

bool StreamSessionTable::set_tasks(std::int64_t token, std::uint64_t generation,
                                   std::vector<async::TaskHandle<void>>& tasks) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(token);
    // On false the handles have not been moved, so they are still in the caller's vector.
    if (it == map_.end() || it->second.session.generation != generation) return false;
    it->second.session.tasks = std::move(tasks);
    return true;
}

bool StreamSessionTable::answer(std::int64_t token, std::uint64_t generation, std::size_t index,
                                std::vector<addons::Stream> streams,
                                std::vector<ranking::StreamFacts> facts, bool failed) {
    assert(facts.size() == streams.size());
    std::lock_guard lock(mutex_);
    auto it = map_.find(token);
    if (it == map_.end() || it->second.session.generation != generation) return false;
    auto& groups = it->second.session.groups;
    // loading is the latch that lets a group be filled once: the first answer clears it, failed or
    // not, and a later one for the same group changes nothing and posts no view.
    if (index >= groups.size() || !groups[index].loading) return false;
    groups[index].streams = std::move(streams);
    groups[index].facts = std::move(facts);
    groups[index].loading = false;
    groups[index].failed = failed;
    post_view(token, it->second);
    return true;
}

std::optional<StreamSession> StreamSessionTable::close(std::int64_t token) {
    std::lock_guard lock(mutex_);
    // Done before the lookup, so that a close between begin() and open() counts even though map_
    // has no entry yet; that open() then finds no mark.
    begun_.erase(token);
    auto it = map_.find(token);
    if (it == map_.end()) return std::nullopt;
    StreamSession session = std::move(it->second.session);
    map_.erase(it);
    return session;
}

std::optional<ChosenStream> StreamSessionTable::find(std::int64_t token, std::string_view key) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(token);
    if (it == map_.end()) return std::nullopt;
    auto at = read_stream_key(key);
    const auto& s = it->second.session;
    // The key's numbers are checked against the session the token holds now: with three groups,
    // "3#0" finds nothing.
    if (!at || at->group >= s.groups.size()) return std::nullopt;
    const auto& group = s.groups[at->group];
    if (at->stream >= group.streams.size()) return std::nullopt;
    return ChosenStream{s.title, s.videoId, group.name, group.streams[at->stream]};
}

StreamSessionTable::PlayMark StreamSessionTable::begin_play(std::int64_t token) {
    std::lock_guard lock(mutex_);
    // One token may have several plays under way, so each gets its own id, and end_play() can
    // remove one without the others.
    PlayMark mark{++next_play_, {}};
    plays_.emplace(token, mark);
    return mark;
}

void StreamSessionTable::end_play(const PlayMark& mark) {
    std::lock_guard lock(mutex_);
    // The mark carries no token, so the whole map is searched by id; ending the same mark twice
    // removes nothing the second time.
    std::erase_if(plays_, [&mark](const auto& entry) { return entry.second.id == mark.id; });
}

void StreamSessionTable::stop_plays(std::int64_t token) {
    std::vector<async::CancelToken> stops;
    {
        std::lock_guard lock(mutex_);
        // Only copies of the stop tokens are taken; the entries stay in plays_ until end_play()
        // removes them.
        auto [from, to] = plays_.equal_range(token);
        for (auto it = from; it != to; ++it)
            stops.push_back(it->second.stop);
    }
    // Outside the lock: what a cancellation runs may reach the table.
    for (auto& stop : stops)
        stop.cancel();
}

bool StreamSessionTable::publish(std::int64_t token) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(token);
    if (it == map_.end()) return false;
    post_view(token, it->second);
    return true;
}

} // namespace vt::streams::play
