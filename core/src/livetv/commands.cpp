// The rows read their arguments before the handler; "url", "epgUrl", "username" and "password"
// are trimmed, "name" and "server" taken as given, and an absent kind is "m3u".
#include "livetv/commands.h"
#include "names/livetv.h"

#include "dispatch/command_table.h"
#include "livetv/channels.h"
#include "livetv/filters.h"
#include "livetv/guide.h"
#include "livetv/hockey.h"
#include "livetv/refresh.h"
#include "livetv/sources.h"
#include "runtime/lenient.h"
#include "runtime/text.h"

#include <limits>

namespace vt::livetv {
namespace {

awaitable<Outcome> state_row(Services s, dispatch::Request, dispatch::Args) {
    co_return build_state(*s.state());
}

awaitable<Outcome> add_source_row(Services s, dispatch::Request, dispatch::Args a) {
    const auto trimmed = [&](std::string_view key) { return std::string(text::trim(a.text(key))); };
    Source source;
    source.kind = a.take_text("kind");
    source.name = a.take_text("name");
    source.url = trimmed("url");
    source.epgUrl = trimmed("epgUrl");
    source.server = a.take_text("server");
    source.username = trimmed("username");
    source.password = trimmed("password");
    co_return co_await handle_add_source(s.state(), std::move(source));
}

awaitable<Outcome> remove_source_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return co_await handle_remove_source(s.state(), a.take_text("id"));
}

// The member as it is; absent reads as null.
dispatch::Arg any_value(std::string_view name) {
    auto a = dispatch::arg::value(name);
    a.absent = dispatch::ArgValue(Json());
    return a;
}

// The text elements of an array in order; anything else reads as an empty list.
std::vector<std::string> text_elements(const Json& list) {
    std::vector<std::string> out;
    if (list.is_array())
        for (const auto& element : list)
            if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

// No array, no countries: every country is shown.
awaitable<Outcome> set_countries_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return co_await handle_set_countries(s.state(), text_elements(a.value("countries")));
}

awaitable<Outcome> set_english_only_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return co_await handle_set_english_only(s.state(), a.flag("on"));
}

// Ids given as numbers are skipped, not turned into text.
awaitable<Outcome> guide_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return handle_guide(*s.state(), text_elements(a.value("ids")), a.integer("from"),
                           a.integer("to"));
}

// Written as text: the reply of a large list is megabytes, which a value would hold twice.
awaitable<dispatch::TextOutcome> channels_row(Services s, dispatch::Request, dispatch::Args) {
    co_return dispatch::JsonText{channels_text(*s.state())};
}

awaitable<Outcome> favorite_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return handle_favorite(*s.state(), a.text("id"), a.flag("on"));
}

awaitable<Outcome> play_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return handle_play(*s.state(), a.text("id"));
}

awaitable<Outcome> catchup_row(Services s, dispatch::Request, dispatch::Args a) {
    co_return handle_catchup(*s.state(), a.text("id"), a.integer("start"), a.integer("end"));
}

awaitable<Outcome> hockey_row(Services s, dispatch::Request, dispatch::Args) {
    co_return handle_hockey(*s.state());
}

// Answers at once; the pass reports through the "livetv" events.
awaitable<Outcome> refresh_row(Services s, dispatch::Request, dispatch::Args) {
    spawn_refresh(s.state(), true);
    co_return Json(nullptr);
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    namespace arg = dispatch::arg;
    table.add(names::cmd::livetv_state, {}, dispatch::with(services, state_row));
    table.add(names::cmd::livetv_addSource,
              {arg::text("kind", "m3u"), arg::text("name", ""), arg::text("url", ""),
               arg::text("epgUrl", ""), arg::text("server", ""), arg::text("username", ""),
               arg::text("password", "")},
              dispatch::with(services, add_source_row));
    table.add(names::cmd::livetv_removeSource, {arg::text("id")},
              dispatch::with(services, remove_source_row));
    table.add(names::cmd::livetv_setCountries, {any_value("countries")},
              dispatch::with(services, set_countries_row));
    table.add(names::cmd::livetv_setEnglishOnly, {arg::flag("on", false)},
              dispatch::with(services, set_english_only_row));
    table.add(names::cmd::livetv_guide,
              {any_value("ids"), arg::integer("from", 0),
               arg::integer("to", std::numeric_limits<std::int64_t>::max())},
              dispatch::with(services, guide_row));
    table.add(names::cmd::livetv_refresh, {}, dispatch::with(services, refresh_row));
    table.add_written(names::cmd::livetv_channels, {}, dispatch::with(services, channels_row));
    table.add(names::cmd::livetv_favorite, {arg::text("id"), arg::flag("on", true)},
              dispatch::with(services, favorite_row));
    table.add(names::cmd::livetv_play, {arg::text("id")}, dispatch::with(services, play_row));
    table.add(names::cmd::livetv_catchup,
              {arg::text("id"), arg::integer("start"), arg::integer("end")},
              dispatch::with(services, catchup_row));
    table.add(names::cmd::livetv_hockey, {}, dispatch::with(services, hockey_row));
    table.set_ready("livetv.", [get = services.state] { return get && get() != nullptr; });
}

} // namespace vt::livetv
