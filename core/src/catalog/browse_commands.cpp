/*
 * Adapts the "search", "discover" and "warnings" commands to the catalogue's handlers. Each row
 * takes its arguments from the raw request, picks the services its handler needs and awaits it;
 * search also turns the found titles into JSON.
 */
#include "catalog/browse_commands.h"

#include "catalog/discover.h"
#include "catalog/search.h"
#include "catalog/warnings.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "runtime/lenient.h"

namespace vt::catalog {
namespace {

awaitable<Outcome> search_command(BrowseServices s, dispatch::Request req) {
    auto query = lenient::value_text(req.args, "query").value_or("");
    search::Services services{s.records, s.prefs, s.manifests, s.client, s.tmdb};
    auto items = co_await search::handle_search(services, std::move(query));
    co_return media::metas_to_value(items);
}

awaitable<Outcome> discover_command(BrowseServices s, dispatch::Request req) {
    discover::Services services{s.records, s.prefs, s.client, s.tmdb, s.dubs};
    co_return co_await discover::handle_discover(services, std::move(req.args));
}

// An unusable "meta" ends the command with the parser's error before the handler runs. The
// by-value s keeps its share of the warnings cache for as long as the handler is awaited.
awaitable<Outcome> warnings_command(BrowseServices s, dispatch::Request req) {
    auto meta = dispatch::meta_arg(req.args, "meta");
    if (!meta) co_return tl::unexpected(std::move(meta.error()));
    warnings::Services services{s.records, s.prefs, s.client, *s.warnings};
    co_return co_await warnings::handle_warnings(services, std::move(*meta));
}

} // namespace

// The records, prefs, manifests and tmdb members are references, so those objects must outlive the
// rows.
void register_browse_commands(dispatch::CommandTable& table, BrowseServices services) {
    table.add("search", dispatch::with(services, search_command));
    table.add("discover", dispatch::with(services, discover_command));
    table.add("warnings", dispatch::with(services, warnings_command));
}

} // namespace vt::catalog
