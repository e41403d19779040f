/*
 * Keeps commands by name and carries a call from its raw text to a posted reply. The add functions
 * wrap checks and argument reading around a handler, so that what a lookup finds can be called
 * with just a request. On a call, submit parses the input and spawns run_call, which takes the
 * installed table and goes on through run_call_with and call_task to the row; the reply is posted
 * back in the outer two. Prefixes must be declared before their rows are added, and an installed
 * table is reached only as const.
 */
#include "dispatch/command_table.h"

#include "dispatch/bridge.h"
#include "runtime/log.h"
#include "runtime/utf8.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/system_executor.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace vt::dispatch {
namespace {

struct Installed {
    std::shared_ptr<const CommandTable> commands;
    ProfileIdFn profile_id;
};
constinit cells::Cell<Installed> installed_cell;

Outcome failure(std::string_view text) {
    return tl::unexpected(std::string(text));
}

// Takes guard and handler by value so that they live in the coroutine's own frame; the lambda that
// called it may be gone when the handler resumes.
awaitable<Outcome> run_guarded(Guard guard, Handler handler, Request req) {
    if (auto refused = guard()) co_return failure(*refused);
    co_return co_await handler(std::move(req));
}

// The check comes first, so a refused caller gets that sentence even when its arguments are also
// bad. The arguments are read while req is still whole, and only then is req moved into the
// handler.
awaitable<Outcome> run_row(std::shared_ptr<const std::vector<Arg>> spec, Check check,
                           RowHandler handler, Request req) {
    if (check)
        if (auto refused = check(req)) co_return failure(*refused);
    auto args = Args::read(*spec, req.args);
    if (!args) co_return failure(args.error());
    co_return co_await handler(std::move(req), std::move(*args));
}

// Same order as run_row, but the error type is that of a text result, so refusals are built
// directly instead of through failure.
awaitable<TextOutcome> run_written_row(std::shared_ptr<const std::vector<Arg>> spec, Check check,
                                       TextRowHandler handler, Request req) {
    if (check)
        if (auto refused = check(req)) co_return tl::unexpected(std::move(*refused));
    auto args = Args::read(*spec, req.args);
    if (!args) co_return tl::unexpected(std::move(args.error()));
    co_return co_await handler(std::move(req), std::move(*args));
}

// A written row's result as a value, for callers that take one.
awaitable<Outcome> parse_written(TextHandler written, Request req) {
    auto text = co_await written(std::move(req));
    if (!text) co_return failure(text.error());
    co_return Json::parse(text->text);
}

} // namespace

Handler guarded(Guard guard, Handler handler) {
    // An empty guard adds no wrapper, which also means run_guarded never calls an empty function.
    if (!guard) return handler;
    return [guard = std::move(guard), handler = std::move(handler)](Request req) {
        return run_guarded(guard, handler, std::move(req));
    };
}

CommandTable::CommandTable() = default;

void CommandTable::add_readiness(std::string prefix, std::string not_ready) {
    // Compares whole prefixes only: declaring "a." and then "a.b." passes, and names under both go
    // to the one declared first.
    for (const auto& f : features_)
        if (f.prefix == prefix) {
            log::line("core", "readiness prefix " + prefix + " declared twice");
            std::abort();
        }
    features_.push_back(Feature{std::move(prefix), std::move(not_ready), nullptr, {}});
}

// The pointer is into features_, so it must be used before another add_readiness can grow the
// vector.
CommandTable::Feature* CommandTable::feature_of(std::string_view name) {
    for (auto& f : features_)
        if (name.starts_with(f.prefix)) return &f;
    return nullptr;
}

void CommandTable::add(std::string name, Handler handler) {
    add_row(std::move(name), Row{std::move(handler), nullptr});
}

void CommandTable::add_row(std::string name, Row row) {
    auto* feature = feature_of(name);
    // A name added before its prefix is declared lands in main_, where find_row looks first and
    // asks no readiness test.
    auto& map = feature ? feature->commands : main_;
    // emplace may have consumed name even when the insertion fails, so the log line below takes
    // the name from the stored row.
    auto [it, fresh] = map.emplace(std::move(name), std::move(row));
    if (!fresh) {
        // Two rows for one name: a programming error that must not pass unnoticed.
        log::line("core", "command " + it->first + " registered twice");
        std::abort();
    }
}

void CommandTable::add(std::string name, std::vector<Arg> args, RowHandler handler, Check check) {
    // One shared spec serves all calls: each coroutine holds a reference to it instead of copying
    // the vector.
    auto spec = std::make_shared<const std::vector<Arg>>(std::move(args));
    add(std::move(name),
        [spec, check = std::move(check), handler = std::move(handler)](Request req) {
            return run_row(spec, check, handler, std::move(req));
        });
}

void CommandTable::add(std::string name, std::vector<Arg> args, RowHandler handler, Guard guard) {
    Check check;
    // Wrapped only when a guard is set; otherwise check stays empty and run_row skips it, where a
    // wrapper would call an empty function.
    if (guard) check = [guard = std::move(guard)](const Request&) { return guard(); };
    add(std::move(name), std::move(args), std::move(handler), std::move(check));
}

void CommandTable::add_written(std::string name, std::vector<Arg> args, TextRowHandler handler,
                               Check check) {
    auto spec = std::make_shared<const std::vector<Arg>>(std::move(args));
    TextHandler written = [spec, check = std::move(check),
                           handler = std::move(handler)](Request req) {
        return run_written_row(spec, check, handler, std::move(req));
    };
    // Captures a copy of written, because the original is moved into the row on the next line.
    Handler parsed = [written](Request req) { return parse_written(written, std::move(req)); };
    add_row(std::move(name), Row{std::move(parsed), std::move(written)});
}

