/*
 * Answers the "remotes." commands by reading and editing the shared registry. register_commands
 * binds each row to the services, and a row takes its arguments first, then touches the registry
 * under the lock. Rows that alter what the settings page shows go through change, which can also
 * save and then posts the new state. The list, focus and log rows bypass it because they have no
 * state to announce.
 */
#include "remotes/commands.h"

#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "names/remotes.h"
#include "runtime/clock.h"
#include "runtime/lenient.h"
#include "runtime/log.h"

#include <algorithm>

namespace vt::remotes {
namespace {

using dispatch::Args;
using dispatch::Request;
namespace arg = dispatch::arg;

// The names "remotes.setAction" accepts: the actions and "system", which removes the button's
// assignment. Case-sensitive.
bool accepted_action(std::string_view action) {
    return action == "system" ||
           std::find(kActions.begin(), kActions.end(), action) != kActions.end();
}

// Runs change under the lock, saves when asked, then posts the state without the lock.
template <class F> void change(Remotes& remotes, bool save, F&& fn) {
    {
        // The inner block releases the guard before post_state, which runs with the lock free here
        // as it does in the engine. Saving stays inside, so no other holder of the lock can alter
        // the registry between the edit and its save.
        std::lock_guard guard(remotes.lock);
        fn(remotes.registry);
        if (save) save_and_log(remotes);
    }
    post_state(remotes);
}

awaitable<Outcome> list_row(Services s, Request, Args) {
    Json state;
    {
        std::lock_guard guard(s.remotes->lock);
        state = build_state(s.remotes->registry);
    }
    co_return state;
}

awaitable<Outcome> set_remote_row(Services s, Request req, Args args) {
    const std::string id = args.take_text("id");
    const std::optional<bool> choice = lenient::value_bool(req.args, "remote");
    // An empty choice is stored as well: it clears the user's decision, and is_remote goes back to
    // its own rules. Indexing creates the profile when the device has none yet.
    change(*s.remotes, true, [&](RemoteRegistry& reg) { reg.saved[id].remote = choice; });
    co_return dispatch::nothing();
}

awaitable<Outcome> set_action_row(Services s, Request, Args args) {
    const std::string id = args.take_text("id");
    const std::string code = args.take_text("code");
    const std::string action = args.take_text("action");
    // Checked before change runs, so a refused action alters, saves and posts nothing.
    if (!accepted_action(action)) co_return dispatch::failure("unknown action " + action);
    change(*s.remotes, true, [&](RemoteRegistry& reg) {
        Profile& profile = reg.saved[id];
        if (action == "system")
            profile.mappings.erase(code);
        else
            profile.mappings[code] = action;
        // The code stays among the seen ones even when "system" has just erased its mapping, so
        // the button is not lost along with its assignment.
        profile.seen.insert(code);
    });
    co_return dispatch::nothing();
}

awaitable<Outcome> learn_row(Services s, Request, Args args) {
    const std::string id = args.take_text("id");
    change(*s.remotes, false, [&](RemoteRegistry& reg) {
        // An empty id, also the fallback when the argument is left out, ends learn mode. Any other
        // id starts it, with "*" accepting every remote. The start time is set under the same
        // lock, so handle_button never measures its limit from an earlier session. Nothing is
        // saved, as learning belongs to the run.
        if (id.empty()) {
            reg.learning.reset();
        } else {
            reg.learning = id;
            reg.learn_started = async::now();
        }
    });
    co_return dispatch::nothing();
}

awaitable<Outcome> reset_row(Services s, Request, Args args) {
    const std::string id = args.take_text("id");
    change(*s.remotes, true, [&](RemoteRegistry& reg) {
        // Uses find rather than indexing so that an unknown id doesn't gain an empty profile. The
        // seen codes and the remote choice survive.
        if (auto p = reg.saved.find(id); p != reg.saved.end()) p->second.mappings.clear();
    });
    co_return dispatch::nothing();
}

awaitable<Outcome> forget_row(Services s, Request, Args args) {
    const std::string id = args.take_text("id");
    // Drops the whole profile: mappings, seen codes and remote choice. The live entry stays, so a
    // connected device is then judged without a profile.
    change(*s.remotes, true, [&](RemoteRegistry& reg) { reg.saved.erase(id); });
    co_return dispatch::nothing();
}

// The interface's focus report: whether the program is in front where the desktop can't say.
// It posts nothing.
awaitable<Outcome> focus_row(Services s, Request req, Args) {
    // Without a readable value the last reported focus stays in force.
    if (const auto focused = lenient::value_bool(req.args, "focused")) {
        std::lock_guard guard(s.remotes->lock);
        s.remotes->registry.focused = *focused;
    }
    co_return dispatch::nothing();
}

// Written before the reply, with every line queued before it: what the interface logs ahead of
// a risky step is on disk once it has the answer.
awaitable<Outcome> log_row(Services, Request, Args args) {
    log::line("app", app_log_line(args.text("line")));
    co_return dispatch::nothing();
}

} // namespace

// Each break becomes one space, so "a\r\nb" gives "app a", two spaces, then "b".
std::string app_log_line(std::string_view line) {
    std::string out = "app ";
    out += line;
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

// The rows dereference services.remotes when they run, so it must be non-null and outlive their
// last call. "remote" and "focused" are not declared here because their rows read them leniently
// from the request.
void register_commands(dispatch::CommandTable& table, Services services) {
    using dispatch::with;
    table.add(names::cmd::remotes_list, {}, with(services, list_row));
    table.add(names::cmd::remotes_setRemote, {arg::text("id")}, with(services, set_remote_row));
    table.add(names::cmd::remotes_setAction,
              {arg::text("id"), arg::text("code"), arg::text("action")},
              with(services, set_action_row));
    table.add(names::cmd::remotes_learn, {arg::text("id", "")}, with(services, learn_row));
    table.add(names::cmd::remotes_reset, {arg::text("id")}, with(services, reset_row));
    table.add(names::cmd::remotes_forget, {arg::text("id")}, with(services, forget_row));
    table.add(names::cmd::remotes_focus, {}, with(services, focus_row));
    table.add(names::cmd::remotes_log, {arg::text("line", "")}, with(services, log_row));
}

} // namespace vt::remotes
