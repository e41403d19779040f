#include "player/subtitle_choice.h"

#include "runtime/lenient.h"
#include "store/prefs_store.h"

namespace vt::player::player_settings {

void set_subtitle_choice(store::PrefsStore& prefs, const std::string& meta_id,
                         const std::string& language) {
    store::update_prefs(prefs, [&](store::PrefsData& data) {
        store::set_pref_key(data.subtitle_choice, meta_id, language);
        // Oldest first, and the others keep their order: not remove_pref_key, which would move
        // the newest choice into the gap.
        while (data.subtitle_choice.size() > kMaxSubtitleChoices)
            data.subtitle_choice.erase(data.subtitle_choice.begin());
    });
}

std::optional<std::string> subtitle_choice(store::PrefsStore& prefs, const std::string& meta_id) {
    return prefs.read([&](const store::PrefsData& data) -> std::optional<std::string> {
        const Json* choice = lenient::member(data.subtitle_choice, meta_id);
        if (!choice || !choice->is_string()) return std::nullopt;
        return choice->get<std::string>();
    });
}

} // namespace vt::player::player_settings