std::vector<std::string> CommandTable::names() const {
    std::vector<std::string> out;
    for (const auto& [name, handler] : main_)
        out.push_back(name);
    for (const auto& f : features_)
        for (const auto& [name, handler] : f.commands)
            out.push_back(name);
    // The maps are unordered, so sorting is what makes the result the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

void CommandTable::set_ready(std::string_view prefix, std::function<bool()> ready) {
    for (auto& f : features_)
        if (f.prefix == prefix) {
            f.ready = std::move(ready);
            return;
        }
    log::line("core", "no feature has the prefix " + std::string(prefix));
    std::abort();
}

// The pointer leads into the table, so the caller must keep the table alive while using it.
tl::expected<const Handler*, std::string> CommandTable::find(std::string_view name) const {
    auto row = find_row(name);
    if (!row) return tl::unexpected(std::move(row.error()));
    return &(*row)->handler;
}

tl::expected<const CommandTable::Row*, std::string>
CommandTable::find_row(std::string_view name) const {
    if (auto it = main_.find(name); it != main_.end()) return &it->second;
    for (const auto& f : features_) {
        if (!name.starts_with(f.prefix)) continue;
        // Readiness is asked before the name is looked up, so even a misspelt name under a waiting
        // prefix gets not_ready rather than the unknown method text. A test that was never set
        // counts as not ready.
        if (!f.ready || !f.ready()) return tl::unexpected(std::string(f.not_ready));
        if (auto it = f.commands.find(name); it != f.commands.end()) return &it->second;
        // Only the first matching prefix is tried, the same choice feature_of made when the row
        // was added.
        break;
    }
    return tl::unexpected(std::string(kUnknownMethod) + std::string(name));
}

void install(std::shared_ptr<const CommandTable> commands, ProfileIdFn profile_id) {
    installed_cell.set(Installed{std::move(commands), std::move(profile_id)});
}

bool started() {
    return installed_cell.is_set();
}

// Holding table by value keeps the row that handler points to alive across the await.
awaitable<Outcome> dispatch(std::shared_ptr<const CommandTable> table, Request req) {
    auto handler = table->find(req.name);
    if (!handler) co_return failure(handler.error());
    co_return co_await (**handler)(std::move(req));
}

awaitable<Answer> call_task(std::shared_ptr<const CommandTable> table, ProfileIdFn profile_id,
                            Request req) {
    // Set before the row runs, so a profile switch during a long command doesn't change the id its
    // request carries.
    if (profile_id) req.profile_id = profile_id();
    auto row = table->find_row(req.name);
    if (!row) co_return failure(row.error());
    // A row without a text handler answers with a value; the others skip handler, which would
    // parse the text only for it to be written out again.
    if (!(*row)->written) co_return co_await (*row)->handler(std::move(req));
    auto text = co_await (*row)->written(std::move(req));
    if (!text) co_return failure(text.error());
    co_return std::move(*text);
}

awaitable<void> run_call_with(std::shared_ptr<const CommandTable> table, ProfileIdFn profile_id,
                              std::int64_t id, std::string name, Json args) {
    if (!table) {
        bridge::reply(id, failure(kNotStarted));
        co_return;
    }
    // name is copied, not moved, because the catch blocks below still need it for the log.
    Request req{id, name, std::move(args), {}};
    // The fault boundary: whatever the command throws ends only its own coroutines, and the
    // request still answers; the log keeps what was thrown. (One task with a boundary costs
    // less than a second task per call.)
    Answer answer = failure(kSomethingWrong);
    try {
        // The assignment happens only when call_task completes; if it throws, answer still holds
        // the general failure set above and that is what gets posted.
        answer = co_await call_task(std::move(table), profile_id, std::move(req));
    } catch (const std::exception& e) {
        log::line("dispatch", name + " failed: " + e.what());
    } catch (...) {
        log::line("dispatch", name + " failed: an exception of an unknown type");
    }
    if (auto* written = std::get_if<JsonText>(&answer))
        bridge::reply_written(id, std::move(written->text));
    else
        bridge::reply(id, std::move(std::get<Outcome>(answer)));
}

awaitable<void> run_call(std::int64_t id, std::string name, Json args) {
    auto installed = installed_cell.get();
    if (!installed) {
        bridge::reply(id, failure(kNotStarted));
        co_return;
    }
    co_await run_call_with(installed->commands, installed->profile_id, id, std::move(name),
                           std::move(args));
}

// Both pointers are read before this returns and the coroutine owns the copies, so the caller's
// buffers needn't outlive the call.
void submit(std::int64_t id, const char* name, const char* args_json) {
    auto command = utf8::lossy(name);
    // Text that isn't JSON doesn't stop the call: the command still runs with null arguments and
    // posts its reply.
    Json args = json::parse_outside(utf8::lossy(args_json)).value_or(nullptr);
    // The call's end runs on the thread where it ended: a call can end on a thread of its own
    // (a reader that resumed it), and posting its end would wake a runtime thread for nothing.
    asio::co_spawn(async::executor(), run_call(id, std::move(command), std::move(args)),
                   asio::bind_executor(asio::system_executor(), [](std::exception_ptr) {}));
}

} // namespace vt::dispatch
