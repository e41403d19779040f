// The running outside players, by token, and what a poller is handed (inside the area).
//
// Locks: the table's before a session's (close); a poller takes each alone.
#pragma once

#include "external/launch.h"

#include <condition_variable>
#include <map>

namespace vt::external {

struct Session {
    std::mutex lock; // the process, closing
    std::unique_ptr<platform::ChildProcess> process;
    bool closing = false;             // "external.close" asked it to end
    std::condition_variable wake;     // the poller's sleep ends early on a close
    std::string vlc_config;           // removed when the session ends
    std::shared_ptr<const void> hold; // the address's pass; let go when the session ends
};

class Sessions {
  public:
    std::mutex lock;
    std::map<std::int64_t, std::shared_ptr<Session>> table;

    void put(std::int64_t token, std::shared_ptr<Session> session) {
        std::lock_guard guard(lock);
        table[token] = std::move(session);
    }
    std::shared_ptr<Session> take(std::int64_t token) {
        std::lock_guard guard(lock);
        auto it = table.find(token);
        if (it == table.end()) return nullptr;
        auto s = std::move(it->second);
        table.erase(it);
        return s;
    }
    // Takes the entry out only when it still is this session (a later launch may have
    // replaced it).
    void drop(std::int64_t token, const Session* session) {
        std::lock_guard guard(lock);
        auto it = table.find(token);
        if (it != table.end() && it->second.get() == session) table.erase(it);
    }
};

struct PollerArgs {
    PlayerKind kind = PlayerKind::custom;
    std::int64_t token = 0;
    double start = 0;
    std::shared_ptr<Session> session;
    std::shared_ptr<Sessions> sessions;
    Channel channel;
    std::function<void(Json)> post;
    std::function<void(std::chrono::milliseconds)> sleep; // empty: the session's own wait
};

// The poller's body: returns when the program has ended and the last report is posted.
void poll_status(PollerArgs args);

} // namespace vt::external
