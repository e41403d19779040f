#include "streams/commands.h"

#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "streams/runtime_text.h"

namespace vt::streams {
namespace {

// {runtime} → minutes or null; never fails.
awaitable<Outcome> runtime_minutes(dispatch::Request req) {
    auto text = lenient::value_text(req.args, "runtime");
    auto minutes = ranking::parse_runtime_minutes(text ? std::optional<std::string_view>(*text)
                                                       : std::nullopt);
    co_return minutes ? Json(*minutes) : Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table) {
    table.add("runtime.minutes", &runtime_minutes);
}

} // namespace vt::streams
