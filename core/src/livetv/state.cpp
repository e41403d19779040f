/*
 * Holds the one shared live TV state, reads and writes its settings in the preferences, and builds
 * the JSON that is published. init creates the state and starts its first pass; current hands it
 * out afterwards. Settings are read from the preferences at each use, so a saved change is seen by
 * the next reader. Readers turn missing or malformed values into empty ones, except
 * read_stored_sources, which reports an unreadable list so that writers can leave it alone.
 */
#include "livetv/state.h"

#include "livetv/refresh.h"
#include "runtime/cells.h"
#include "runtime/wall_clock.h"
#include "store/prefs_store.h"
#include "store/save.h"

namespace vt::livetv {
namespace {

constinit cells::Cell<std::shared_ptr<LiveTvState>> state_cell;

// A copy of the value under key, taken under the preferences lock.
std::optional<Json> stored_value(const LiveTvState& state, std::string_view key) {
    return state.prefs->read([&](const store::PrefsData& data) -> std::optional<Json> {
        // A missing key and settings that aren't an object look the same to the caller: no value.
        if (!data.iptv.is_object()) return std::nullopt;
        const auto it = data.iptv.find(key);
        if (it == data.iptv.end()) return std::nullopt;
        return *it;
    });
}

std::string summary_detail(const Source& s) {
    if (is_xtream(s)) return s.server + " \u00B7 " + s.username;
    // Cut at the first "?" because the query may hold credentials; without one, find gives npos
    // and the whole address stays. The Xtream form above leaves out the password.
    return s.url.substr(0, s.url.find('?'));
}

} // namespace

LiveTvState::LiveTvState(fs::path folder_, std::shared_ptr<store::PrefsStore> prefs_, Seams seams_)
    : folder(std::move(folder_)), prefs(std::move(prefs_)), seams(std::move(seams_)) {}

std::int64_t LiveTvState::now_ms() const {
    return seams.wall ? seams.wall() : wall_ms();
}

std::shared_ptr<LiveTvState> current() {
    const auto* state = state_cell.get();
    // Null until init has set the cell.
    return state ? *state : nullptr;
}

std::shared_ptr<LiveTvState> init(std::shared_ptr<store::PrefsStore> prefs, fs::path cache_dir,
                                  Seams seams) {
    // Playlist addresses carry credentials: the folder is its owner's alone.
    auto folder = cache_dir / "livetv";
    save::make_private_dir(folder);
    auto made = std::make_shared<LiveTvState>(folder, std::move(prefs), std::move(seams));
    // The start's pass is under way from the moment the state answers: a guide asked before
    // the pass's first step is still loading, not a guide without programmes.
    const bool any = !load_sources(*made).empty();
    // The mark has to be followed by spawn_begun_refresh, as only a pass clears it. If another
    // state wins below, this one is dropped along with its mark.
    if (any) begin_refresh(*made, false);
    state_cell.set(made);
    // Read back rather than assumed, because the cell may still hold an earlier state; comparing
    // the pointers tells which one stayed.
    auto state = current();
    if (state != made) {
        // A state made before stays the one; it asks for its pass as before.
        if (!load_sources(*state).empty()) spawn_refresh(state, false);
    } else if (any) {
        // spawn_refresh wouldn't do here: begin_refresh would find loading already true and only
        // queue the request, and no pass would ever start.
        spawn_begun_refresh(state, false);
    }
    return state;
}

StoredSources read_stored_sources(const LiveTvState& state) {
    auto value = stored_value(state, "sources");
    if (!value) return {};
    auto sources = read_sources_value(*value);
    // Kept apart from an absent list. Whoever writes the list back must stop here, or saving would
    // replace the unreadable value with a nearly empty one.
    if (!sources) return {Stored::unreadable, {}};
    return {Stored::value, std::move(*sources)};
}

std::vector<Source> load_sources(const LiveTvState& state) {
    // An unreadable list comes out empty, so use this for reading only; code that saves the list
    // needs read_stored_sources.
    return read_stored_sources(state).sources;
}

std::vector<std::string> load_setting_list(const LiveTvState& state, std::string_view key) {
    auto value = stored_value(state, key);
    std::vector<std::string> out;
    if (!value || !value->is_array()) return out;
    for (const auto& element : *value) {
        // One element that isn't a string voids the whole list: ["US", 5] gives an empty list, not
        // "US" alone.
        if (!element.is_string()) return {};
        out.push_back(element.get<std::string>());
    }
    return out;
}

bool load_english_only(const LiveTvState& state) {
    auto value = stored_value(state, "englishOnly");
    // Only a stored true counts; a missing value or another type, such as 1 or "true", reads as
    // false.
    return value && value->is_boolean() && value->get<bool>();
}

void save_setting(store::PrefsStore& prefs, std::string_view key, Json value) {
    store::update_prefs(prefs, [&](store::PrefsData& data) {
        // Indexing by key needs an object. When there is one already, its other keys are kept.
        if (!data.iptv.is_object()) data.iptv = Json::object();
        data.iptv[std::string(key)] = std::move(value);
    });
}

void save_setting_list(store::PrefsStore& prefs, std::string_view key,
                       std::vector<std::string> list) {
    save_setting(prefs, key, Json(std::move(list)));
}

// Replaces the whole list, so hold settings_lock from the read it is based on until this returns.
void save_sources(const LiveTvState& state, const std::vector<Source>& sources) {
    save_setting(*state.prefs, "sources", write_sources_value(sources));
}

Json source_summaries(const std::vector<Source>& sources) {
    Json out = Json::array();
    for (const auto& s : sources) {
        Json summary = Json::object();
        summary["id"] = s.id;
        summary["kind"] = s.kind;
        summary["name"] = s.name;
        summary["detail"] = summary_detail(s);
        out.push_back(std::move(summary));
    }
    return out;
}

Json country_counts_json(const std::vector<CountryCount>& counts) {
    Json out = Json::array();
    for (const auto& c : counts)
        out.push_back(Json{{"code", c.code}, {"count", c.count}});
    return out;
}

Json build_state(const LiveTvState& state) {
    // Read before the locks: opening a sealed password reads the key file.
    Json sources = source_summaries(load_sources(state));
    std::lock_guard status(state.status_lock);
    // Taken after the status lock and held with it, so the counts and the status describe one
    // moment. Code that needs both must keep this order.
    std::shared_lock channels(state.channels_lock);
    std::uint64_t guided = 0;
    for (const auto& c : state.channels)
        if (c.guideKey) ++guided;
    Json out = Json::object();
    out["sources"] = std::move(sources);
    out["loading"] = state.status.loading;
    out["error"] = json::or_null(state.status.error);
    out["countries"] = country_counts_json(state.status.countries);
    // This takes the preferences lock while the status and channels locks are held, so nothing may
    // wait for those two from inside a preferences read or update.
    out["shownCountries"] = load_setting_list(state, "countries");
    out["englishOnly"] = load_english_only(state);
    out["otherLanguage"] = state.status.otherLanguage;
    out["loadedAt"] = state.status.loadedAt;
    // The number of channels, not the list; "guide" is how many of them have a guide key.
    out["channels"] = state.channels.size();
    out["guide"] = guided;
    return out;
}

} // namespace vt::livetv
