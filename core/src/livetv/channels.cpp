/*
 * Answers the channel commands from two pieces of shared state: the channel list, read under
 * channels_lock, and the favourite and recent lists in the prefs, changed under settings_lock.
 * channels_text writes its reply straight into one string, while the handlers build a Json value.
 * Play and catch-up start from find_channel, whose copy lets them go on without channels_lock, and
 * both put addresses through playable_address before giving them out. Favourite and play change
 * their list the same way: read with stored_texts, edit, save, all under one hold.
 */
#include "livetv/channels.h"

#include "livetv/catchup.h"
#include "runtime/text.h"
#include "store/prefs_store.h"

#include <cctype>
#include <charconv>
#include <mutex>
#include <unordered_map>

namespace vt::livetv {
namespace {

// A missing text becomes null, so the receiver can tell it from an empty one.
Json opt_text(std::optional<std::string_view> text) {
    return text ? Json(std::string(*text)) : Json(nullptr);
}

// The names become object keys, so a name that occurs twice keeps its last value.
Json headers_json(const Channel& c) {
    Json out = Json::object();
    for (const auto& [name, value] : c.headers())
        out[std::string(name)] = std::string(value);
    return out;
}

// The stored texts of a list for a change: a stored value that isn't all texts keeps the
// texts it has, so a change never loses what could be read.
std::vector<std::string> stored_texts(const LiveTvState& state, std::string_view key) {
    // The texts are copied out inside the read, so the caller can edit its list without touching
    // the stored data. A missing key, or a value that isn't an array, gives an empty list.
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

void append_text_or_null(std::string& out, std::optional<std::string_view> text) {
    if (text)
        json::append_string(out, *text);
    else
        out += "null";
}

void append_integer(std::string& out, std::int64_t n) {
    // The longest 64-bit value, -9223372036854775808, takes 20 characters, so to_chars can't run
    // out of room. It writes no terminator, hence the append up to end.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// {"id":…,"name":…,"group":…,"logo":…,"number":…,"catchupDays":…,"guide":…}; id is the
// channel's id already written.
void append_entry(std::string& out, const Channel& c, std::string_view id) {
    out += R"({"id":)";
    json::append_string(out, id);
    out += R"(,"name":)";
    json::append_string(out, c.name());
    out += R"(,"group":)";
    json::append_string(out, c.group());
    out += R"(,"logo":)";
    append_text_or_null(out, c.logo());
    out += R"(,"number":)";
    append_text_or_null(out, c.number());
    out += R"(,"catchupDays":)";
    append_integer(out, c.catchupDays());
    out += R"(,"guide":)";
    json::append_bool(out, c.guideKey.has_value());
    out += '}';
}

void append_texts(std::string& out, const std::vector<std::string_view>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        json::append_string(out, texts[i]);
    }
    out += ']';
}

// What the text will take, so it is allocated once (escapes may still grow it), with room for
// the reply's envelope.
std::size_t expected_size(const std::vector<Channel>& channels) {
    // The keys, quotes and punctuation of one entry with null logo and number: about 90 bytes.
    constexpr std::size_t kEntry = 96;
    // A low guess costs a reallocation, not correctness. The fixed 128 covers the envelope; a
    // missing logo or number adds nothing here, since kEntry already counts its null.
    std::size_t n = 128;
    for (const auto& c : channels)
        n += kEntry + c.sourceId().size() + 24 + c.name().size() + c.group().size() +
             c.logo().value_or("").size() + c.number().value_or("").size();
    return n;
}

} // namespace

std::string channels_text(const LiveTvState& state) {
    // Both lists are read before channels_lock is taken, so that lock is held just for the walks
    // over the channels.
    const auto stored_favorites = load_setting_list(state, "favorites");
    const TextSet favorites(stored_favorites.begin(), stored_favorites.end());
    const auto recent = load_setting_list(state, "recent");
    const TextSet recent_set(recent.begin(), recent.end());

    // Held until the text is finished: counts and places keep views into the channels' group
    // names, which would dangle if the list were replaced meanwhile.
    std::shared_lock lock(state.channels_lock);
    const auto& channels = state.channels;
    std::string out;
    out.reserve(expected_size(channels));

    // Groups by first appearance; the map only finds a group's place faster.
    std::vector<std::pair<std::string_view, std::uint64_t>> counts;
    std::unordered_map<std::string_view, std::size_t> places;
    for (const auto& c : channels) {
        // The value offered is the index the next new group will get. For a known group
        // try_emplace changes nothing and it->second is the group's index, so groups A, B, A give
        // counts of A 2 and B 1, in that order.
        const auto [it, made] = places.try_emplace(c.group(), counts.size());
        if (made)
            counts.emplace_back(c.group(), 1);
        else
            ++counts[it->second].second;
    }
    out += R"({"groups":[)";
    for (std::size_t i = 0; i < counts.size(); ++i) {
        out += i ? R"(,{"name":)" : R"({"name":)";
        json::append_string(out, counts[i].first);
        out += R"(,"count":)";
        append_integer(out, static_cast<std::int64_t>(counts[i].second));
        out += '}';
    }

    // The favourites in list order; the recent ones still shown, in stored order.
    std::vector<std::string_view> shown_favorites;
    TextSet recent_found;
    std::string id;
    // Building an id for each channel is skipped when there is nothing to look up.
    if (!favorites.empty() || !recent_set.empty())
        for (const auto& c : channels) {
            id.clear();
            c.append_id(id);
            // The view is of the set's own text, not of id, which the next round overwrites.
            if (auto it = favorites.find(id); it != favorites.end()) shown_favorites.push_back(*it);
            if (recent_set.contains(id)) recent_found.insert(id);
        }
    std::vector<std::string_view> shown_recent;
    // Walking the stored list, not the channels, keeps the recent order; recent_found only tells
    // which ids are still shown.
    for (const auto& r : recent)
        if (recent_found.contains(r)) shown_recent.push_back(r);
    out += R"(],"favorites":)";
    append_texts(out, shown_favorites);
    out += R"(,"recent":)";
    append_texts(out, shown_recent);

    out += R"(,"channels":[)";
    bool first = true;
    // Two walks put the guided channels first and keep the list order within both halves, without
    // sorting or copying channels.
    for (const bool guided : {true, false})
        for (const auto& c : channels) {
            if (c.guideKey.has_value() != guided) continue;
            // first is shared by both walks, so a comma also separates the last guided channel
            // from the first one without a guide.
            if (!first) out += ',';
            first = false;
            id.clear();
            c.append_id(id);
            append_entry(out, c, id);
        }
    out += "]}";
    return out;
}

Json handle_favorite(const LiveTvState& state, const std::string& id, bool on) {
    // Held from the read to the save; otherwise two changes at once could start from the same list
    // and the later save would undo the earlier one.
    std::lock_guard hold(state.settings_lock);
    auto list = stored_texts(state, "favorites");
    // Removing before appending keeps the id from being listed twice, and marking an existing
    // favourite again moves it to the end. Unmarking an id that isn't listed leaves the texts as
    // they were.
    std::erase(list, id);
    if (on) list.push_back(id);
    save_setting_list(*state.prefs, "favorites", std::move(list));
    return Json(nullptr);
}

// Returns a copy because the lock ends with the call: a pointer into the list could dangle as soon
// as the list is replaced. The search is linear and stops at the first match.
std::optional<Channel> find_channel(const LiveTvState& state, std::string_view id) {
    std::shared_lock lock(state.channels_lock);
    for (const auto& c : state.channels)
        if (c.has_id(id)) return c;
    return std::nullopt;
}

bool playable_address(std::string_view url) {
    const auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    const std::string scheme = text::ascii_lower(url.substr(0, colon));
    for (std::string_view allowed : {"http", "https", "rtmp", "rtmps", "rtsp", "udp", "rtp"})
        if (scheme == allowed) return true;
    return false;
}

Outcome handle_play(const LiveTvState& state, const std::string& id) {
    // find_channel has released channels_lock by the time settings_lock is taken below, so this
    // handler doesn't hold both.
    const auto channel = find_channel(state, id);
    if (!channel) return tl::unexpected(std::string(kChannelGone));
    if (!playable_address(channel->url())) return tl::unexpected(std::string(kNotPlayable));
    {
        // Read, change and store under one hold: two plays at once each leave a list that
        // starts with one of them.
        std::lock_guard hold(state.settings_lock);
        auto recent = stored_texts(state, "recent");
        // Playing c with the list a, b, c stores c, a, b: the old copy goes before the new one is
        // put in front, so a replay takes no second place.
        std::erase(recent, id);
        recent.insert(recent.begin(), id);
        // With 30 other ids stored, the insert makes 31 and the resize drops the last, least
        // recent one. The test keeps resize from padding a short list with empty ids.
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
    // source points into this vector, so it has to live until catchup_urls returns.
    const auto sources = load_sources(state);
    // Stays null when the channel's source is no longer stored; catchup_urls then uses no server
    // offset and makes no account forms, but can still fill the template.
    const Source* source = nullptr;
    for (const auto& s : sources)
        if (s.id == channel->sourceId()) {
            source = &s;
            break;
        }
    auto urls = catchup_urls(*channel, source, start, end, state.now_ms());
    // A template with its own scheme comes through catchup_urls unchanged, so each result is
    // checked here, not just the channel's address.
    std::erase_if(urls, [](const std::string& u) { return !playable_address(u); });
    // Reached both when no candidate was made and when none was playable; the caller gets the same
    // message.
    if (urls.empty()) return tl::unexpected(std::string(kNoArchive));
    Json out = Json::object();
    out["urls"] = std::move(urls);
    out["headers"] = headers_json(*channel);
    out["name"] = std::string(channel->name());
    out["logo"] = opt_text(channel->logo());
    return out;
}

} // namespace vt::livetv
