// The async toolkit under load: waits that end by value, by cancellation and by abort, with many
// waiters at once. Timings use real time but stay short; "quickly" means well under a second.
#include "runtime/async.h"
#include "runtime/semaphore.h"

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

using namespace vt;
using namespace std::chrono_literals;
using async::CancelToken;

namespace {

// Posts the rest of the coroutine back to its own executor, so other queued work can run in
// between. The tests use it to force a real suspension at a chosen point.
awaitable<void> yield_once() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// The zeroed buffer means that a failed lookup gives an empty name rather than leftover bytes.
std::string thread_name() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

// Polls about every millisecond from the calling thread. The predicate runs while other threads
// change what it reads, so it should read only atomics or objects made for sharing.
template <class Pred> bool eventually(Pred pred, std::chrono::milliseconds limit = 2000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(1ms);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return pred();
}

// ---- runtime

TEST(Runtime, HasExactlyFourWorkersNamedVantrel) {
    // Each job blocks its thread until release is set, so the number of jobs running at once
    // equals the number of workers.
    std::atomic<int> running{0}, peak{0};
    std::atomic<bool> release{false};
    std::mutex m;
    std::set<std::string> names;
    for (int i = 0; i < 6; ++i)
        async::post([&] {
            {
                std::lock_guard lock(m);
                names.insert(thread_name());
            }
            int now = ++running;
            int seen = peak.load();
            // Raises peak to now unless it is already that high. A failed exchange reloads seen,
            // so the loop stops as soon as another job has recorded an equal or higher count.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            while (!release)
                std::this_thread::sleep_for(1ms);
            --running;
        });
    ASSERT_TRUE(eventually([&] { return peak.load() == 4; }));
    // Reaching 4 shows there are enough workers. The pause gives a fifth one time to pick up a
    // job, which would raise peak to 5.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(peak.load(), 4); // the two further jobs wait for a free worker
    release = true;
    ASSERT_TRUE(eventually([&] { return running.load() == 0; }));
    // The set folds equal names together, so a single entry means that all the jobs saw the same
    // thread name.
    EXPECT_EQ(names, std::set<std::string>{"vantrel"});
}

awaitable<std::string> blocking_name_while_runtime_busy() {
    // The sleep makes the jobs of several callers overlap on the pool instead of being served one
    // after another by a single thread.
    co_return co_await async::run_blocking([] {
        std::this_thread::sleep_for(20ms);
        return thread_name();
    });
}

// A plain function, not a coroutine, so the exception leaves it on the pool thread and has to be
// carried back to the awaiting coroutine.
int throws_in_blocking() {
    throw std::runtime_error("disk on fire");
}

awaitable<int> blocking_fault() {
    co_return co_await async::run_blocking(throws_in_blocking);
}

TEST(Runtime, BlockingPoolRunsBesideWorkersAndCarriesFaults) {
    // Eight blocking jobs at once must not occupy the four workers.
    std::vector<std::thread> callers;
    std::atomic<int> named{0};
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            // block_on holds up its caller, so each job gets a thread of its own. Pool threads are
            // expected to carry the same name as the workers.
            if (async::block_on(blocking_name_while_runtime_busy()) == "vantrel") ++named;
        });
    for (auto& t : callers)
        t.join();
    EXPECT_EQ(named, 8);
    // The exception thrown on the pool thread must come out of co_await, and then out of block_on,
    // with its type kept.
    EXPECT_THROW(async::block_on(blocking_fault()), std::runtime_error);
}

// A pool thread ended inside its job (pthread_exit, as a library that gives up on its thread
// does) unwinds through the pool: the process runs on, the awaiter hears of a failure and later
// jobs still get a thread.
TEST(Runtime, AThreadEndedInsideABlockingJobLeavesTheProcessRunning) {
    std::atomic<bool> posted_ran{false};
    // With glibc, pthread_exit unwinds the stack like an exception, and a catch (...) that
    // swallows this unwinding ends the process. The pool has to let it pass.
    async::post_blocking([] { ::pthread_exit(nullptr); });
    async::post_blocking([&] { posted_ran = true; });
    // The job writes to a local through a reference, so the test waits for the write before it
    // moves on.
    EXPECT_TRUE(eventually([&] { return posted_ran.load(); }));
    auto ended = [] {
        ::pthread_exit(nullptr);
        // Never reached, but it makes the lambda return int, so run_blocking has a value to
        // promise. The awaiter must get an exception in its place, not wait for ever.
        return 1;
    };
    EXPECT_THROW(async::block_on(async::run_blocking(ended)), std::runtime_error);
    EXPECT_EQ(async::block_on(async::run_blocking([] { return 7; })), 7);
}

