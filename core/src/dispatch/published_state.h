// An area's state posted as its state event in change order. A snapshot is taken with its
// version under the state's lock and posted under a lock of its own; a snapshot older than one
// already posted is dropped, so a copy taken before a change (a start-up publish, say) can't
// arrive after the change's own and leave the interface with the older state.
#pragma once

#include "dispatch/bridge.h"
#include "runtime/json.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace vt::dispatch {

// The order of one state event's posts, for an area whose snapshot is taken under a lock of its
// own: it takes a version with the snapshot under that lock (take), and posts the snapshot
// through post, which drops one older than the last posted.
class PostOrder {
  public:
    // Under the lock that guards the snapshot's state.
    std::uint64_t take() { return ++taken_; }
    // Runs emit unless a newer version was posted meanwhile; emit must not post through this.
    template <class F> void post(std::uint64_t version, F&& emit) {
        std::lock_guard guard(lock_);
        if (version < posted_) return;
        posted_ = version;
        emit();
    }

  private:
    std::uint64_t taken_ = 0;  // guarded by the area's lock
    std::mutex lock_;          // taken after the area's lock is released, never with it
    std::uint64_t posted_ = 0; // guarded by lock_
};

template <class T> class PublishedState {
  public:
    using Writer = std::function<Json(const T&)>;
    struct Snapshot {
        std::uint64_t version = 0;
        T value;
    };

    PublishedState(std::string event, Writer write, T initial = T{})
        : event_(std::move(event)), write_(std::move(write)), value_(std::move(initial)) {}
    PublishedState(const PublishedState&) = delete;
    PublishedState& operator=(const PublishedState&) = delete;

    T get() const {
        std::lock_guard guard(lock_);
        return value_;
    }
    Snapshot snapshot() const {
        std::lock_guard guard(lock_);
        return {version_, value_};
    }
    // change(T&) runs under the state's lock (it must not wait or post); the changed state is
    // then posted.
    template <class F> void change(F&& change) {
        Snapshot taken;
        {
            std::lock_guard guard(lock_);
            change(value_);
            taken = {++version_, value_};
        }
        post(taken);
    }
    // The state as it is now, unless a newer snapshot was posted meanwhile.
    void publish() { post(snapshot()); }
    void post(const Snapshot& taken) {
        order_.post(taken.version, [&] { bridge::emit_state(event_, write_(taken.value)); });
    }

  private:
    const std::string event_;
    const Writer write_;
    mutable std::mutex lock_;
    T value_;                   // guarded by lock_
    std::uint64_t version_ = 0; // guarded by lock_: +1 per change
    PostOrder order_;           // its lock is taken after lock_ is released
};

} // namespace vt::dispatch
