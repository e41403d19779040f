// Set-once cells: the core's set-once process-wide values. A cell is set at most once (the first
// value wins), is read without blocking, and is never destroyed: the cell itself is trivially
// destructible and its value is deliberately never freed, since detached threads may still read
// it while the process exits.
//
// The process's cells, each in the file named: the application record, its data folder's lock
// and the cache folder (startup/core_app.cpp); the command table (dispatch/command_table.cpp);
// the bridge's port (dispatch/bridge.cpp); the log's routing (runtime/log.cpp); the states of
// retro (retro/state.cpp), live TV (livetv/state.cpp), downloads (downloads/state.cpp), PC games
// (pcgames/state.cpp) and the phone companion (companion/hub.cpp); the remote layer's registry
// (remotes/registry.cpp), raw-input layer (remotes/raw_input.cpp) and pads
// (remotes/pad_poll.cpp). Two more are members of objects made once: the running game in
// `Remotes::game` (remotes/registry.h) and the retro state's HTTP client (retro/state.h). The
// test core_cells holds this list to the files that declare cells.
//
// The process-wide objects that aren't cells (the runtime, the HTTP engine, the mini window's
// slot) are listed with their reasons in docs/architecture.md. What one area needs of another
// at run time is handed in by the start-up, never kept in a cell of its own.
#pragma once

#include <atomic>
#include <utility>

namespace vt::cells {

template <class T> class Cell {
  public:
    constexpr Cell() = default;
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;

    // Keeps value unless the cell already holds one; true when this call set it.
    bool set(T value) {
        if (value_.load(std::memory_order_acquire)) return false;
        auto* fresh = new T(std::move(value));
        T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
        delete fresh;
        return false;
    }
    // The value, or null while the cell is empty.
    const T* get() const { return value_.load(std::memory_order_acquire); }
    bool is_set() const { return get() != nullptr; }

  private:
    std::atomic<T*> value_{nullptr};
};

} // namespace vt::cells
