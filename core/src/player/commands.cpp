#include "player/commands.h"
#include "names/player.h"

#include "dispatch/args.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "player/settings.h"
#include "player/subtitle_choice.h"

namespace vt::player {
namespace {

// {} → the settings object.
awaitable<Outcome> handle_settings(Services s, dispatch::Request) {
    co_return player_settings::current_settings(s.prefs);
}

// {key, value} → null; an absent value is null, and fails validation with every key.
awaitable<Outcome> handle_set(Services s, dispatch::Request req, dispatch::Args a) {
    const auto& key = a.text("key");
    const Json* value = lenient::member(req.args, "value");
    auto set = player_settings::set_setting(s.prefs, key, value ? *value : Json(nullptr));
    if (!set) co_return tl::unexpected(set.error());
    if (s.changed) s.changed(key);
    co_return Json(nullptr);
}

// {metaId, language} → null; an absent or blank language is the empty text.
awaitable<Outcome> handle_set_choice(Services s, dispatch::Request, dispatch::Args a) {
    player_settings::set_subtitle_choice(s.prefs, a.text("metaId"), a.text("language"));
    co_return Json(nullptr);
}

// {metaId} → the language text, or null.
awaitable<Outcome> handle_choice(Services s, dispatch::Request, dispatch::Args a) {
    co_return json::or_null(player_settings::subtitle_choice(s.prefs, a.text("metaId")));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add(names::cmd::player_settings, dispatch::with(services, handle_settings));
    namespace arg = dispatch::arg;
    table.add(names::cmd::player_set, {arg::text("key")}, dispatch::with(services, handle_set));
    table.add(names::cmd::subtitles_setChoice, {arg::text("metaId"), arg::text("language", "")},
              dispatch::with(services, handle_set_choice));
    table.add(names::cmd::subtitles_choice, {arg::text("metaId")},
              dispatch::with(services, handle_choice));
}

void publish_settings(store::PrefsStore& prefs) {
    bridge::emit_state(names::event::playerSettings, player_settings::current_settings(prefs));
}

} // namespace vt::player
