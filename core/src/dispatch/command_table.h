// The command dispatcher: every vt_call becomes one request task that runs its command in an
// inner task and posts exactly one reply. Commands live in a table that each feature area fills
// with its own rows (<area>::register_commands); names are matched whole and case-sensitively.
// A row declares the arguments it takes (dispatch/row_args.h), read once before its handler.
#pragma once

#include "dispatch/row_args.h"
#include "runtime/async.h"
#include "runtime/cells.h"
#include "runtime/json.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace vt {
namespace dispatch {

// One call as its handler sees it. What a handler works on beyond its arguments (stores,
// caches, the HTTP client) it received when its row was added.
struct Request {
    std::int64_t id;
    std::string name;
    Json args;
    std::string profile_id; // the current profile when the request was matched
};

using Handler = std::function<awaitable<Outcome>(Request)>;
// The handler of a row with declared arguments: the request and what its arguments read.
using RowHandler = std::function<awaitable<Outcome>(Request, Args)>;

// A result its handler wrote itself as compact JSON text, for a reply too large to build as a
// value first (the whole channel list): the request posts the text as it stands. The writer
// must give what json::dump would (strings through json::append_string).
struct JsonText {
    std::string text;
};
using TextOutcome = tl::expected<JsonText, std::string>;
using TextHandler = std::function<awaitable<TextOutcome>(Request)>;
using TextRowHandler = std::function<awaitable<TextOutcome>(Request, Args)>;
// What a request answers: a value or a failure, or a written result.
using Answer = std::variant<Outcome, JsonText>;

// A row's handler that receives its area's services first. The lambda is no coroutine: it only
// forwards to the free coroutine, which takes both by value (captures of a coroutine lambda die
// before it resumes).
template <class Services>
Handler with(Services services, awaitable<Outcome> (*handler)(Services, Request)) {
    return [services, handler](Request req) { return handler(services, std::move(req)); };
}
template <class Services>
RowHandler with(Services services, awaitable<Outcome> (*handler)(Services, Request, Args)) {
    return [services, handler](Request req, Args args) {
        return handler(services, std::move(req), std::move(args));
    };
}
template <class Services>
TextRowHandler with(Services services, awaitable<TextOutcome> (*handler)(Services, Request, Args)) {
    return [services, handler](Request req, Args args) {
        return handler(services, std::move(req), std::move(args));
    };
}

// A check run before a row's handler: a failure sentence refuses the request.
using Guard = std::function<std::optional<std::string>()>;
// The handler behind a guard; an empty guard lets every request through.
Handler guarded(Guard guard, Handler handler);
// A check of a request before its row's arguments are read (a rule on who may call, whose
// sentence comes first whatever the arguments).
using Check = std::function<std::optional<std::string>(const Request&)>;

inline constexpr std::string_view kNotStarted = "The core isn't started.";
inline constexpr std::string_view kSomethingWrong = "Something went wrong.";
inline constexpr std::string_view kUnknownMethod = "unknown method ";

class CommandTable {
  public:
    CommandTable();

    // Declares a prefix ("<area>.") whose names wait for their feature's state: until set_ready
    // installs a test (and while it says no) every name under it fails with not_ready. Declare
    // a prefix before adding its rows; declaring one twice is a programming error.
    void add_readiness(std::string prefix, std::string not_ready);

    // Adds a command; a name under a declared prefix goes to that prefix's table. Adding a name
    // twice is a programming error.
    void add(std::string name, Handler handler);
    // Adds a command whose arguments are read as declared, in order, before its handler runs;
    // a check (or a guard) comes before them.
    void add(std::string name, std::vector<Arg> args, RowHandler handler, Check check = {});
    void add(std::string name, std::vector<Arg> args, RowHandler handler, Guard guard);
    // Adds a command whose handler writes its result as text. Its Handler (find, dispatch)
    // gives that text parsed, for callers inside the core and tests; a request posts the text.
    void add_written(std::string name, std::vector<Arg> args, TextRowHandler handler,
                     Check check = {});

    // Every name added, sorted.
    std::vector<std::string> names() const;

    // How the feature behind a declared prefix tells that its state is ready.
    void set_ready(std::string_view prefix, std::function<bool()> ready);

    // A command's handler, and for a written one the handler that writes its text.
    struct Row {
        Handler handler;
        TextHandler written; // empty for a command answering with a value
    };

    // The handler for name, or the failure text the request gets.
    tl::expected<const Handler*, std::string> find(std::string_view name) const;
    tl::expected<const Row*, std::string> find_row(std::string_view name) const;

  private:
    void add_row(std::string name, Row row);
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Map = std::unordered_map<std::string, Row, Hash, std::equal_to<>>;
    struct Feature {
        std::string prefix;
        std::string not_ready;
        std::function<bool()> ready;
        Map commands;
    };
    Feature* feature_of(std::string_view name);

    Map main_;
    std::vector<Feature> features_;
};

// The lookup of the current profile's id, taken when a request is matched.
using ProfileIdFn = std::function<std::string()>;

// What the start-up hands the dispatcher once the core is built (first call wins): the command
// table and the profile lookup. Until then every call answers that the core isn't started.
void install(std::shared_ptr<const CommandTable> commands, ProfileIdFn profile_id);

// Whether install has run.
bool started();

// Matches req.name in table and awaits its handler.
awaitable<Outcome> dispatch(std::shared_ptr<const CommandTable> table, Request req);

// The inner part of one request: takes the current profile's id, matches the name and awaits
// its row, a written one for its text. A fault in here ends only this part; the request task
// still replies.
awaitable<Answer> call_task(std::shared_ptr<const CommandTable> table, ProfileIdFn profile_id,
                            Request req);

// What vt_call does: copies the name and the argument text (invalid UTF-8 replaced; a null
// pointer is the empty text), parses the arguments (not JSON → null) and starts run_call on the
// runtime without waiting for it.
void submit(std::int64_t id, const char* name, const char* args_json);

// The request task: exactly one reply for request id, whatever happens inside.
awaitable<void> run_call(std::int64_t id, std::string name, Json args);

// run_call with an explicit table and profile lookup (for tests of the road of a request).
awaitable<void> run_call_with(std::shared_ptr<const CommandTable> table, ProfileIdFn profile_id,
                              std::int64_t id, std::string name, Json args);

} // namespace dispatch
} // namespace vt