// ---- cancel token and sleep

TEST(CancelToken, CallbacksRunOnceAndChildrenFollowParents) {
    CancelToken parent;
    int runs = 0, forgotten = 0;
    parent.on_cancel([&] { ++runs; });
    // A forgotten callback must not run, even though the token is cancelled later.
    auto id = parent.on_cancel([&] { ++forgotten; });
    parent.forget(id);
    // Kept in named variables because a child takes its hook off the parent when it goes. The
    // grandchild hears of the cancel through kid, not directly from parent.
    auto kid = parent.child();
    auto grandkid = kid.child();
    auto lone = parent.child();
    lone.cancel();
    EXPECT_FALSE(parent.cancelled()); // a child's cancel stays with the child
    parent.cancel();
    // The second cancel must do nothing, which is why runs stays at 1.
    parent.cancel();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(forgotten, 0);
    EXPECT_TRUE(kid.cancelled());
    EXPECT_TRUE(grandkid.cancelled());
    int late = 0;
    // An id of 0 comes back when the callback has run on the spot.
    EXPECT_EQ(parent.on_cancel([&] { ++late; }), 0u); // already cancelled: runs at once
    EXPECT_EQ(late, 1);
}

TEST(CancelToken, ManyShortLivedChildrenLeaveNothingBehind) {
    CancelToken parent;
    for (int i = 0; i < 10000; ++i)
        parent.child(); // each removes its hook from the parent when it goes
    // After 10,000 hooks have come and gone, a fresh callback must still be stored and run exactly
    // once.
    int runs = 0;
    parent.on_cancel([&] { ++runs; });
    parent.cancel();
    EXPECT_EQ(runs, 1);
}

// Gives true when the whole time has passed and false when the token ended the sleep.
awaitable<bool> sleep_then(async::Duration d, CancelToken t) {
    co_return co_await async::sleep_for(d, t);
}

