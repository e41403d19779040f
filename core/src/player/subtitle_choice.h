// The subtitle language last chosen per title: the preference "subtitle_choice", an object from
// title id to language text in the order the titles were first chosen, at most 300 titles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vt::store {
struct PrefsStore;
}

namespace vt::player::player_settings {

inline constexpr std::size_t kMaxSubtitleChoices = 300;

// Stores language under meta_id (a new title goes last, a known one keeps its place) and saves;
// past 300 titles the one chosen first goes.
void set_subtitle_choice(store::PrefsStore& prefs, const std::string& meta_id,
                         const std::string& language);

// The language stored for the title when it is a text.
std::optional<std::string> subtitle_choice(store::PrefsStore& prefs, const std::string& meta_id);

} // namespace vt::player::player_settings
