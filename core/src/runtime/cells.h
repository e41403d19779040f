// Set-once cells: the only process-wide state of the core. A cell is set at most once (the first
// value wins), is read without blocking, and is never destroyed: the cell itself is trivially
// destructible and its value is deliberately never freed, since detached threads may still read
// it while the process exits.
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
