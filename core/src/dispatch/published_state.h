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
        std::lock_guard guard(post_lock_);
        if (taken.version < posted_) return;
        posted_ = taken.version;
        bridge::emit_state(event_, write_(taken.value));
    }

  private:
    const std::string event_;
    const Writer write_;
    mutable std::mutex lock_;
    T value_;                   // guarded by lock_
    std::uint64_t version_ = 0; // guarded by lock_: +1 per change
    std::mutex post_lock_;      // taken after lock_ is released, never with it
    std::uint64_t posted_ = 0;  // guarded by post_lock_
};

} // namespace vt::dispatch
