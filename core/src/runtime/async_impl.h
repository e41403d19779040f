// Template parts of the async toolkit; included from async.h only.
//
// Every wait is built on detail::suspend: it parks the awaiting coroutine and hands the caller a
// Wake, a copyable and thread-safe "resume it once" that any thread may call any number of
// times. The coroutine is always resumed through a post onto its own executor, never inline, so
// a waker never runs the woken coroutine on its own stack.
#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cxxabi.h>
#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vt::async {

namespace detail {

struct Resumable {
    virtual ~Resumable() = default;
    virtual void resume() = 0;
};

template <class H> struct ResumeHandler final : Resumable {
    explicit ResumeHandler(H h) : handler(std::move(h)) {}
    void resume() override {
        auto ex = asio::get_associated_executor(handler);
        asio::post(ex, std::move(handler));
    }
    H handler;
};

// The parked coroutine of one suspend. `arming` is set while the arm function runs: a wake that
// comes then only marks the state, and suspend resumes the coroutine once arm has returned, so
// arm may safely touch the awaiting coroutine's locals to the end.
struct WakeState {
    std::mutex m;
    std::unique_ptr<Resumable> handler; // guarded by m
    bool arming = true;                 // guarded by m
    bool woken = false;                 // guarded by m
};

class Wake {
  public:
    Wake() = default;
    explicit Wake(std::shared_ptr<WakeState> s) : state_(std::move(s)) {}
    void operator()() const;

  private:
    std::shared_ptr<WakeState> state_;
};

// Called by suspend when arm has returned; resumes at once if a wake came meanwhile.
void finish_arming(const std::shared_ptr<WakeState>& state);

// Parks the awaiting coroutine and calls arm(wake); the coroutine goes on after wake().
template <class Arm> awaitable<void> suspend(Arm arm) {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
        [arm = std::move(arm)](auto handler) mutable {
            auto state = std::make_shared<WakeState>();
            state->handler = std::make_unique<ResumeHandler<decltype(handler)>>(std::move(handler));
            arm(Wake(state));
            finish_arming(state);
        },
        asio::use_awaitable);
}

// The real clock's sleep, and the clock a test has put in use (null: the real one).
awaitable<bool> steady_sleep(Duration d, CancelToken token);
const ClockSource* installed_clock();
// Puts c in use (null: the real clock) and returns the one used before.
const ClockSource* install_clock(const ClockSource* c);
struct Waiter;
using WaiterList = std::list<std::shared_ptr<Waiter>>;

// One waiter of a primitive; `granted` and `place` are guarded by the primitive's own lock.
struct Waiter {
    Wake wake;
    bool granted = false;
    // Where it is filed in its primitive's queue, so that a waiter leaves in O(1): thousands
    // cancelled at once must not each search the queue.
    std::optional<WaiterList::iterator> place;
};

// A primitive's waiters in arrival order; every call under the primitive's lock.
class WaiterQueue {
  public:
    bool empty() const { return list_.empty(); }
    std::size_t size() const { return list_.size(); }
    void push(const std::shared_ptr<Waiter>& w) { w->place = list_.insert(list_.end(), w); }
    std::shared_ptr<Waiter> pop() {
        auto w = std::move(list_.front());
        list_.pop_front();
        w->place.reset();
        return w;
    }
    // Unfiles w when it is still filed (here: a waiter is only ever filed with one primitive).
    void remove(Waiter& w) {
        if (!w.place) return;
        list_.erase(*w.place);
        w.place.reset();
    }
    WaiterList take_all() {
        for (auto& w : list_)
            w->place.reset();
        return std::exchange(list_, {});
    }

  private:
    WaiterList list_;
};

