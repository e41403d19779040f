/*
 * Runs coroutines on one process-wide io_context, keeps blocking work on a separate growing pool,
 * and gives coroutines cancellation, sleeping, a lock, permits, a stored notification and a change
 * counter. The waiting primitives share one path: try under the state's mutex, park through
 * park_waiter, whose claim tries again under that mutex before it files the waiter, then look once
 * more on waking. A cancelled token arrives as an ordinary wake, so the state and not the wake
 * tells how a wait ended. Wakers unfile waiters under the mutex and wake them after releasing it.
 * Waiting coroutines share ownership of the state, so it outlives the primitive object.
 */
#include "runtime/async.h"
#include "runtime/clock.h"
#include "runtime/semaphore.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cxxabi.h>
#include <deque>
#include <map>
#include <thread>

namespace vt::async {
namespace {

// Handlers can run on four threads at once, so state shared between coroutines needs its own lock.
// A handler that blocks takes a quarter of the runtime with it.
constexpr int kWorkers = 4;
// At this cap further jobs simply stay queued until a pool thread comes free; none is refused.
constexpr int kMaxBlockingThreads = 256;
constexpr auto kBlockingIdle = std::chrono::seconds(30);

void name_this_thread() {
    pthread_setname_np(pthread_self(), "vantrel");
}

// Threads for blocking work, started when every thread is busy and ended after an idle spell.
class BlockingPool {
  public:
    void post(std::function<void()> fn) {
        std::lock_guard lock(m_);
        jobs_.push_back(std::move(fn));
        // Compares with the queue length because a notified thread still counts as idle until it
        // has run again. With one idle thread and two quick posts, the first sees 1 > 1 and starts
        // nothing, the second sees 2 > 1 and starts a thread.
        if (jobs_.size() > idle_ && threads_ < kMaxBlockingThreads) {
            ++threads_;
            std::thread([this] { work(); }).detach();
        }
        cv_.notify_one();
    }

