/*
 * Binds the catalogue's command names to the code that answers them. Each row lists the arguments
 * it declares, and its function picks the services the handler needs and awaits it. The TMDB key
 * is the one piece of state written here: set_key stores it in the records, where status looks it
 * up. The two title look-ups are registered by a function of their own, which register_commands
 * calls as well, so one table needs just one of the two calls.
 */
#include "catalog/commands.h"
#include "names/catalog.h"

#include "catalog/discover.h"
#include "catalog/images.h"
#include "catalog/search.h"
#include "catalog/tmdb.h"
#include "catalog/warnings.h"
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "dispatch/key_status.h"
#include "http/endpoints.h"
#include "profiles/kids.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/record_store.h"

namespace vt::catalog {
namespace {

awaitable<Outcome> status(Services s, dispatch::Request) {
    co_return dispatch::key_status(tmdb::api_key(s.records));
}

// Tries the key against TMDB before storing it, so a refused key or a failed request leaves the
// stored one as it was. The key is trimmed first, and the trimmed text is what gets tested and
// saved.
awaitable<Outcome> set_key(Services s, dispatch::Request, dispatch::Args a) {
    auto key = std::string(text::trim(a.text("key")));
    // A blank key, such as one of spaces only, puts nullopt in the record without asking TMDB.
    if (key.empty()) {
        store::put(s.records, std::string(tmdb::kKeyRecord), std::nullopt);
        co_return Json(nullptr);
    }
    auto answer = co_await tmdb::request(s.client, key, "/configuration", {});
    if (!answer) {
        // Status 401 means the key itself was refused, so the user is told where to find the right
        // one; other failures pass on the request's own message.
        if (answer.error().status == 401)
            co_return tl::unexpected(
                "TMDB didn't accept that key. Copy the API key (or the read access token) from " +
                endpoints::address(endpoints::Service::TmdbSite) + " \u203A Settings \u203A API.");
        co_return tl::unexpected(std::move(answer.error().message));
    }
    store::put(s.records, std::string(tmdb::kKeyRecord), Json(key));
    co_return Json(nullptr);
}

awaitable<Outcome> image(Services s, dispatch::Request, dispatch::Args a) {
    co_return json::or_null(co_await images::handle_image(s.images, a.take_text("url")));
}

awaitable<Outcome> meta_find(TitleServices s, dispatch::Request, dispatch::Args a) {
    co_return co_await find_title(s, a.text("type"), a.text("id"));
}

// "mustContain" isn't among the arguments this row declares, so it is read from the raw request
// and handed on as an optional.
awaitable<Outcome> series_meta(TitleServices s, dispatch::Request req, dispatch::Args a) {
    co_return co_await series_title(s, a.text("id"), lenient::value_text(req.args, "mustContain"));
}

awaitable<Outcome> search_command(Services s, dispatch::Request, dispatch::Args a) {
    auto query = a.take_text("query");
    // Filled by position: the order here must follow the members of search::Services.
    search::Services services{s.records, s.prefs, s.manifests, s.client, s.tmdb};
    auto items = co_await search::handle_search(services, std::move(query));
    co_return media::metas_to_value(items);
}

awaitable<Outcome> discover_command(Services s, dispatch::Request req) {
    discover::Services services{s.records, s.prefs, s.client, s.tmdb, s.dubs};
    co_return co_await discover::handle_discover(services, std::move(req.args));
}

awaitable<Outcome> warnings_command(Services s, dispatch::Request, dispatch::Args a) {
    warnings::Services services{s.records, s.prefs, s.client, *s.warnings};
    co_return co_await warnings::handle_warnings(services, a.take_meta("meta"));
}

} // namespace

void register_title_commands(dispatch::CommandTable& table, TitleServices services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::meta_find, {arg::text("type"), arg::text("id")},
              dispatch::with(services, meta_find));
    table.add(names::cmd::series_meta, {arg::text("id")}, dispatch::with(services, series_meta));
}

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::tmdb_status, dispatch::with(services, status));
    // The key serves the whole household.
    table.add(names::cmd::tmdb_setKey, {arg::text("key", "")}, dispatch::with(services, set_key),
              profiles::household_guard(services.records, services.prefs));
    table.add(names::cmd::image, {arg::text("url")}, dispatch::with(services, image));
    // TitleServices is filled by position too, so a change to the order of its members has to be
    // repeated here.
    register_title_commands(table, {services.records, services.prefs, services.manifests,
                                    services.series, services.tmdb});
    table.add(names::cmd::search, {arg::text("query", "")},
              dispatch::with(services, search_command));
    table.add(names::cmd::discover, dispatch::with(services, discover_command));
    table.add(names::cmd::warnings, {arg::meta("meta")},
              dispatch::with(services, warnings_command));
}

} // namespace vt::catalog
