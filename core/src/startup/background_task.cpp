/*
 * Runs the loop that turns changes in the stores into published states and rebuilds. Each pass
 * publishes the profile's states, which yields four keys; comparing them with the previous pass's
 * keys gives the plan of rebuilds to start. Between passes the loop sleeps on two change counters,
 * whose last seen values live in Signals. The first pass differs: it starts the home rebuild alone
 * and waits for it, for a limited time, before the services and the other rebuilds.
 */
#include "startup/background_task.h"

#include "runtime/json.h"
#include "startup/core_app.h"
#include "store/prefs_store.h"
#include "store/record_store.h"

#include <random>

namespace vt::startup {
namespace {

// Waits for one change counter; ends early when the task's own token or `stop` is cancelled.
awaitable<std::optional<std::uint64_t>> watch_change(std::shared_ptr<async::Watch> watch,
                                                     std::uint64_t seen, async::CancelToken stop,
                                                     async::CancelToken task) {
    // Cancelling the child ends only this wait; cancelling stop itself would end the whole
    // background task.
    async::CancelToken either = stop.child();
    auto id = task.on_cancel([either]() mutable { either.cancel(); });
    auto value = co_await watch->changed(seen, either);
    // Once the wait is over, the callback and the child token it captured have no more use on the
    // task's token.
    task.forget(id);
    co_return value;
}

// Sleeps for d; ends early when either token is cancelled.
awaitable<void> sleep_until_either(async::Duration d, async::CancelToken stop,
                                   async::CancelToken task) {
    async::CancelToken either = stop.child();
    auto id = task.on_cancel([either]() mutable { either.cancel(); });
    co_await async::sleep_for(d, either);
    task.forget(id);
}

awaitable<void> join_quietly(async::TaskHandle<void> task) {
    co_await task.join();
}

// Its members are passed by value, so the coroutine keeps its own copies and doesn't depend on
// this object's lifetime.
struct WatchChange {
    std::shared_ptr<async::Watch> watch;
    std::uint64_t seen;
    async::CancelToken stop;
    awaitable<std::optional<std::uint64_t>> operator()(async::CancelToken task) const {
        return watch_change(watch, seen, stop, task);
    }
};

// The two signals the passes wait on, with the values already taken in.
struct Signals {
    std::shared_ptr<async::Watch> watch[2];
    std::uint64_t seen[2];
};

// Waits until either signal moves past what was seen, polling them in a random order so that
// neither can starve the other; false when the task is to end.
awaitable<bool> next_change(Signals* signals, async::CancelToken stop, std::minstd_rand* random) {
    std::size_t first = (*random)() & 1;
    std::vector<async::TaskHandle<std::optional<std::uint64_t>>> waits;
    for (std::size_t i : {first, 1 - first})
        waits.push_back(async::spawn(WatchChange{signals->watch[i], signals->seen[i], stop}));
    auto [index, value] = co_await async::first_of(std::move(waits));
    // An empty value at either level means that the wait ended without a change.
    if (!value || !*value) co_return false;
    // The index counts positions in waits, not in signals: with first = 1, waits holds signals 1
    // and 0, so index 1 means signal 0.
    std::size_t which = index == 0 ? first : 1 - first;
    // Only the winner's value moves on, so a change of the other signal is still unseen at the
    // next wait.
    signals->seen[which] = **value;
    co_return true;
}

void start_rebuilds(const BackgroundHooks& hooks, const std::shared_ptr<CoreApp>& app,
                    RebuildPlan plan) {
    auto run = [&](RebuildStep step, bool wanted) {
        if (const auto& action = hooks.rebuilds[std::size_t(step)]; wanted && action) action(app);
    };
    run(RebuildStep::home, plan.home);
    run(RebuildStep::upcoming, plan.upcoming);
    run(RebuildStep::calendar, plan.calendar);
}

void start_services(const BackgroundHooks& hooks, const std::shared_ptr<CoreApp>& app) {
    for (const auto& start : hooks.services)
        if (start) start(app);
    if (hooks.register_link_protocol) hooks.register_link_protocol();
}

// The first home rebuild's end or hooks.home_wait passed, whichever comes first; false when
// the task is to end.
awaitable<bool> first_home(const BackgroundHooks& hooks, const std::shared_ptr<CoreApp>& app,
                           async::CancelToken stop) {
    auto rebuild = hooks.home_rebuild ? hooks.home_rebuild(app) : std::nullopt;
    if (!rebuild) co_return !stop.cancelled();
    std::vector<async::TaskHandle<void>> waits;
    // The lambda ignores its token, so no cancellation reaches the rebuild through this wait; it
    // may go on after home_wait has passed.
    waits.push_back(
        async::spawn([rebuild = *rebuild](async::CancelToken) { return join_quietly(rebuild); }));
    waits.push_back(async::spawn([wait = hooks.home_wait, stop](async::CancelToken token) {
        return sleep_until_either(wait, stop, token);
    }));
    co_await async::first_of(std::move(waits));
    co_return !stop.cancelled();
}

} // namespace

// With kids off, an empty layout and the URLs a and b, the key is "false\n{}\na\nb". Reordering
// the add-ons changes it too.
std::string home_key(const ProfileFacts& facts) {
    std::string key = facts.kids ? "true" : "false";
    key += '\n';
    key += json::dump(facts.home_layout);
    key += '\n';
    for (std::size_t i = 0; i < facts.addon_urls.size(); ++i) {
        if (i) key += '\n';
        key += facts.addon_urls[i];
    }
    return key;
}

// A new home key or profile restarts all three, whatever the other keys say. If only finished_key
// differs, the plan is {false, true, false}; equal keys give no rebuild.
RebuildPlan plan_rebuilds(const std::optional<ProfileStateKeys>& previous,
                          const ProfileStateKeys& next) {
    if (!previous || previous->home_key != next.home_key || previous->profile_id != next.profile_id)
        return {true, true, true};
    bool calendar = previous->calendar_key != next.calendar_key;
    if (previous->finished_key != next.finished_key) return {false, true, calendar};
    return {false, false, calendar};
}

ProfileStateKeys publish_profile_state(const std::shared_ptr<CoreApp>& app) {
    ProfileFacts facts;
    facts.profile_id = current_profile_id(*app);
    if (app->background)
        for (const auto& publish : app->background->profile)
            publish(app, facts);
    return {home_key(facts), facts.finished_key, facts.calendar_key, facts.profile_id};
}

// The returned keys are dropped: nothing is compared here, so no rebuild is planned.
void publish_all(const std::shared_ptr<CoreApp>& app) {
    publish_profile_state(app);
    if (!app->background) return;
    for (const auto& publish : app->background->states)
        if (publish) publish(app);
}

awaitable<void> background_task(std::shared_ptr<CoreApp> app, async::CancelToken stop) {
    const std::shared_ptr<const BackgroundHooks> hooks = app->background;
    if (!hooks) co_return;
    publish_all(app);
    if (!app->records || !app->prefs) {
        start_services(*hooks, app);
        co_return;
    }

    Signals signals{{app->records->changes, app->prefs->profile_watch}, {}};
    // Both counters are read before the first pass of the loop, so a change made while it
    // publishes still wakes next_change.
    signals.seen[0] = signals.watch[0]->value();
    signals.seen[1] = signals.watch[1]->value();
    std::minstd_rand random(std::random_device{}());

    std::optional<ProfileStateKeys> previous;
    while (!stop.cancelled()) {
        ProfileStateKeys keys = publish_profile_state(app);
        RebuildPlan plan = plan_rebuilds(previous, keys);
        if (!previous) {
            // The first home before everything else of the start.
            start_rebuilds(*hooks, app, {plan.home, false, false});
            if (!co_await first_home(*hooks, app, stop)) co_return;
            start_services(*hooks, app);
            // Home is already started; leaving the flag set would abort that rebuild and begin
            // another. The first plan {true, true, true} thus continues as {false, true, true}.
            plan.home = false;
        }
        start_rebuilds(*hooks, app, plan);
        previous = std::move(keys);
        if (!co_await next_change(&signals, stop, &random)) co_return;
        // Changes during this pause are read by the next pass, as it publishes only afterwards.
        // They may still cause one more pass, whose equal keys start nothing.
        if (!co_await async::sleep_for(hooks->settle, stop)) co_return;
    }
}

} // namespace vt::startup
