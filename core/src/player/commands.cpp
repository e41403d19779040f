#include "player/commands.h"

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
awaitable<Outcome> handle_set(Services s, dispatch::Request req) {
    auto key = dispatch::required_text(req.args, "key");
    if (!key) co_return tl::unexpected(key.error());
    const Json* value = lenient::member(req.args, "value");
    auto set = player_settings::set_setting(s.prefs, *key, value ? *value : Json(nullptr));
    if (!set) co_return tl::unexpected(set.error());
    if (s.changed) s.changed(*key);
    co_return Json(nullptr);
}

// {metaId, language} → null; an absent or blank language is the empty text.
awaitable<Outcome> handle_set_choice(Services s, dispatch::Request req) {
    auto meta_id = dispatch::required_text(req.args, "metaId");
    if (!meta_id) co_return tl::unexpected(meta_id.error());
    const std::string language = lenient::value_text(req.args, "language").value_or("");
    player_settings::set_subtitle_choice(s.prefs, *meta_id, language);
    co_return Json(nullptr);
}

// {metaId} → the language text, or null.
awaitable<Outcome> handle_choice(Services s, dispatch::Request req) {
    auto meta_id = dispatch::required_text(req.args, "metaId");
    if (!meta_id) co_return tl::unexpected(meta_id.error());
    co_return json::or_null(player_settings::subtitle_choice(s.prefs, *meta_id));
}

} // namespace

void register_commands(dispatch::CommandTable& table, Services services) {
    table.add("player.settings", dispatch::with(services, handle_settings));
    table.add("player.set", dispatch::with(services, handle_set));
    table.add("subtitles.setChoice", dispatch::with(services, handle_set_choice));
    table.add("subtitles.choice", dispatch::with(services, handle_choice));
}

void publish_settings(store::PrefsStore& prefs) {
    bridge::emit_state("playerSettings", player_settings::current_settings(prefs));
}

} // namespace vt::player