TEST(Sleep, ElapsesOrEndsEarlyOnCancel) {
    auto start = std::chrono::steady_clock::now();
    // The empty braces make a new token that nobody else holds, so this sleep can end only by
    // time.
    EXPECT_TRUE(async::block_on(sleep_then(30ms, {})));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    CancelToken token;
    // The lambda holds a copy of the token. Copies share one state, so cancelling the copy ends
    // the sleep that was given the original.
    std::thread canceller([token]() mutable {
        std::this_thread::sleep_for(30ms);
        token.cancel();
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(async::block_on(sleep_then(10s, token)));
    // Far below the 10 seconds asked for, so only the cancel can have ended the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    canceller.join();

    EXPECT_FALSE(async::block_on(sleep_then(10s, token))); // already cancelled
}

// ---- oneshot

awaitable<std::optional<int>> wait_shot(async::Oneshot<int> shot, CancelToken t) {
    co_return co_await shot.wait(t);
}

TEST(Oneshot, ManyWaitersGetTheOneValue) {
    async::Oneshot<int> shot;
    std::vector<async::TaskHandle<std::optional<int>>> waiters;
    for (int i = 0; i < 200; ++i)
        waiters.push_back(async::spawn([shot](CancelToken t) { return wait_shot(shot, t); }));
    // Gives the waiters time to queue up. The result doesn't hang on it: one that starts late
    // finds the value already set and still gets 7.
    std::this_thread::sleep_for(20ms);
    std::thread setter([shot] { EXPECT_TRUE(shot.set(7)); });
    setter.join();
    // The first value stands: a second set is refused, and the waiters checked below must still
    // see 7.
    EXPECT_FALSE(shot.set(8));
    // Two optionals are nested here. The outer one comes from join and says that the task ended
    // with a result; the inner one is what the wait itself gave.
    for (auto& w : waiters)
        EXPECT_EQ(async::block_on(w.join()), std::optional<std::optional<int>>(7));
    EXPECT_EQ(async::block_on(wait_shot(shot, {})), 7); // set before the wait
}

TEST(Oneshot, CancelledWaitGivesNothingAndLeavesOthersWaiting) {
    async::Oneshot<int> shot;
    // Ignores the task's own token and waits on a fresh one, while the impatient task below passes
    // its own token on.
    auto patient = async::spawn([shot](CancelToken) { return wait_shot(shot, {}); });
    auto impatient = async::spawn([shot](CancelToken t) { return wait_shot(shot, t); });
    std::this_thread::sleep_for(20ms);
    impatient.token().cancel();
    // The outer optional is filled and the inner one empty: the task ended normally, but its wait
    // gave nothing. An aborted or faulted task would leave the outer one empty.
    EXPECT_EQ(async::block_on(impatient.join()),
              std::optional<std::optional<int>>(std::optional<int>()));
    EXPECT_FALSE(patient.done());
    shot.set(3);
    EXPECT_EQ(async::block_on(patient.join()), std::optional<std::optional<int>>(3));
}

// ---- tasks

awaitable<int> answer_after(async::Duration d, CancelToken t) {
    // The result of the sleep is ignored, so the task returns 42 even when it is cancelled. An
    // empty join after an abort therefore comes from the abort itself, not from the task's answer.
    co_await async::sleep_for(d, t);
    co_return 42;
}

// Yields first, so the exception is thrown after a suspension rather than in the first step of the
// coroutine.
awaitable<int> faulting_task(CancelToken) {
    co_await yield_once();
    throw std::runtime_error("boom");
}

// The shared_ptr is a by-value parameter, so the coroutine frame keeps the counter alive across
// the suspension.
awaitable<void> count_up(std::shared_ptr<std::atomic<int>> n, CancelToken) {
    co_await yield_once();
    ++*n;
}

awaitable<int> deaf_task(std::shared_ptr<std::atomic<bool>> finished,
                         std::shared_ptr<std::atomic<bool>> release, CancelToken) {
    // Ignores its token: abort must still end the join at once. It runs on until the test
    // releases it, so a slow machine can't let it finish before the join is checked.
    while (!*release)
        co_await async::sleep_for(1ms);
    *finished = true;
    co_return 1;
}

TEST(TaskHandle, JoinGivesValueNothingOnFaultAndTrueForVoid) {
    auto ok = async::spawn([](CancelToken t) { return answer_after(1ms, t); });
    EXPECT_EQ(async::block_on(ok.join()), 42);
    EXPECT_TRUE(ok.done());

    auto bad = async::spawn(faulting_task);
    // join doesn't rethrow the task's exception. It reports the fault as an empty result, unlike
    // run_blocking, which passes the exception on.
    EXPECT_EQ(async::block_on(bad.join()), std::nullopt);

    auto n = std::make_shared<std::atomic<int>>(0);
    auto plain = async::spawn([n](CancelToken t) { return count_up(n, t); });
    // A void task has no value to hand over, so join gives true for a normal end.
    EXPECT_TRUE(async::block_on(plain.join()));
    EXPECT_EQ(*n, 1);
}

TEST(TaskHandle, AbortWhileWaitingEndsJoinAtOnce) {
    auto sleeper = async::spawn([](CancelToken t) { return answer_after(10s, t); });
    // Lets the task get into its sleep, so the abort meets it while it is waiting.
    std::this_thread::sleep_for(20ms);
    auto start = std::chrono::steady_clock::now();
    sleeper.abort();
    EXPECT_EQ(async::block_on(sleeper.join()), std::nullopt);
    EXPECT_TRUE(sleeper.token().cancelled());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto deaf = async::spawn(
        [finished, release](CancelToken t) { return deaf_task(finished, release, t); });
    std::this_thread::sleep_for(20ms); // let it start: a task aborted before its start never runs
    deaf.abort();
    EXPECT_EQ(async::block_on(deaf.join()), std::nullopt);
    // Still false after the join has returned, which shows that join didn't wait for the task to
    // stop.
    EXPECT_FALSE(*finished);
    *release = true;
    ASSERT_TRUE(eventually([&] { return finished->load(); })); // it ran on; its value is dropped
    // The 1 that the task returned late must not replace the empty result fixed by the abort.
    EXPECT_EQ(async::block_on(deaf.join()), std::nullopt);
}

// Takes a copy of the handle. Copies refer to the same task, so each joiner gets the result
// without using it up for the others.
awaitable<std::optional<int>> joined(async::TaskHandle<int> task) {
    co_return co_await task.join();
}

TEST(TaskHandle, ManyJoinersOfOneTask) {
    // The 20 ms let joiners arrive while the task still runs. One that comes after its end must
    // get the same 42.
    auto task = async::spawn([](CancelToken t) { return answer_after(20ms, t); });
    std::vector<async::TaskHandle<std::optional<int>>> joiners;
    for (int i = 0; i < 100; ++i)
        joiners.push_back(async::spawn([task](CancelToken) { return joined(task); }));
    for (auto& j : joiners)
        EXPECT_EQ(async::block_on(j.join()), std::optional<std::optional<int>>(42));
}

awaitable<std::optional<int>> with_limit(async::Duration d, async::TaskHandle<int> task) {
    co_return co_await async::timeout(d, task);
}

TEST(Timeout, GivesValueInTimeElseAbortsTheTask) {
    auto quick = async::spawn([](CancelToken t) { return answer_after(1ms, t); });
    EXPECT_EQ(async::block_on(with_limit(2s, quick)), 42);

    auto slow = async::spawn([](CancelToken t) { return answer_after(10s, t); });
    auto start = std::chrono::steady_clock::now();
    // After 20 ms the limit gives up on the task and cancels its token, as checked below. The
    // upper bound on time shows that it doesn't wait out the 10 seconds.
    EXPECT_EQ(async::block_on(with_limit(20ms, slow)), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(slow.token().cancelled());
}

awaitable<std::pair<std::size_t, std::optional<int>>> race(std::vector<async::TaskHandle<int>> v) {
    co_return co_await async::first_of(std::move(v));
}

TEST(FirstOf, FirstToEndWinsAndTheRestAreAborted) {
    auto slow = async::spawn([](CancelToken t) { return answer_after(10s, t); });
    auto fast = async::spawn([](CancelToken t) { return answer_after(5ms, t); });
    // The index is the position in the vector handed over: slow is 0 and fast is 1, so the winner
    // is 1.
    auto [index, value] = async::block_on(race({slow, fast}));
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(slow.token().cancelled());
}

// ---- mutex

awaitable<void> guarded_increments(async::Mutex mutex, std::shared_ptr<int> counter, int times) {
    for (int i = 0; i < times; ++i) {
        // The guard lives until the end of the loop body, so the lock is held across the yield and
        // given up only after the write.
        auto guard = co_await mutex.lock();
        int seen = *counter;
        co_await yield_once(); // a racing task would overwrite our increment here
        *counter = seen + 1;
    }
}

TEST(Mutex, ExcludesAcrossSuspensionUnderContention) {
    async::Mutex mutex;
    // A plain int is enough because it is touched only under the mutex, which also has to make one
    // worker's write visible to the next. The final read comes after all the joins.
    auto counter = std::make_shared<int>(0);
    std::vector<async::TaskHandle<void>> tasks;
    for (int i = 0; i < 50; ++i)
        tasks.push_back(
            async::spawn([=](CancelToken) { return guarded_increments(mutex, counter, 20); }));
    for (auto& t : tasks)
        EXPECT_TRUE(async::block_on(t.join()));
    // 50 tasks times 20 rounds. One overwritten increment would leave the sum below 1000.
    EXPECT_EQ(*counter, 1000);
}

// Reports only whether the lock was obtained. The guard is a temporary, so it is gone by the end
// of this statement and nothing stays locked.
awaitable<bool> try_lock(async::Mutex mutex, CancelToken t) {
    co_return (co_await mutex.lock(t)).has_value();
}

awaitable<void> hold_until(async::Mutex mutex, async::Notify release,
                           std::shared_ptr<std::atomic<bool>> held) {
    // Held in the frame until the coroutine ends, so the lock is freed only after release has been
    // notified.
    auto guard = co_await mutex.lock();
    *held = true;
    co_await release.wait();
}

// The vector has no lock of its own: the mutex under test is what keeps the pushes apart.
awaitable<void> record_turn(async::Mutex mutex, std::shared_ptr<std::vector<int>> order, int me) {
    auto guard = co_await mutex.lock();
    order->push_back(me);
}

TEST(Mutex, CancelledWaiterDropsOutAndOthersAreServedInOrder) {
    async::Mutex mutex;
    async::Notify release;
    auto held = std::make_shared<std::atomic<bool>>(false);
    auto holder = async::spawn([=](CancelToken) { return hold_until(mutex, release, held); });
    // Wait until the holder really owns the lock. Otherwise a later task could take it first and
    // never show up in the queue.
    ASSERT_TRUE(eventually([&] { return held->load(); }));
    auto quitter = async::spawn([mutex](CancelToken t) { return try_lock(mutex, t); });
    ASSERT_TRUE(eventually([&] { return mutex.waiting() == 1; }));
    auto order = std::make_shared<std::vector<int>>();
    std::vector<async::TaskHandle<void>> queue;
    for (int i = 0; i < 5; ++i) {
        queue.push_back(async::spawn([=](CancelToken) { return record_turn(mutex, order, i); }));
        // Each task must be seen in the queue before the next is spawned, or the workers could
        // enqueue them in any order. The quitter counts as one, so i = 0 expects 2 and i = 4
        // expects 6.
        ASSERT_TRUE(eventually([&] { return mutex.waiting() == 2u + i; }));
    }
    quitter.token().cancel();
    EXPECT_EQ(async::block_on(quitter.join()), std::optional<bool>(false));
    // Six were queued and the quitter has left, which leaves 5 while the holder still has the
    // lock.
    EXPECT_EQ(mutex.waiting(), 5u);
    release.notify();
    for (auto& t : queue)
        EXPECT_TRUE(async::block_on(t.join()));
    EXPECT_EQ(*order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(async::block_on(try_lock(mutex, {}))); // nothing left locked
}

// ---- semaphore

awaitable<void> hold_permit(async::Semaphore sem, std::shared_ptr<std::atomic<int>> inside,
                            std::shared_ptr<std::atomic<int>> peak) {
    for (int i = 0; i < 5; ++i) {
        auto permit = co_await sem.acquire();
        // Counted up after the permit is taken and down before it is given back, so inside can't
        // exceed the number of permits out at that moment.
        const int now = ++*inside;
        for (int seen = *peak; now > seen && !peak->compare_exchange_weak(seen, now);) {
        }
        co_await yield_once(); // others run while this one holds its permit
        --*inside;
    }
}

TEST(Semaphore, AdmitsAtMostItsPermitsUnderContention) {
    async::Semaphore sem(6);
    auto inside = std::make_shared<std::atomic<int>>(0);
    auto peak = std::make_shared<std::atomic<int>>(0);
    std::vector<async::TaskHandle<void>> tasks;
    for (int i = 0; i < 40; ++i)
        tasks.push_back(async::spawn([=](CancelToken) { return hold_permit(sem, inside, peak); }));
    for (auto& t : tasks)
        EXPECT_TRUE(async::block_on(t.join()));
    // Only an upper bound, since scheduling doesn't promise that six tasks overlap. The test that
    // holds its permits checks the exact number.
    EXPECT_LE(peak->load(), 6);
    EXPECT_EQ(sem.available(), 6u);
}

awaitable<void> hold_until_stopped(async::Semaphore sem, std::shared_ptr<std::atomic<int>> inside,
                                   CancelToken stop) {
    // The permit stays in the frame through the sleep and goes back when the coroutine ends.
    auto permit = co_await sem.acquire();
    ++*inside;
    // An hour is longer than any test run, so only stop ends this. A task admitted after the
    // cancel finds the token already cancelled and goes straight through.
    co_await async::sleep_for(std::chrono::hours(1), stop);
}

TEST(Semaphore, AdmitsExactlyItsPermitsWhileTheyAreHeld) {
    async::Semaphore sem(6);
    auto inside = std::make_shared<std::atomic<int>>(0);
    CancelToken stop;
    std::vector<async::TaskHandle<void>> tasks;
    for (int i = 0; i < 10; ++i)
        tasks.push_back(
            async::spawn([=](CancelToken) { return hold_until_stopped(sem, inside, stop); }));
    // Of the ten tasks six hold a permit and four queue. Checking both numbers shows that the rest
    // have arrived and been held back, rather than not started yet.
    ASSERT_TRUE(eventually([&] { return inside->load() == 6 && sem.waiting() == 4; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(inside->load(), 6);
    stop.cancel();
    for (auto& t : tasks)
        EXPECT_TRUE(async::block_on(t.join()));
    // inside is never counted down here, so it ends as the total of admissions: the first 6 plus
    // the 4 that followed.
    EXPECT_EQ(inside->load(), 10);
    EXPECT_EQ(sem.available(), 6u);
}

// The permit is a temporary, so a successful try hands it back before the result is returned.
awaitable<bool> try_permit(async::Semaphore sem, CancelToken t) {
    co_return (co_await sem.acquire(t)).has_value();
}

// 100,000 waiters of a semaphore with no permit to give, all cancelled at once: each leaves the
// queue in constant time (a search of the queue each was quadratic: seconds), and the next
// waiter is served.
TEST(Semaphore, ManyCancelledWaitersLeaveAtOnce) {
    async::Semaphore sem(1);
    // Keeps the only permit out, so that every waiter below has to queue.
    auto holder = async::block_on(sem.acquire());
    ASSERT_TRUE(holder);
    // One token shared by all the waiters, so a single cancel call sets off every departure.
    CancelToken all;
    std::vector<async::TaskHandle<bool>> waiters;
    constexpr std::size_t kWaiters = 100'000;
    for (std::size_t i = 0; i < kWaiters; ++i)
        waiters.push_back(async::spawn([=](CancelToken) { return try_permit(sem, all); }));
    // Filling the queue may take long on a slow machine and has its own generous limit. The clock
    // for the real check starts only afterwards.
    ASSERT_TRUE(eventually([&] { return sem.waiting() == kWaiters; }, 60s));
    const auto start = std::chrono::steady_clock::now();
    all.cancel();
    ASSERT_TRUE(eventually([&] { return sem.waiting() == 0; }, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    for (auto& w : waiters)
        EXPECT_EQ(async::block_on(w.join()), std::optional<bool>(false));
    auto next = async::spawn([=](CancelToken) { return try_permit(sem, {}); });
    // Right in either order: if the new task already waits, the release serves it; if it comes
    // later, it finds the permit free.
    holder->release();
    EXPECT_EQ(async::block_on(next.join()), std::optional<bool>(true));
}

// Takes both permits, gives one back on the first notify, the other on the second.
awaitable<void> hold_two(async::Semaphore sem, async::Notify release,
                         std::shared_ptr<std::atomic<bool>> held) {
    auto a = co_await sem.acquire();
    // Both permits are free when this task starts, so taking them one after the other can't get
    // stuck halfway.
    auto b = co_await sem.acquire();
    *held = true;
    co_await release.wait();
    // Only b goes back here. The other permit stays in the frame until the second notify lets the
    // coroutine end.
    b->release();
    co_await release.wait();
}

// A semaphore may admit several tasks at once, so the vector needs its own mutex. The guard is
// declared after the permit and so is released first.
awaitable<void> permit_turn(async::Semaphore sem, std::shared_ptr<std::vector<int>> order,
                            std::shared_ptr<std::mutex> lock, int me) {
    auto permit = co_await sem.acquire();
    std::lock_guard guard(*lock);
    order->push_back(me);
}

// Waiters queue in order behind the holders, a cancelled one leaves without a permit, and every
// permit comes back.
TEST(Semaphore, CancelledWaiterDropsOutAndOthersAreServedInOrder) {
    async::Semaphore sem(2);
    CancelToken cancelled;
    cancelled.cancel();
    // Two permits are free, yet a token cancelled beforehand still gives nothing, and the count
    // must stay at 2.
    EXPECT_FALSE(async::block_on(try_permit(sem, cancelled)));
    EXPECT_EQ(sem.available(), 2u);

    async::Notify release;
    auto held = std::make_shared<std::atomic<bool>>(false);
    auto holder = async::spawn([=](CancelToken) { return hold_two(sem, release, held); });
    ASSERT_TRUE(eventually([&] { return held->load(); }));
    auto quitter = async::spawn([sem](CancelToken t) { return try_permit(sem, t); });
    ASSERT_TRUE(eventually([&] { return sem.waiting() == 1; }));
    auto order = std::make_shared<std::vector<int>>();
    auto lock = std::make_shared<std::mutex>();
    std::vector<async::TaskHandle<void>> queue;
    for (int i = 0; i < 4; ++i) {
        queue.push_back(
            async::spawn([=](CancelToken) { return permit_turn(sem, order, lock, i); }));
        // As with the mutex, queueing one at a time fixes the order. With the quitter in front the
        // count goes from 2 for i = 0 to 5 for i = 3.
        ASSERT_TRUE(eventually([&] { return sem.waiting() == 2u + i; }));
    }
    quitter.token().cancel();
    EXPECT_EQ(async::block_on(quitter.join()), std::optional<bool>(false));
    EXPECT_EQ(sem.waiting(), 4u);
    EXPECT_EQ(sem.available(), 0u);
    release.notify(); // one permit goes round the queue, one waiter at a time
    for (auto& t : queue)
        EXPECT_TRUE(async::block_on(t.join()));
    EXPECT_EQ(*order, (std::vector<int>{0, 1, 2, 3}));
    // The permit that served the queue is free again, while the holder keeps the other until the
    // next notify.
    EXPECT_EQ(sem.available(), 1u);
    release.notify();
    EXPECT_TRUE(async::block_on(holder.join()));
    EXPECT_EQ(sem.available(), 2u);
}

// ---- notify

awaitable<bool> wait_permit(async::Notify n, CancelToken t) {
    // True means that a notify was received, false that the token ended the wait.
    co_return co_await n.wait(t);
}

TEST(Notify, OnePermitIsStoredAndWakesOneWaiter) {
    async::Notify n;
    n.notify();
    // If this were stored as well, a second waiter would get through further down and woken would
    // be 2.
    n.notify(); // absorbed: there is one permit
    EXPECT_TRUE(async::block_on(wait_permit(n, {})));
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(async::block_on(wait_permit(n, cancelled)));

    std::vector<async::TaskHandle<bool>> waiters;
    for (int i = 0; i < 10; ++i)
        waiters.push_back(async::spawn([n](CancelToken t) { return wait_permit(n, t); }));
    // Time for the waiters to settle. One that starts only after the notify can take the stored
    // permit, so exactly one gets through either way.
    std::this_thread::sleep_for(20ms);
    n.notify();
    ASSERT_TRUE(eventually([&] {
        return std::count_if(waiters.begin(), waiters.end(), [](auto& w) { return w.done(); }) == 1;
    }));
    // Gives a wrongly woken second waiter time to finish before the count is taken again.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(std::count_if(waiters.begin(), waiters.end(), [](auto& w) { return w.done(); }), 1);
    // The waiters that got no permit would never end by themselves, so they are cancelled to let
    // the joins below return.
    for (auto& w : waiters)
        if (!w.done()) w.token().cancel();
    int woken = 0;
    // A cancelled wait gives false and adds 0, and an empty join counts the same, so the sum is
    // the number of real wake-ups.
    for (auto& w : waiters)
        woken += async::block_on(w.join()).value_or(false);
    EXPECT_EQ(woken, 1);
}

// ---- watch

awaitable<std::optional<std::uint64_t>> wait_change(async::Watch w, std::uint64_t seen,
                                                    CancelToken t) {
    // Waits for a value above seen and returns it, or returns nothing when the token is cancelled.
    co_return co_await w.changed(seen, t);
}

TEST(Watch, WakesEveryWaiterOnBumpAndHonoursCancel) {
    async::Watch watch;
    EXPECT_EQ(watch.value(), 0u);
    std::vector<async::TaskHandle<std::optional<std::uint64_t>>> waiters;
    for (int i = 0; i < 100; ++i)
        waiters.push_back(
            async::spawn([watch](CancelToken t) { return wait_change(watch, 0, t); }));
    // Needs a value above 5, so the single bump from 0 to 1 must leave it waiting.
    auto quitter = async::spawn([watch](CancelToken t) { return wait_change(watch, 5, t); });
    std::this_thread::sleep_for(20ms);
    // The bump comes from a thread outside the runtime. Joining it at once means the value has
    // changed before the results are checked.
    std::thread([watch]() mutable { watch.bump(); }).join();
    for (auto& w : waiters)
        EXPECT_EQ(async::block_on(w.join()), std::optional<std::optional<std::uint64_t>>(1u));
    EXPECT_FALSE(quitter.done()); // 1 is not above 5
    quitter.token().cancel();
    EXPECT_EQ(async::block_on(quitter.join()),
              std::optional<std::optional<std::uint64_t>>(std::optional<std::uint64_t>()));
    EXPECT_EQ(async::block_on(wait_change(watch, 0, {})), 1u); // already above: no wait
}

TEST(Watch, BumpsRacingWithWaitsAreNeverLost) {
    async::Watch watch;
    // At the start of each round the value equals round. The bump may land before, during or after
    // the waiter's registration, and the waiter must get round + 1 each time, so 1 in round 0. A
    // lost wake-up would leave block_on hanging.
    for (std::uint64_t round = 0; round < 500; ++round) {
        auto w =
            async::spawn([watch, round](CancelToken t) { return wait_change(watch, round, t); });
        watch.bump();
        EXPECT_EQ(async::block_on(w.join()),
                  std::optional<std::optional<std::uint64_t>>(round + 1));
    }
}

} // namespace
