#include "streams/commands.h"

#include "args.h"
#include "lib.h"
#include "streams/runtime_text.h"

namespace vt::streams {
namespace {

// {runtime} → minutes or null; never fails.
awaitable<Outcome> runtime_minutes(lib::Request req) {
    auto text = bridge::value_text(req.args, "runtime");
    auto minutes = ranking::parse_runtime_minutes(text ? std::optional<std::string_view>(*text) : std::nullopt);
    co_return minutes ? Json(*minutes) : Json(nullptr);
}

} // namespace

void register_commands(lib::CommandTable& table) {
    table.add("runtime.minutes", &runtime_minutes);
}

} // namespace vt::streams
