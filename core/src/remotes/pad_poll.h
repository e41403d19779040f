// The game-pad thread "xinput": one pad at a time drives the interface like a remote. Its
// buttons, left stick and triggers become named navigation buttons with key repeat ("pad"), its
// right stick scrolls ("padScroll"); in capture mode it reports raw input names for binding
// ("padRaw"). While a game plays, or another program is in front, the pad is left alone.
#pragma once

#include "remotes/registry.h"
#include "runtime/async.h"

#include "platform/pads.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vt::remotes {

// The pad thread's own state and one turn of its loop. Used by one thread only.
class PadPoller {
  public:
    PadPoller(Remotes& remotes, platform::Pads& pads, async::TimePoint start);

    // One turn at now: reads the pads, posts and logs what changed, and says how long the
    // thread sleeps before the next turn.
    async::Duration turn(async::TimePoint now);

  private:
    void release_all();
    void post(const std::string& name, bool down, bool repeat);
    async::Duration capture(const platform::PadState& s);
    async::Duration navigate(const platform::PadState& s, async::TimePoint now);
    bool held(std::string_view name) const;

    Remotes& remotes_;
    platform::Pads& pads_;
    std::optional<int> active_;
    bool first_scan_ = true;
    async::TimePoint next_scan_;
    // The navigation names held down, in the order they went down, each with its next repeat.
    std::vector<std::pair<std::string, std::optional<async::TimePoint>>> held_;
    std::vector<std::string> captured_;
    async::TimePoint next_scroll_;
};

// Starts the detached pad thread over the system's pads, once a run; without a thread there is
// no pad input and no message.
void start_xinput_thread();

// How many pads are connected (user indexes 0-3), from any thread; 0 before the thread runs.
int count_xinput_pads();

} // namespace vt::remotes
