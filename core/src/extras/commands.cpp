/*
 * Binds the extras commands to the functions that do the work. register_commands adds a row for
 * each handler together with the services it needs; the handlers unpack the arguments, call into
 * the ratings or search history code and turn the result into an Outcome. The rating commands
 * share one cache, so a newly stored key can empty what earlier lookups left there.
 */
#include "extras/commands.h"
#include "names/extras.h"

#include "dispatch/command_table.h"
#include "dispatch/key_status.h"
#include "extras/ratings.h"
#include "extras/search_history.h"
#include "profiles/current.h"
#include "profiles/kids.h"

namespace vt::extras {
namespace {

RatingsServices ratings_services(const Services& s) {
    return {s.records, s.client, s.ratings};
}

// The handlers that wait take Services by value: the coroutine keeps its own copy while suspended.
// The stores inside are references and must outlive it.
awaitable<Outcome> set_key(Services s, dispatch::Request, dispatch::Args a) {
    auto done = co_await set_mdblist_key(ratings_services(s), a.take_text("key"));
    if (!done) co_return tl::unexpected(std::move(done.error()));
    co_return Json(nullptr);
}

awaitable<Outcome> status(Services s, dispatch::Request) {
    co_return dispatch::key_status(mdblist_key(s.records));
}

awaitable<Outcome> ratings_command(Services s, dispatch::Request, dispatch::Args a) {
    co_return co_await ratings(ratings_services(s), a.take_text("type"), a.take_text("id"));
}

// The recent searches are the household's: a kids profile neither sees them nor adds to them.
bool kids_profile(const Services& s) {
    // Asked anew for each command, not once at registration, because the current profile can
    // change in between.
    return profiles::current(s.records, s.prefs).kids;
}

awaitable<Outcome> history(Services s, dispatch::Request) {
    if (kids_profile(s)) co_return Json::array();
    co_return search_history(s.prefs);
}

awaitable<Outcome> remember(Services s, dispatch::Request, dispatch::Args a) {
    // A kids profile's search is dropped silently: the caller gets the same null as for one that
    // was kept.
    if (!kids_profile(s)) remember_search(s.prefs, a.text("query"));
    co_return Json(nullptr);
}

awaitable<Outcome> clear_history(Services s, dispatch::Request) {
    clear_search_history(s.prefs);
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    // Must come before the rows are added, so that set_key clears the very cache that
    // ratings_command fills.
    if (!services.ratings) services.ratings = std::make_shared<RatingsCache>();
    // The key serves the whole household.
    table.add(names::cmd::mdblist_setKey, {arg::text("key", "")}, dispatch::with(services, set_key),
              profiles::household_guard(services.records, services.prefs));
    table.add(names::cmd::mdblist_status, dispatch::with(services, status));
    table.add(names::cmd::ratings, {arg::text("type"), arg::text("id")},
              dispatch::with(services, ratings_command));
    table.add(names::cmd::search_history, dispatch::with(services, history));
    table.add(names::cmd::search_remember, {arg::text("query", "")},
              dispatch::with(services, remember));
    table.add(names::cmd::search_clearHistory, dispatch::with(services, clear_history));
}

} // namespace vt::extras
