/*
 * Turns recently aired calendar entries into one-time events. A spawned task sleeps, runs a check
 * and sleeps again until a sleep reports false. Each check works on a copy of the completed
 * calendar, picks the entries inside the alert window and compares their video ids with the list
 * kept in the preferences. New ids are appended and saved even when no event goes out, so the
 * saved list is the only memory between checks.
 */
#include "episodes/alerts.h"
#include "names/episodes.h"

#include "dispatch/bridge.h"
#include "episodes/calendar.h"
#include "runtime/clock.h"
#include "runtime/lenient.h"
#include "store/prefs_store.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::episodes {
namespace {

using lenient::member;

Json copy_or_null(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return v ? *v : Json(nullptr);
}

std::optional<std::string> text_of(const Json* obj, const char* key) {
    if (!obj) return std::nullopt;
    const Json* v = member(*obj, key);
    return v ? lenient::value_text(*v) : std::nullopt;
}

std::optional<std::int64_t> integer_of(const Json* obj, const char* key) {
    if (!obj) return std::nullopt;
    const Json* v = member(*obj, key);
    return v ? lenient::arg_i64(*v) : std::nullopt;
}

// Tests presence alone: a malformed "_alerted" still counts as an earlier check, though
// read_alerted gives nothing for it.
bool has_alerted_key(store::PrefsStore& prefs) {
    return prefs.read(
        [](const store::PrefsData& d) { return member(d.player, "_alerted") != nullptr; });
}

awaitable<void> alerts_task(Services s, async::CancelToken token) {
    // A wait as a statement of its own: GCC 12 miscompiles one in a loop's condition.
    bool slept = co_await async::sleep_for(kAlertsFirstCheck, token);
    while (slept) {
        check_new_episodes(s);
        slept = co_await async::sleep_for(kAlertsEvery, token);
    }
}

} // namespace

Json new_episode_event(const Json& entry) {
    const Json* video = member(entry, "video");
    const Json* series = member(entry, "series");
    auto season = integer_of(video, "season");
    auto episode = integer_of(video, "episode");
    // "number" stands in only when "episode" gives no integer.
    if (!episode) episode = integer_of(video, "number");
    auto name = text_of(video, "title");
    if (!name) name = text_of(video, "name");
    std::vector<std::string> parts;
    if (season && episode) parts.push_back(fmt::format("S{}:E{}", *season, *episode));
    if (name && !name->empty()) parts.push_back(*name);
    Json out = Json::object();
    out["series"] = copy_or_null(entry, "series");
    out["video"] = copy_or_null(entry, "video");
    out["title"] = "New episode: " + text_of(series, "name").value_or("");
    // Season 2, episode 5, named "Pilot" gives "S2:E5 · Pilot"; with one part there is no
    // separator, with none the body is empty.
    out["body"] = fmt::format("{}", fmt::join(parts, " \u00B7 "));
    return out;
}

std::optional<std::vector<std::string>> read_alerted(store::PrefsStore& prefs) {
    return prefs.read([](const store::PrefsData& d) -> std::optional<std::vector<std::string>> {
        const Json* list = member(d.player, "_alerted");
        if (!list || !list->is_array()) return std::nullopt;
        std::vector<std::string> ids;
        for (const auto& v : *list)
            if (v.is_string() || v.is_number() || v.is_boolean())
                if (auto text = lenient::value_text(v)) ids.push_back(std::move(*text));
        return ids;
    });
}

void save_alerted(store::PrefsStore& prefs, const std::vector<std::string>& ids) {
    Json list = Json::array();
    for (const auto& id : ids)
        list.push_back(id);
    store::update_prefs(prefs, [&](store::PrefsData& d) {
        store::set_pref_key(d.player, "_alerted", std::move(list));
    });
}

void check_new_episodes(const Services& s) {
    auto calendar = completed_calendar(*s.calendar);
    // A calendar still being built has no completed body, so this check records nothing and the
    // next one tries again.
    if (!calendar) return;
    const std::int64_t now = s.now_ms();
    // These point into `calendar`, which must stay alive and unchanged until the loop below ends.
    std::vector<const Json*> recent;
    if (const Json* list = member(*calendar, "episodes"); list && list->is_array())
        for (const auto& e : *list) {
            auto airs = integer_of(&e, "airsAt");
            // An entry airing exactly now counts, one exactly 48 hours old does not.
            if (airs && *airs <= now && now - *airs < kAlertWindowMs) recent.push_back(&e);
        }
    const bool first = !has_alerted_key(*s.prefs);
    auto alerted = read_alerted(*s.prefs).value_or(std::vector<std::string>{});
    // Silence skips only the event: the ids are still recorded, so turning alerts on later does
    // not announce them.
    const bool silent = first || !(s.alerts_on && s.alerts_on());
    bool changed = false;
    for (const Json* e : recent) {
        auto id = text_of(member(*e, "video"), "id");
        if (!id || std::find(alerted.begin(), alerted.end(), *id) != alerted.end()) continue;
        // Appended at once, so a second entry with the same id in this check is skipped too.
        alerted.push_back(*id);
        changed = true;
        if (!silent) bridge::emit(names::event::newEpisode, new_episode_event(*e));
    }
    // A first check saves even an empty list, since the key's presence is what ends the silent
    // first run.
    if (!changed && !first) return;
    // New ids go to the end, so the oldest are dropped: of 403, the first 3.
    if (alerted.size() > kAlertedKept)
        alerted.erase(alerted.begin(), alerted.end() - std::ptrdiff_t(kAlertedKept));
    save_alerted(*s.prefs, alerted);
}

void start_episode_alerts(AlertsTask& task, Services s) {
    if (!task.claim()) return;
    async::spawn([s = std::move(s)](async::CancelToken token) { return alerts_task(s, token); });
}

} // namespace vt::episodes