// Parks the awaiting coroutine as a waiter of the primitive whose state is s. Under s->m,
// claim(*s, waiter) either takes what the waiter wants and returns true (the coroutine goes on
// at once), or files the waiter where the primitive's waker finds it and returns false; then the
// token's cancel is hooked too. The waiter is handed back, woken either way: the caller looks at
// what it got (under s->m) and unfiles it when it got nothing.
template <class S, class Claim>
awaitable<std::shared_ptr<Waiter>> park_waiter(std::shared_ptr<S> s, CancelToken token,
                                               Claim claim) {
    auto waiter = std::make_shared<Waiter>();
    std::uint64_t cancel_id = 0;
    co_await suspend([&](Wake wake) {
        waiter->wake = wake;
        bool claimed = false;
        {
            std::lock_guard lock(s->m);
            claimed = claim(*s, waiter);
        }
        if (claimed)
            wake();
        else
            cancel_id = token.on_cancel(wake);
    });
    token.forget(cancel_id);
    co_return waiter;
}

template <class T> struct OneshotState {
    std::mutex m;
    std::optional<T> value; // guarded by m
    WaiterQueue waiters;    // guarded by m
};

template <class T>
awaitable<std::optional<T>> oneshot_wait(std::shared_ptr<OneshotState<T>> s, CancelToken token) {
    {
        std::lock_guard lock(s->m);
        if (s->value) co_return *s->value;
    }
    if (token.cancelled()) co_return std::nullopt;
    auto waiter = co_await park_waiter(s, std::move(token), [](OneshotState<T>& st, const auto& w) {
        if (st.value) return true;
        st.waiters.push(w);
        return false;
    });
    std::lock_guard lock(s->m);
    s->waiters.remove(*waiter);
    if (s->value) co_return *s->value;
    co_return std::nullopt;
}

template <class T> struct TaskState {
    CancelToken token;
    Oneshot<Joined<T>> result;
};

template <class A> struct AwaitableValue;
template <class T, class E> struct AwaitableValue<asio::awaitable<T, E>> { using type = T; };

template <class T, class F> awaitable<void> run_task(F fn, std::shared_ptr<TaskState<T>> s) {
    if (s->token.cancelled()) co_return;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await fn(s->token);
            s->result.set(true);
        } else {
            s->result.set(std::optional<T>(co_await fn(s->token)));
        }
    } catch (...) {
        s->result.set(Joined<T>{});
    }
}

template <class T> awaitable<Joined<T>> task_join(std::shared_ptr<TaskState<T>> s) {
    auto r = co_await s->result.wait();
    co_return r ? std::move(*r) : Joined<T>{};
}

template <class T> struct Box {
    std::optional<T> value;
    std::exception_ptr error;
};
template <> struct Box<void> { std::exception_ptr error; };

template <class T>
awaitable<void> block_on_run(awaitable<T> a, std::shared_ptr<std::promise<T>> done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(a);
            done->set_value();
        } else {
            done->set_value(co_await std::move(a));
        }
    } catch (...) {
        done->set_exception(std::current_exception());
    }
}

} // namespace detail

template <class T> class Oneshot {
  public:
    Oneshot() : s_(std::make_shared<detail::OneshotState<T>>()) {}
    // Sets the value; false (and nothing changes) when it was set before.
    bool set(T value) const {
        detail::WaiterList woken;
        {
            std::lock_guard lock(s_->m);
            if (s_->value) return false;
            s_->value.emplace(std::move(value));
            woken = s_->waiters.take_all();
        }
        for (auto& w : woken)
            w->wake();
        return true;
    }
    bool is_set() const {
        std::lock_guard lock(s_->m);
        return s_->value.has_value();
    }
    // A copy of the value once set; nothing when the token was cancelled first.
    awaitable<std::optional<T>> wait(CancelToken token = {}) const {
        return detail::oneshot_wait<T>(s_, std::move(token));
    }

  private:
    std::shared_ptr<detail::OneshotState<T>> s_;
};

