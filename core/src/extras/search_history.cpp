/*
 * Keeps the recent searches inside the preferences' player object. Reading returns the stored
 * array untouched, while remembering and clearing go through update_prefs, where remembering
 * builds a fresh list and replaces the old one.
 */
#include "extras/search_history.h"

#include "runtime/lenient.h"
#include "runtime/text.h"
#include "runtime/utf8.h"
#include "store/prefs_store.h"

#include <vector>

namespace vt::extras {

Json search_history(store::PrefsStore& prefs) {
    return prefs.read([](const store::PrefsData& data) {
        const Json* stored = lenient::member(data.player, kHistoryKey);
        return stored && stored->is_array() ? *stored : Json::array();
    });
}

void remember_search(store::PrefsStore& prefs, std::string_view query) {
    const std::string typed(text::trim(query));
    // Characters count, not bytes: a lone "é" takes two bytes in UTF-8 but is still ignored.
    if (utf8::count_chars(typed) < 2) return;
    store::update_prefs(prefs, [&](store::PrefsData& data) {
        if (!data.player.is_object()) data.player = Json::object();
        // The new query already fills one place, so of ten stored entries that all differ from it,
        // the first nine stay.
        std::vector<std::string> list{typed};
        const Json* stored = lenient::member(data.player, kHistoryKey);
        for (auto& entry : lenient::string_values(stored ? *stored : Json()))
            if (list.size() < kHistoryLength && !text::iequals(entry, typed))
                list.push_back(std::move(entry));
        data.player[std::string(kHistoryKey)] = list;
    });
}

void clear_search_history(store::PrefsStore& prefs) {
    store::update_prefs(prefs, [](store::PrefsData& data) {
        if (data.player.is_object()) data.player.erase(std::string(kHistoryKey));
    });
}

} // namespace vt::extras
