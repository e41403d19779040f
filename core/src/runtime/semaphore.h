// A counting semaphore for the async toolkit, beside async.h so that the many files that
// include the toolkit don't depend on it. Implemented in async.cpp with the other primitives.
#pragma once

#include "runtime/async.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace vt::async {

// A counting semaphore: at most `permits` holders at once. Waiters are served in order; a
// cancelled waiter drops out without taking a permit, and a permit goes back when its Permit
// is destroyed.
class Semaphore {
  public:
    class Permit;
    explicit Semaphore(std::size_t permits);
    // A permit, or nothing when the token was cancelled first.
    awaitable<std::optional<Permit>> acquire(CancelToken token = {});
    std::size_t available() const;
    std::size_t waiting() const;

  private:
    struct State;
    static awaitable<std::optional<Permit>> take(std::shared_ptr<State> s, CancelToken token);
    std::shared_ptr<State> state_;
};

class Semaphore::Permit {
  public:
    Permit(Permit&& other) noexcept : s_(std::move(other.s_)) {}
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit() { release(); }
    // Hands the permit to the next waiter (or returns it) before the Permit goes.
    void release();

  private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<Semaphore::State> s) : s_(std::move(s)) {}
    std::shared_ptr<Semaphore::State> s_;
};

} // namespace vt::async