  private:
    void work() {
        name_this_thread();
        std::unique_lock lock(m_);
        for (;;) {
            ++idle_;
            // The predicate is tested before waiting and again at the time-out, so a new thread
            // finds a job posted before it first waited, and a job arriving at the last moment is
            // still taken. A false result means the queue is empty while m_ is held, so the thread
            // can leave without stranding a job.
            bool got = cv_.wait_for(lock, kBlockingIdle, [this] { return !jobs_.empty(); });
            --idle_;
            if (!got) {
                --threads_;
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            // The job runs without the lock, so it may itself post to the pool and other threads
            // can go on taking jobs.
            lock.unlock();
            try {
                job();
            } catch (abi::__forced_unwind&) {
                // pthread_exit or a cancellation ends the thread; it must unwind on, or the
                // runtime aborts the process.
                lock.lock();
                // Only threads_ needs correcting: idle_ was already lowered before the job was
                // taken. The unique_lock releases m_ as the unwind passes.
                --threads_;
                throw;
            } catch (...) {
                // A fault of one job must not take the pool thread with it.
            }
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_; // guarded by m_
    std::size_t idle_ = 0;                   // guarded by m_
    int threads_ = 0;                        // guarded by m_
};

// The one runtime. Made on first use and never destroyed: detached threads may still post to it
// while the process exits.
struct Runtime {
    // The members are built before this body runs, so the threads started here find them complete.
    // The work guard needs ctx first, hence the declaration order; it keeps run() from returning
    // whenever no handler is pending.
    Runtime() : work(asio::make_work_guard(ctx)) {
        for (int i = 0; i < kWorkers; ++i)
            std::thread([this] {
                name_this_thread();
                for (;;) {
                    try {
                        // An exception from a handler comes out of run() without stopping the
                        // context, so run() can simply be called again. Without the loop each such
                        // exception would cost a worker.
                        ctx.run();
                        return;
                    } catch (abi::__forced_unwind&) {
                        throw; // the thread is being ended: let it go
                    } catch (...) {
                        // A handler that throws past its coroutine ends only itself.
                    }
                }
            }).detach();
    }
    asio::io_context ctx{kWorkers};
    asio::executor_work_guard<asio::io_context::executor_type> work;
    BlockingPool pool;
};

Runtime& runtime() {
    // Initialisation of a local static is thread-safe, so callers racing for the first use get the
    // same Runtime.
    static Runtime* rt = new Runtime();
    return *rt;
}

} // namespace

Executor executor() {
    return runtime().ctx.get_executor();
}

void post_blocking(std::function<void()> fn) {
    runtime().pool.post(std::move(fn));
}

void post(std::function<void()> fn) {
    // asio::post never calls fn inline, even from a worker, so fn does not run on the caller's
    // stack.
    asio::post(runtime().ctx, std::move(fn));
}

bool start_detached(std::function<void()> body) {
    try {
        // Only a failure to start is reported. An exception that leaves body on the new thread is
        // not caught here and terminates the process.
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

namespace detail {

// The first call wins and later ones return at woken. During arming the handler stays in place for
// finish_arming to take; afterwards this call takes it. Both flags change under one mutex, so
// exactly one side resumes the coroutine, and does so outside the lock.
void Wake::operator()() const {
    if (!state_) return;
    std::unique_ptr<Resumable> handler;
    {
        std::lock_guard lock(state_->m);
        if (state_->woken) return;
        state_->woken = true;
        if (state_->arming) return;
        handler = std::move(state_->handler);
    }
    if (handler) handler->resume();
}

void finish_arming(const std::shared_ptr<WakeState>& state) {
    std::unique_ptr<Resumable> handler;
    {
        std::lock_guard lock(state->m);
        state->arming = false;
        if (state->woken) handler = std::move(state->handler);
    }
    if (handler) handler->resume();
}

} // namespace detail

// ---- CancelToken

struct CancelToken::State {
    // Takes the child's callback out of the parent, which would otherwise collect one entry for
    // each child that has gone.
    ~State() {
        if (parent) parent->forget(parent_id);
    }
    // An unknown or already run id is ignored. This does not wait for a callback that cancel() has
    // already taken out, so such a callback may still run after forget returns.
    void forget(std::uint64_t id) {
        // Declared before the lock so that it is destroyed after it: destructors of captured
        // objects may come back to this token, and m is not recursive.
        std::function<void()> dropped; // destroyed outside the lock
        std::lock_guard lock(m);
        auto it = callbacks.find(id);
        if (it != callbacks.end()) {
            dropped = std::move(it->second);
            callbacks.erase(it);
        }
    }
    void cancel() {
        std::map<std::uint64_t, std::function<void()>> run;
        {
            std::lock_guard lock(m);
            // Flag and callbacks change hands in one locked step, so a second cancel runs nothing.
            // The callbacks then run on this thread in order of registration, without the lock,
            // and may use the token themselves.
            if (cancelled.exchange(true)) return;
            run.swap(callbacks);
        }
        for (auto& [id, fn] : run)
            fn();
    }

    std::atomic<bool> cancelled{false};
    std::mutex m;
    std::map<std::uint64_t, std::function<void()>> callbacks; // guarded by m
    // Starts at 1 because 0 is what on_cancel returns when nothing was registered.
    std::uint64_t next_id = 1;                                // guarded by m
    // A child owns its parent, while the parent's callback holds the child only weakly, so the two
    // form no ownership cycle.
    std::shared_ptr<State> parent;
    std::uint64_t parent_id = 0;
};

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

bool CancelToken::cancelled() const {
    return state_->cancelled.load(std::memory_order_acquire);
}

void CancelToken::cancel() {
    state_->cancel();
}

std::uint64_t CancelToken::on_cancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(state_->m);
        // Tested under the mutex that cancel() holds when it sets the flag: fn is either stored
        // before the swap or run below, never missed.
        if (!state_->cancelled) {
            auto id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(fn));
            return id;
        }
    }
    fn();
    return 0;
}

void CancelToken::forget(std::uint64_t id) const {
    if (id != 0) state_->forget(id);
}

CancelToken CancelToken::child() const {
    CancelToken kid;
    std::weak_ptr<State> weak = kid.state_;
    kid.state_->parent = state_;
    // If this token is already cancelled, the callback runs at once, the child starts out
    // cancelled and parent_id is 0, which the destructor's forget finds no entry for.
    kid.state_->parent_id = on_cancel([weak] {
        if (auto s = weak.lock()) s->cancel();
    });
    return kid;
}

// ---- sleep_for

namespace {
std::atomic<const ClockSource*> installed{nullptr};
} // namespace

namespace detail {

const ClockSource* installed_clock() {
    return installed.load(std::memory_order_acquire);
}

const ClockSource* install_clock(const ClockSource* c) {
    // The pointer is not owned: the clock must outlive its use here. The returned one lets the
    // caller restore what was in use.
    return installed.exchange(c, std::memory_order_acq_rel);
}

} // namespace detail

// Not a coroutine: the real clock costs one load more than calling its sleep directly.
awaitable<bool> sleep_for(Duration d, CancelToken token) {
    if (const ClockSource* c = detail::installed_clock()) return c->sleep_for(d, std::move(token));
    return detail::steady_sleep(d, std::move(token));
}

awaitable<bool> detail::steady_sleep(Duration d, CancelToken token) {
    if (token.cancelled()) co_return false;
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    // Shared with the timer's handler, which may still run after this coroutine has finished,
    // since cancelling the timer only queues its handler with an error.
    auto elapsed = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t cancel_id = 0;
    co_await detail::suspend([&](detail::Wake wake) {
        timer.async_wait([elapsed, wake](const boost::system::error_code& ec) {
            if (!ec) elapsed->store(true);
            wake();
        });
        cancel_id = token.on_cancel(wake);
    });
    token.forget(cancel_id);
    timer.cancel();
    // Timer and token may both have fired; a wait whose timer completed counts as full even if the
    // token was cancelled too.
    co_return elapsed->load();
}

// ---- Mutex

struct Mutex::State {
    std::mutex m;
    bool locked = false;         // guarded by m
    detail::WaiterQueue waiters; // guarded by m
};

Mutex::Mutex() : state_(std::make_shared<State>()) {}

awaitable<Mutex::Guard> Mutex::lock() {
    return acquire_always(state_);
}

std::size_t Mutex::waiting() const {
    std::lock_guard lock(state_->m);
    return state_->waiters.size();
}

awaitable<std::optional<Mutex::Guard>> Mutex::lock(CancelToken token) {
    return acquire(state_, std::move(token));
}

awaitable<Mutex::Guard> Mutex::acquire_always(std::shared_ptr<State> s) {
    // Nobody else holds this token, so acquire cannot end empty and dereferencing its result is
    // valid.
    CancelToken never;
    auto guard = co_await acquire(std::move(s), never);
    co_return std::move(*guard);
}

awaitable<std::optional<Mutex::Guard>> Mutex::acquire(std::shared_ptr<State> s, CancelToken token) {
    {
        std::lock_guard lock(s->m);
        // A free lock is given even to a cancelled token; cancellation matters only once the
        // caller would have to wait.
        if (!s->locked) {
            s->locked = true;
            co_return Guard(s);
        }
    }
    if (token.cancelled()) co_return std::nullopt;
    auto waiter = co_await detail::park_waiter(s, std::move(token), [](State& st, const auto& w) {
        // Tested again because the lock may have been released since the first look; filing
        // without this test could wait for an unlock that has already happened.
        if (!st.locked) {
            st.locked = w->granted = true;
            return true;
        }
        st.waiters.push(w);
        return false;
    });
    std::lock_guard lock(s->m);
    // The grant is checked before giving up: if unlock and cancel both came, the lock already
    // belongs to this waiter and returning nothing would leave it locked for good.
    if (waiter->granted) co_return Guard(s);
    s->waiters.remove(*waiter);
    co_return std::nullopt;
}

Mutex::Guard& Mutex::Guard::operator=(Guard&& other) noexcept {
    if (this != &other) {
        // Whatever this guard still holds is handed on before it takes over the other's lock.
        unlock();
        s_ = std::move(other.s_);
    }
    return *this;
}

void Mutex::Guard::unlock() {
    if (!s_) return;
    std::shared_ptr<detail::Waiter> next;
    {
        std::lock_guard lock(s_->m);
        if (s_->waiters.empty()) {
            s_->locked = false;
        } else {
            // locked stays true through a handover. With A and B waiting, this unlock grants A,
            // A's unlock grants B, and only B's finds the queue empty and clears the flag.
            next = s_->waiters.pop();
            next->granted = true; // ownership passes straight on: no barging
        }
    }
    // Dropped only after the lock_guard is gone, as this may be the last reference to the state
    // that contains the mutex. It also makes a second unlock do nothing.
    s_.reset();
    if (next) next->wake();
}

// ---- Semaphore

struct Semaphore::State {
    std::mutex m;
    // Stays 0 while anyone is queued, because a released permit goes to a waiter first. With one
    // permit held by A and B waiting, A's release leaves 0 and B's release brings it to 1.
    std::size_t free = 0;        // guarded by m
    detail::WaiterQueue waiters; // guarded by m
};

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<State>()) {
    state_->free = permits;
}

std::size_t Semaphore::available() const {
    std::lock_guard lock(state_->m);
    return state_->free;
}

std::size_t Semaphore::waiting() const {
    std::lock_guard lock(state_->m);
    return state_->waiters.size();
}

awaitable<std::optional<Semaphore::Permit>> Semaphore::acquire(CancelToken token) {
    return take(state_, std::move(token));
}

awaitable<std::optional<Semaphore::Permit>> Semaphore::take(std::shared_ptr<State> s,
                                                            CancelToken token) {
    // Unlike Mutex, a cancelled token gets nothing here even when a permit is free.
    if (token.cancelled()) co_return std::nullopt;
    {
        std::lock_guard lock(s->m);
        // Only when nobody queues: a newcomer must not pass the waiters.
        if (s->free > 0 && s->waiters.empty()) {
            --s->free;
            co_return Permit(s);
        }
    }
    auto waiter = co_await detail::park_waiter(s, std::move(token), [](State& st, const auto& w) {
        if (st.free > 0 && st.waiters.empty()) {
            --st.free;
            w->granted = true;
            return true;
        }
        st.waiters.push(w);
        return false;
    });
    std::lock_guard lock(s->m);
    // A permit granted just as the token was cancelled is still returned; dropping it would shrink
    // the semaphore for good.
    if (waiter->granted) co_return Permit(s);
    s->waiters.remove(*waiter);
    co_return std::nullopt;
}

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
    if (this != &other) {
        release();
        s_ = std::move(other.s_);
    }
    return *this;
}

void Semaphore::Permit::release() {
    if (!s_) return;
    std::shared_ptr<detail::Waiter> next;
    {
        std::lock_guard lock(s_->m);
        if (s_->waiters.empty()) {
            ++s_->free;
        } else {
            next = s_->waiters.pop();
            next->granted = true; // the permit passes straight on
        }
    }
    s_.reset();
    if (next) next->wake();
}

// ---- Notify

struct Notify::State {
    std::mutex m;
    bool permit = false;         // guarded by m
    detail::WaiterQueue waiters; // guarded by m
};

Notify::Notify() : state_(std::make_shared<State>()) {}

void Notify::notify() {
    std::shared_ptr<detail::Waiter> next;
    {
        std::lock_guard lock(state_->m);
        // The permit is stored only when nobody waits, so two notifies in a row leave one permit;
        // otherwise the longest waiter gets it and the flag stays false.
        if (state_->waiters.empty()) {
            state_->permit = true;
            return;
        }
        next = state_->waiters.pop();
        next->granted = true;
    }
    next->wake();
}

awaitable<bool> Notify::wait(CancelToken token) {
    return wait_on(state_, std::move(token));
}

awaitable<bool> Notify::wait_on(std::shared_ptr<State> s, CancelToken token) {
    {
        std::lock_guard lock(s->m);
        // A stored permit is taken even with a cancelled token.
        if (s->permit) {
            s->permit = false;
            co_return true;
        }
    }
    if (token.cancelled()) co_return false;
    auto waiter = co_await detail::park_waiter(s, std::move(token), [](State& st, const auto& w) {
        if (st.permit) {
            st.permit = false;
            return w->granted = true;
        }
        st.waiters.push(w);
        return false;
    });
    std::lock_guard lock(s->m);
    // A waiter that was notified and cancelled reports true, so the notification is not lost.
    if (waiter->granted) co_return true;
    s->waiters.remove(*waiter);
    co_return false;
}

// ---- Watch

struct Watch::State {
    // Read without the lock but raised only under m, so no bump can slip between a waiter's test
    // of the value and its filing.
    std::atomic<std::uint64_t> value{0};
    std::mutex m;
    detail::WaiterQueue waiters; // guarded by m
};

Watch::Watch() : state_(std::make_shared<State>()) {}

std::uint64_t Watch::value() const {
    return state_->value.load(std::memory_order_acquire);
}

void Watch::bump() {
    detail::WaiterList woken;
    {
        std::lock_guard lock(state_->m);
        state_->value.fetch_add(1, std::memory_order_acq_rel);
        woken = state_->waiters.take_all();
    }
    for (auto& w : woken)
        w->wake();
}

awaitable<std::optional<std::uint64_t>> Watch::changed(std::uint64_t seen, CancelToken token) {
    return wait_above(state_, seen, std::move(token));
}

awaitable<std::optional<std::uint64_t>> Watch::wait_above(std::shared_ptr<State> s,
                                                          std::uint64_t seen, CancelToken token) {
    for (;;) {
        // Each round decides by the value, not by the wake, and before looking at the token. With
        // seen at 3 and two bumps before the coroutine resumes, it returns 5; a change that came
        // along with a cancel still counts.
        auto now = s->value.load(std::memory_order_acquire);
        if (now > seen) co_return now;
        if (token.cancelled()) co_return std::nullopt;
        auto waiter = co_await detail::park_waiter(s, token, [seen](State& st, const auto& w) {
            if (st.value.load(std::memory_order_acquire) > seen) return true;
            st.waiters.push(w);
            return false;
        });
        std::lock_guard lock(s->m);
        // After a cancel the waiter is still filed and must leave the queue; after a bump take_all
        // has already unfiled it and this does nothing.
        s->waiters.remove(*waiter);
    }
}

} // namespace vt::async
