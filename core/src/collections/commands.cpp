/*
 * Connects the "collections.*" commands to the functions that do the work. register_commands
 * enters each row in the command table with its arguments, and dispatch::with ties the handler to
 * the services. Listing, opening a folder and importing await a handler and pass its outcome on,
 * while removing a pack and switching the built-in rails act on the stored record and answer null.
 */
#include "collections/commands.h"
#include "names/collections.h"

#include "collections/folders.h"
#include "collections/import.h"
#include "collections/record.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

namespace vt::collections {
namespace {

awaitable<Outcome> list(Services s, dispatch::Request) {
    co_return co_await handle_list(s);
}

awaitable<Outcome> folder(Services s, dispatch::Request, dispatch::Args a) {
    // The name asked for here must match the one declared for this command in register_commands.
    co_return co_await handle_folder(s, a.take_text("id"));
}

awaitable<Outcome> import_pack(Services s, dispatch::Request, dispatch::Args a) {
    co_return co_await handle_import(s, a.take_text("input"));
}

awaitable<Outcome> remove_row(Services s, dispatch::Request, dispatch::Args a) {
    // Spaces around the pack id are trimmed before the lookup. The reply is null whatever
    // remove_pack found.
    remove_pack({s.records, s.prefs}, std::string(text::trim(a.text("pack"))));
    co_return Json(nullptr);
}

awaitable<Outcome> set_builtin_row(Services s, dispatch::Request, dispatch::Args a) {
    set_builtin({s.records, s.prefs}, a.flag("on"));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::collections_list, dispatch::with(services, list));
    table.add(names::cmd::collections_folder, {arg::text("id")}, dispatch::with(services, folder));
    table.add(names::cmd::collections_import, {arg::text("input")},
              dispatch::with(services, import_pack));
    table.add(names::cmd::collections_remove, {arg::text("pack")},
              dispatch::with(services, remove_row));
    table.add(names::cmd::collections_setBuiltin, {arg::flag("on", true)},
              dispatch::with(services, set_builtin_row));
}

} // namespace vt::collections
