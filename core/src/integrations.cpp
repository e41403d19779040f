#include "integrations.h"

#include "lib.h"

namespace vt::integrations {
namespace {

awaitable<Outcome> handle_info(lib::Request)
{
    co_return info();
}

} // namespace

Json info()
{
    Json value = Json::object();
    value["discord"] = false;
    // What this build can connect: Trakt turns true once its sign-in and scrobbling exist.
    value["trakt"] = false;
    value["simkl"] = false;
    return value;
}

void register_commands(lib::CommandTable& table)
{
    table.add("integrations.info", &handle_info);
}

} // namespace vt::integrations
