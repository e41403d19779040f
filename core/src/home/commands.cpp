/*
 * Connects the home commands to the layout, row and slide functions. register_commands pairs each
 * name with a handler that takes Services by value, so its shared pointers keep the stores alive
 * while the coroutine is suspended. A reload is only started here, while the row list and the
 * slides are awaited.
 */
#include "home/commands.h"
#include "names/home.h"

#include "dispatch/command_table.h"
#include "home/layout.h"
#include "home/slides.h"
#include "runtime/lenient.h"

namespace vt::home {
namespace {

awaitable<Outcome> reload(Services s, dispatch::Request) {
    // The reply doesn't wait for the rebuild; the new rows arrive through the "home" state.
    spawn_reload(std::move(s));
    co_return Json(nullptr);
}

awaitable<Outcome> layout(Services s, dispatch::Request) {
    co_return get_layout(*s.records, *s.prefs);
}

awaitable<Outcome> set_layout_command(Services s, dispatch::Request req) {
    const Json* value = lenient::member(req.args, "layout");
    // A request without "layout" stores an empty object, which brings back the default order and
    // titles and hides nothing.
    set_layout(*s.records, *s.prefs, value ? *value : Json::object());
    co_return Json(nullptr);
}

// The settings page's list: every row the home screen could show, hidden ones included.
awaitable<Outcome> rows_command(Services s, dispatch::Request) {
    auto loaded = co_await load_addons(s);
    Json out = Json::array();
    // Unlike the rebuild, this neither removes hidden rows nor cuts the list to kMaxRows, so it
    // can be longer than the home screen.
    for (const auto& row :
         apply_home_layout(get_layout(*s.records, *s.prefs), row_candidates(loaded))) {
        Json item = Json::object();
        item["key"] = row_key(row.ref);
        item["title"] = row.title;
        item["defaultTitle"] = default_row_title(row.ref);
        item["addonName"] = row.ref.manifest.name;
        item["hidden"] = row.hidden;
        out.push_back(std::move(item));
    }
    co_return out;
}

awaitable<Outcome> slides(Services s, dispatch::Request) {
    co_return co_await handle_ambient_slides(std::move(s));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::home_reload, dispatch::with(services, reload));
    table.add(names::cmd::home_layout, dispatch::with(services, layout));
    table.add(names::cmd::home_setLayout, dispatch::with(services, set_layout_command));
    table.add(names::cmd::home_rows, dispatch::with(services, rows_command));
    table.add(names::cmd::ambient_slides, dispatch::with(services, slides));
}

} // namespace vt::home