template <class T> class TaskHandle {
  public:
    explicit TaskHandle(std::shared_ptr<detail::TaskState<T>> s) : s_(std::move(s)) {}
    // Cancels the task's token; join() gives nothing from now on, whatever the task still does.
    void abort() const {
        s_->result.set(Joined<T>{}); // first: the cancelled task must not get its value in
        s_->token.cancel();
    }
    bool done() const { return s_->result.is_set(); }
    awaitable<Joined<T>> join() const { return detail::task_join<T>(s_); }
    CancelToken token() const { return s_->token; }
    const Oneshot<Joined<T>>& result() const { return s_->result; }

  private:
    std::shared_ptr<detail::TaskState<T>> s_;
};

template <class F> auto spawn(F fn) {
    using T = typename detail::AwaitableValue<std::invoke_result_t<F&, CancelToken>>::type;
    auto s = std::make_shared<detail::TaskState<T>>();
    asio::co_spawn(executor(), detail::run_task<T, F>(std::move(fn), s), asio::detached);
    return TaskHandle<T>(s);
}

template <class T> awaitable<Joined<T>> timeout(Duration d, TaskHandle<T> task) {
    CancelToken limit;
    asio::steady_timer timer(co_await asio::this_coro::executor, d);
    timer.async_wait([limit](const boost::system::error_code& ec) mutable {
        if (!ec) limit.cancel();
    });
    auto r = co_await task.result().wait(limit);
    timer.cancel();
    if (!r) {
        task.abort();
        co_return Joined<T>{};
    }
    co_return std::move(*r);
}

namespace detail {
template <class T>
awaitable<void> watch_first(TaskHandle<T> task, std::size_t index, Oneshot<std::size_t> first) {
    co_await task.join();
    first.set(index);
}
} // namespace detail

template <class T>
awaitable<std::pair<std::size_t, Joined<T>>> first_of(std::vector<TaskHandle<T>> tasks) {
    Oneshot<std::size_t> first;
    for (std::size_t i = 0; i < tasks.size(); ++i)
        asio::co_spawn(executor(), detail::watch_first<T>(tasks[i], i, first), asio::detached);
    std::optional<std::size_t> winner = co_await first.wait();
    std::size_t index = winner.value_or(0);
    for (std::size_t i = 0; i < tasks.size(); ++i)
        if (i != index) tasks[i].abort();
    co_return std::pair<std::size_t, Joined<T>>(index, co_await tasks[index].join());
}

template <class F> awaitable<std::invoke_result_t<F>> run_blocking(F fn) {
    using R = std::invoke_result_t<F>;
    auto box = std::make_shared<detail::Box<R>>();
    auto work = std::make_shared<F>(std::move(fn));
    co_await detail::suspend([&](detail::Wake wake) {
        post_blocking([work, box, wake] {
            try {
                if constexpr (std::is_void_v<R>)
                    (*work)();
                else
                    box->value.emplace((*work)());
            } catch (abi::__forced_unwind&) {
                // The pool thread is being ended: its awaiter hears of a failure, and the
                // unwind goes on (the runtime aborts the process when one is swallowed).
                box->error = std::make_exception_ptr(std::runtime_error("The work was stopped."));
                wake();
                throw;
            } catch (...) {
                box->error = std::current_exception();
            }
            wake();
        });
    });
    if (box->error) std::rethrow_exception(box->error);
    if constexpr (!std::is_void_v<R>) co_return std::move(*box->value);
}

template <class T> T block_on(awaitable<T> a) {
    auto done = std::make_shared<std::promise<T>>();
    auto result = done->get_future();
    asio::co_spawn(executor(), detail::block_on_run<T>(std::move(a), done), asio::detached);
    return result.get();
}

class Mutex::Guard {
  public:
    Guard(Guard&& other) noexcept : s_(std::move(other.s_)) {}
    Guard& operator=(Guard&& other) noexcept;
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { unlock(); }
    // Hands the lock to the next waiter (or frees it) before the guard goes.
    void unlock();

  private:
    friend class Mutex;
    explicit Guard(std::shared_ptr<Mutex::State> s) : s_(std::move(s)) {}
    std::shared_ptr<Mutex::State> s_;
};

} // namespace vt::async
