/*
 * Keeps the table of player settings, and reads, checks and stores values against it. A read
 * starts from the defaults and lays over them the saved values that pass their rule, so a bad
 * saved value can't reach a caller of current_settings or get_setting. A write goes through the
 * same check, is stored, and is then published as the whole settings object.
 */
#include "player/settings.h"
#include "names/player.h"

#include "dispatch/bridge.h"
#include "store/prefs_store.h"

#include <algorithm>
#include <array>
#include <span>

namespace vt::player::player_settings {
namespace {

// What a key accepts beyond its default's kind.
struct Rule {
    // As the initial value, same_kind is what a row with {} gets: anything of the same JSON kind
    // as its default.
    enum Type { same_kind, range, choice, language } type = same_kind;
    double low = 0, high = 0;                  // range, inclusive
    // Only a view: the list behind it must live as long as the table, as the constant arrays below
    // do.
    std::span<const std::string_view> choices; // choice, exact and case-sensitive
};

// One row. default_json is JSON source, so a text default carries its own quotes inside the raw
// literal, and its kind decides what a same_kind rule accepts.
struct Setting {
    std::string_view key;
    std::string_view default_json;
    Rule rule;
};

constexpr Rule range(double low, double high) {
    return {Rule::range, low, high, {}};
}

constexpr Rule one_of(std::span<const std::string_view> choices) {
    return {Rule::choice, 0, 0, choices};
}

constexpr Rule kLanguage{Rule::language, 0, 0, {}};

constexpr std::string_view kSubtitleStarts[] = {"remember", "off"};
constexpr std::string_view kSkipIntros[] = {"off", "auto", "button"};
constexpr std::string_view kExternalPlayers[] = {"", "vlc", "mpv", "mpc", "custom"};
constexpr std::string_view kThemes[] = {"forest", "orchid", "ocean", "ember", "dusk", "mono"};

// The table, in the order of the settings object. 44, 48 and 10 are integers; 0.0 and 1.0 reals.
constexpr Setting kSettings[] = {
    {"subtitleSize", "44", range(20, 96)},
    {"subtitleColor", R"("#FFFFFF")", {}},
    {"subtitleBackground", "0.0", range(0, 1)},
    {"subtitlePosition", "48", range(0, 400)},
    {"subtitleBold", "true", {}},
    {"subtitleLanguage", R"("eng")", {}},
    {"subtitleStart", R"("remember")", one_of(kSubtitleStarts)},
    {"skipIntro", R"("button")", one_of(kSkipIntros)},
    {"upNext", "true", {}},
    {"upNextSeconds", "10", range(3, 60)},
    {"nightMode", "false", {}},
    {"discord", "true", {}},
    {"audioLanguage", R"("eng")", kLanguage},
    {"hideSpoilers", "false", {}},
    {"episodeAlerts", "true", {}},
    {"uiZoom", "1.0", range(0.7, 1.8)},
    {"externalPlayer", R"("")", one_of(kExternalPlayers)},
    {"externalPlayerPath", R"("")", {}},
    {"streamInfo", "false", {}},
    {"contentWarnings", "true", {}},
    {"matchRefreshRate", "false", {}},
    {"hoverPreviews", "true", {}},
    {"hoverTrailers", "false", {}},
    {"theme", R"("dusk")", one_of(kThemes)},
    {"trueBlack", "false", {}},
    {"downloadFolder", R"("")", {}},
    {"autoSubSync", "false", {}},
    {"torrentDirect", "false", {}},
    {"cachedOnly", "false", {}},
    {"autoplay", "true", {}},
};

// Built from the table at the first call; the language makes threads that arrive together wait for
// that one build, and afterwards the object is only read.
const Json& defaults() {
    // Never destroyed: a background task that publishes the settings may still be reading them
    // while the process exits.
    static const Json& made = *new Json([] {
        Json object = Json::object();
        for (const auto& s : kSettings)
            object[std::string(s.key)] = Json::parse(s.default_json);
        return object;
    }());
    return made;
}

// Integers and reals are one kind, as the settings compare numbers as reals.
bool same_kind(const Json& a, const Json& b) {
    return (a.is_number() && b.is_number()) || a.type() == b.type();
}

// fallback, the key's default, matters only to same_kind; the other rules check the value's kind
// themselves.
bool allows(const Rule& rule, const Json& value, const Json& fallback) {
    switch (rule.type) {
    case Rule::range: {
        if (!value.is_number()) return false;
        const double v = value.get<double>();
        // Both ends pass: for range(20, 96) 20 and 96 are accepted and 96.5 is not. 44.5 passes as
        // well, although the default is an integer.
        return v >= rule.low && v <= rule.high;
    }
    case Rule::choice:
        return value.is_string() &&
               std::find(rule.choices.begin(), rule.choices.end(),
                         value.get_ref<const std::string&>()) != rule.choices.end();
    case Rule::language: {
        if (!value.is_string()) return false;
        const auto& text = value.get_ref<const std::string&>();
        // Only the length in bytes is checked, not a list of languages: "en" and "eng" pass,
        // "english" doesn't.
        return text == "original" || text.size() == 2 || text.size() == 3;
    }
    case Rule::same_kind:
        break;
    }
    return same_kind(value, fallback);
}

// Null marks a key that isn't in the table. Other results point into the constant table and stay
// valid.
const Setting* find_setting(std::string_view key) {
    auto it = std::find_if(std::begin(kSettings), std::end(kSettings),
                           [&](const Setting& s) { return s.key == key; });
    return it == std::end(kSettings) ? nullptr : it;
}

} // namespace

Json default_settings() {
    return defaults();
}

bool validate_setting(std::string_view key, const Json& value) {
    const Setting* setting = find_setting(key);
    // The lookup comes first because reading a constant object with [] needs a key that exists; an
    // unknown key ends at the && with false.
    return setting && allows(setting->rule, value, defaults()[std::string(key)]);
}

// What is stored, unchecked: it may hold keys outside the table or values their rules refuse,
// which current_settings leaves out.
Json saved_settings(store::PrefsStore& prefs) {
    return prefs.read([](const store::PrefsData& data) { return data.player; });
}

Json current_settings(store::PrefsStore& prefs) {
    Json settings = defaults();
    const Json saved = saved_settings(prefs);
    // Without a saved object the defaults stand as they are.
    if (!saved.is_object()) return settings;
    // A refused value is passed over, not deleted: a saved subtitleSize of 200 reads as 44 and
    // stays in the preferences.
    for (auto it = saved.begin(); it != saved.end(); ++it)
        if (validate_setting(it.key(), *it)) settings[it.key()] = *it;
    return settings;
}

// An unknown key gives null. A known one has a value even when nothing was saved, since the
// defaults fill it in.
Json get_setting(store::PrefsStore& prefs, std::string_view key) {
    if (!find_setting(key)) return nullptr;
    return current_settings(prefs)[std::string(key)];
}

// Doesn't check the value; a caller other than set_setting has to validate first, or
// current_settings will ignore what was stored.
void store_setting(store::PrefsStore& prefs, const std::string& key, Json value) {
    store::update_prefs(prefs, [&](store::PrefsData& data) {
        store::set_pref_key(data.player, key, std::move(value));
    });
}

tl::expected<void, std::string> set_setting(store::PrefsStore& prefs, const std::string& key,
                                            const Json& value) {
    // A refused value leaves the preferences untouched and publishes nothing.
    if (!validate_setting(key, value))
        return tl::unexpected(key + " can't be set to " + json::dump(value));
    store_setting(prefs, key, value);
    // Has to follow the store: current_settings reads the preferences again and would otherwise
    // publish the old value.
    bridge::emit_state(names::event::playerSettings, current_settings(prefs));
    return {};
}

} // namespace vt::player::player_settings
