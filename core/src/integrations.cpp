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
    value["trakt"] = true;
    value["simkl"] = false;
    return value;
}

void register_commands(lib::CommandTable& table)
{
    table.add("integrations.info", &handle_info);
}

} // namespace vt::integrations
