// Set-once cells: the only process-wide state of the core. A cell is set at most once (the first
// value wins), is read without blocking, and is never destroyed: the cell itself is trivially
// destructible and its value is deliberately never freed, since detached threads may still read
// it while the process exits.
//
// The process's cells, and nothing else process-wide: the application record, its data folder's
// lock and the cache folder (startup/core_app.cpp); the command table (dispatch/command_table.cpp)
// and the bridge's port (dispatch/bridge.cpp); the log's routing (runtime/log.cpp); the states
// of retro, live TV, downloads, PC games and the phone companion (each area's state.cpp or
// hub.cpp); the remote layer's registry, raw-input layer and pads (remotes/). What one area
// needs of another at run time is handed in by the start-up, never kept in a cell of its own:
// the remote layer reaches the running game through `Remotes::game`, a member.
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
