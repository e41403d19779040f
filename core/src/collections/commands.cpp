#include "collections/commands.h"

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

awaitable<Outcome> folder(Services s, dispatch::Request req) {
    auto id = dispatch::required_text(req.args, "id");
    if (!id) co_return tl::unexpected(std::move(id.error()));
    co_return co_await handle_folder(s, std::move(*id));
}

awaitable<Outcome> import_pack(Services s, dispatch::Request req) {
    auto input = dispatch::required_text(req.args, "input");
    if (!input) co_return tl::unexpected(std::move(input.error()));
    co_return co_await handle_import(s, std::move(*input));
}

awaitable<Outcome> remove_row(Services s, dispatch::Request req) {
    auto pack = dispatch::required_text(req.args, "pack");
    if (!pack) co_return tl::unexpected(std::move(pack.error()));
    remove_pack({s.records, s.prefs}, std::string(text::trim(*pack)));
    co_return Json(nullptr);
}

awaitable<Outcome> set_builtin_row(Services s, dispatch::Request req) {
    set_builtin({s.records, s.prefs}, lenient::value_bool(req.args, "on").value_or(true));
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("collections.list", dispatch::with(services, list));
    table.add("collections.folder", dispatch::with(services, folder));
    table.add("collections.import", dispatch::with(services, import_pack));
    table.add("collections.remove", dispatch::with(services, remove_row));
    table.add("collections.setBuiltin", dispatch::with(services, set_builtin_row));
}

} // namespace vt::collections
