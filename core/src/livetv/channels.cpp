#include "livetv/channels.h"

#include "livetv/catchup.h"
#include "store/prefs_store.h"

#include <mutex>
#include <unordered_map>

namespace vt::livetv {
namespace {

Json opt_text(std::optional<std::string_view> text) {
    return text ? Json(std::string(*text)) : Json(nullptr);
}

Json headers_json(const Channel& c) {
    Json out = Json::object();
    for (const auto& [name, value] : c.headers())
        out[std::string(name)] = std::string(value);
    return out;
}

// The stored texts of a list for a change: a stored value that isn't all texts keeps the
// texts it has, so a change never loses what could be read.
std::vector<std::string> stored_texts(const LiveTvState& state, std::string_view key) {
    return state.prefs->read([&](const store::PrefsData& data) {
        std::vector<std::string> out;
        if (!data.iptv.is_object()) return out;
        const auto it = data.iptv.find(key);
        if (it == data.iptv.end() || !it->is_array()) return out;
        for (const auto& element : *it)
            if (element.is_string()) out.push_back(element.get<std::string>());
        return out;
    });
}

} // namespace

std::vector<std::string> shown_favorites(const std::vector<Channel>& channels,
                                         const TextSet& favorites) {
    std::vector<std::string> out;
    if (favorites.empty()) return out;
    for (const auto& c : channels)
        if (auto id = c.id(); favorites.contains(id)) out.push_back(std::move(id));
    return out;
}

std::vector<std::string> shown_recent(const std::vector<std::string>& recent,
                                      const std::vector<Channel>& channels) {
    std::vector<std::string> out;
    for (const auto& id : recent)
        for (const auto& c : channels)
            if (c.has_id(id)) {
                out.push_back(id);
                break;
            }
    return out;
}

Json channel_entry(const Channel& c) {
    Json out = Json::object();
    out["id"] = c.id();
    out["name"] = std::string(c.name());
    out["group"] = std::string(c.group());
    out["logo"] = opt_text(c.logo());
    out["number"] = opt_text(c.number());
    out["catchupDays"] = c.catchupDays();
    out["guide"] = c.guideKey.has_value();
    return out;
}

Json handle_channels(const LiveTvState& state) {
    const auto stored_favorites = load_setting_list(state, "favorites");
    const TextSet favorites(stored_favorites.begin(), stored_favorites.end());
    const auto recent = load_setting_list(state, "recent");

    std::shared_lock lock(state.channels_lock);
    const auto& channels = state.channels;
    // Groups by first appearance; the map only finds a group's place faster.
    std::vector<std::pair<std::string_view, std::uint64_t>> counts;
    std::unordered_map<std::string_view, std::size_t> places;
    for (const auto& c : channels) {
        const auto [it, made] = places.try_emplace(c.group(), counts.size());
        if (made)
            counts.emplace_back(c.group(), 1);
        else
            ++counts[it->second].second;
    }
    Json groups = Json::array();
    for (const auto& [name, count] : counts)
        groups.push_back(Json{{"name", std::string(name)}, {"count", count}});
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(channels.size());
    for (const bool guided : {true, false})
        for (const auto& c : channels)
            if (c.guideKey.has_value() == guided) list.push_back(channel_entry(c));
    Json out = Json::object();
    out["groups"] = std::move(groups);
    out["favorites"] = shown_favorites(channels, favorites);
    out["recent"] = shown_recent(recent, channels);
    out["channels"] = std::move(list);
    return out;
}

Json handle_favorite(const LiveTvState& state, const std::string& id, bool on) {
    std::lock_guard hold(state.settings_lock);
    auto list = stored_texts(state, "favorites");
    std::erase(list, id);
    if (on) list.push_back(id);
    save_setting_list(*state.prefs, "favorites", std::move(list));
    return Json(nullptr);
}

std::optional<Channel> find_channel(const LiveTvState& state, std::string_view id) {
    std::shared_lock lock(state.channels_lock);
    for (const auto& c : state.channels)
        if (c.has_id(id)) return c;
    return std::nullopt;
}

Outcome handle_play(const LiveTvState& state, const std::string& id) {
    const auto channel = find_channel(state, id);
    if (!channel) return tl::unexpected(std::string(kChannelGone));
    {
        // Read, change and store under one hold: two plays at once each leave a list that
        // starts with one of them.
        std::lock_guard hold(state.settings_lock);
        auto recent = stored_texts(state, "recent");
        std::erase(recent, id);
        recent.insert(recent.begin(), id);
        if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
        save_setting_list(*state.prefs, "recent", std::move(recent));
    }
    Json out = Json::object();
    out["url"] = std::string(channel->url());
    out["headers"] = headers_json(*channel);
    out["name"] = std::string(channel->name());
    out["logo"] = opt_text(channel->logo());
    out["number"] = opt_text(channel->number());
    return out;
}

Outcome handle_catchup(const LiveTvState& state, const std::string& id, std::int64_t start,
                       std::int64_t end) {
    const auto channel = find_channel(state, id);
    if (!channel) return tl::unexpected(std::string(kChannelGone));
    if (channel->catchupDays() <= 0) return tl::unexpected(std::string(kNoCatchup));
    const auto sources = load_sources(state);
    const Source* source = nullptr;
    for (const auto& s : sources)
        if (s.id == channel->sourceId()) {
            source = &s;
            break;
        }
    auto urls = catchup_urls(*channel, source, start, end, state.now_ms());
    if (urls.empty()) return tl::unexpected(std::string(kNoArchive));
    Json out = Json::object();
    out["urls"] = std::move(urls);
    out["headers"] = headers_json(*channel);
    out["name"] = std::string(channel->name());
    out["logo"] = opt_text(channel->logo());
    return out;
}

} // namespace vt::livetv
