// The recent searches: one list for the whole installation, newest first, at most 10 texts, no
// two equal without regard to ASCII case. It sits in the preferences' "player" object under
// "_searchHistory", which the player settings never show.
#pragma once

#include "runtime/json.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vt::store {
struct PrefsStore;
}

namespace vt::extras {

inline constexpr std::string_view kHistoryKey = "_searchHistory";
inline constexpr std::size_t kHistoryLength = 10;

// "search.history": the stored value as it stands when it is an array, else [].
Json search_history(store::PrefsStore& prefs);

// "search.remember": the trimmed query (2 characters at least, else nothing) put first, an
// entry equal to it without regard to ASCII case removed, the first 10 kept, and saved. The
// list is read and stored in one hold of the preferences lock, so overlapping calls keep both.
void remember_search(store::PrefsStore& prefs, std::string_view query);

// "search.clearHistory": the list removed and the preferences saved.
void clear_search_history(store::PrefsStore& prefs);

} // namespace vt::extras
