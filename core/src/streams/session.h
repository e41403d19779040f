// The open stream lists: one session per token that the interface chose, each with one group per
// stream add-on that its query task fills once. The table is the one lock here; it is held for one
// change, one lookup or one view (built and posted under it, so views leave in the order they were
// built), never across a wait. A view copies the rows its session has written before, so holding
// the lock for it is short.
#pragma once

#include "addons/resources.h"
#include "media/records.h"
#include "runtime/async.h"
#include "streams/quality.h"
#include "streams/ranking.h"
#include "streams/rows.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::streams::play {

struct StreamGroup {
    std::string name;                    // the add-on's label
    std::vector<addons::Stream> streams; // set once, when the add-on's query ends
    bool loading = true;
    bool failed = false;
    // What each stream's texts say, worked out by the query before it stores (one a stream), so
    // that no view built under the lock reads a text again.
    std::vector<ranking::StreamFacts> facts;
};

// The facts of every stream against the list's wanted video.
std::vector<ranking::StreamFacts> facts_of(const std::vector<addons::Stream>& streams,
                                           const ranking::WantedVideo& wanted);

struct StreamSession {
    media::MetaPreview title;
    std::string videoId;
    std::vector<StreamGroup> groups; // keeps its length for the session's life
    std::vector<async::TaskHandle<void>> tasks;
    std::optional<Json> lastSource; // the remembered source of this title, an object
    QualityFilter filter;
    bool noAddons = false;
    // Which opening of the token this is: a task started for an earlier one never stores here.
    std::uint64_t generation = 0;
};

// One answered group's rows as compact JSON text, each written by the view as neither best nor
// last used, the first time a view shows it: only the rows shown are held, by their index.
struct GroupRows {
    bool written = false;
    bool torrentDirect = false; // the setting when written: a change writes them again
    std::unordered_map<std::size_t, std::string> texts;
    std::size_t bytes = 0; // of the texts written so far
};
// One a group of a session, filled as its views are built; belongs to that session only.
using RowTexts = std::vector<GroupRows>;

// "g#s": the group's and the stream's 0-based indices in decimal.
std::string stream_key(std::size_t group, std::size_t stream);

struct KeyIndices {
    std::size_t group = 0;
    std::size_t stream = 0;
};
// Split at the first "#"; each side digits only with one leading "+" allowed, not empty, within
// 64 bits.
std::optional<KeyIndices> read_stream_key(std::string_view key);

// What "streams.play" takes out of a session, copied under the lock.
struct ChosenStream {
    media::MetaPreview title;
    std::string videoId;
    std::string addonName;
    addons::Stream stream;
};

class StreamSessionTable {
  public:
    // How a built view leaves, the event's value as compact JSON text; called under the table
    // lock, so it must only hand the text on. The views read torrentDirect through the setting
    // handed in.
    using Poster = std::function<void(const std::string& event)>;
    explicit StreamSessionTable(Poster poster = {}, TorrentDirect torrent_direct = {});

    // Stores the session under token (its generation drawn here) and posts its first view. A
    // session it replaces is given back, for the caller to stop its tasks outside the lock.
    std::uint64_t open(std::int64_t token, StreamSession session,
                       std::optional<StreamSession>& replaced);
    // An opening that awaits before its session is ready: begin() marks it (a ticket, the
    // generation its session will have), and the open with that ticket stores the session only
    // if no close of the token, and no later opening of it, came in between; none otherwise.
    std::uint64_t begin(std::int64_t token);
    std::optional<std::uint64_t> open(std::int64_t token, std::uint64_t ticket,
                                      StreamSession session,
                                      std::optional<StreamSession>& replaced);
    // Hands the session of that opening its task handles; false when it is gone or replaced.
    bool set_tasks(std::int64_t token, std::uint64_t generation,
                   std::vector<async::TaskHandle<void>>& tasks);
    // The add-on's answer into group `index` of that opening, then the view; nothing when the
    // token now holds another opening or none, or the group was answered already.
    bool answer(std::int64_t token, std::uint64_t generation, std::size_t index,
                std::vector<addons::Stream> streams, std::vector<ranking::StreamFacts> facts,
                bool failed);
    // Takes the token's session out, and clears the mark of an opening still on its way.
    std::optional<StreamSession> close(std::int64_t token);
    // The stream a row key names, or nothing.
    std::optional<ChosenStream> find(std::int64_t token, std::string_view key);
    // Builds and posts the token's view; false when it has no session.
    bool publish(std::int64_t token);

    // A best play started under token (the interface draws best plays' tokens from the same
    // counter as the lists'): the token that stop_plays() of it cancels, until end_play().
    struct PlayMark {
        std::uint64_t id = 0;
        async::CancelToken stop;
    };
    PlayMark begin_play(std::int64_t token);
    void end_play(const PlayMark& mark);
    // Cancels every best play under token.
    void stop_plays(std::int64_t token);

  private:
    struct Entry {
        StreamSession session;
        RowTexts rows; // what its views have written so far
    };
    void post_view(std::int64_t token, Entry& entry);

    Poster poster_;
    TorrentDirect torrent_direct_;                // read once per view
    std::mutex mutex_;                            // guards everything below
    std::map<std::int64_t, Entry> map_;           // token → session
    std::map<std::int64_t, std::uint64_t> begun_; // token → ticket of the opening under way
    std::uint64_t next_generation_ = 0;
    std::multimap<std::int64_t, PlayMark> plays_; // token → best plays under way
    std::uint64_t next_play_ = 0;
};

// Stops every task of a freed session.
void stop_tasks(StreamSession& session);

} // namespace vt::streams::play
