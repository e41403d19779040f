#include "cast/commands.h"

#include "cast/discover.h"
#include "dispatch/command_table.h"
#include "runtime/async.h"
#include "vantrel_names.h"

namespace vt::cast {
namespace {

constexpr auto kBrowse = std::chrono::seconds(4);

// {} → the receivers found in 4 s; [] when the browse faults.
awaitable<Outcome> discover_row(dispatch::Request) {
    try {
        co_return co_await async::run_blocking([] { return discover(kBrowse); });
    } catch (const std::exception&) {
        co_return Json::array();
    }
}

} // namespace

void register_commands(dispatch::CommandTable& table) {
    table.add(names::cmd::cast_discover, discover_row);
}

} // namespace vt::cast
