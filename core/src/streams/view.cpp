#include "streams/view.h"

#include "runtime/lenient.h"
#include "streams/quality.h"
#include "streams/ranking.h"
#include "streams/rows.h"

#include <algorithm>
#include <set>

namespace vt::streams::play {
namespace {

// A remembered field that counts: a JSON text that is not empty.
std::optional<std::string> remembered_text(const Json& source, std::string_view key) {
    const Json* v = lenient::member(source, key);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return v->get<std::string>();
}

bool same_hash(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

Json best_source(const StreamGroup& group, std::size_t index, const ranking::RankedPlace& c,
                 const std::string& key) {
    const auto& s = group.streams[index];
    Json o = Json::object();
    o["key"] = key;
    o["addonName"] = group.name;
    o["traits"] = stream_traits(group.facts[index].traits);
    o["overSizeCap"] = c.overSizeCap;
    o["description"] = s.description ? *s.description
                       : s.title     ? *s.title
                       : s.name      ? *s.name
                                     : std::string();
    o["debrid"] = accounts::write_debrid_mark(s.debrid);
    return o;
}

struct LastUsed {
    std::string key;
    std::size_t group = 0;
    std::size_t index = 0;
    bool exact = false;
};

// The remembered source's stream: by url or info hash first, else by binge group, and only in
// the group whose label is the remembered add-on exactly.
std::optional<LastUsed> find_last_used(const StreamSession& s) {
    if (!s.lastSource) return std::nullopt;
    const Json& source = *s.lastSource;
    const Json* addon = lenient::member(source, "addon");
    if (!addon || !addon->is_string()) return std::nullopt;
    auto group = std::find_if(s.groups.begin(), s.groups.end(),
                              [&](const StreamGroup& g) { return g.name == *addon; });
    if (group == s.groups.end()) return std::nullopt;
    const std::size_t g = static_cast<std::size_t>(group - s.groups.begin());
    const auto url = remembered_text(source, "url");
    const auto hash = remembered_text(source, "infoHash");
    const auto binge = remembered_text(source, "bingeGroup");
    const auto& streams = group->streams;
    if (url || hash)
        for (std::size_t j = 0; j < streams.size(); ++j) {
            const auto& st = streams[j];
            if ((url && st.url == url) || (hash && st.infoHash && same_hash(*st.infoHash, *hash)))
                return LastUsed{stream_key(g, j), g, j, true};
        }
    if (binge)
        for (std::size_t j = 0; j < streams.size(); ++j)
            if (binge_group(streams[j]) == binge) return LastUsed{stream_key(g, j), g, j, false};
    return std::nullopt;
}

Json last_used_row(const StreamSession& s, const LastUsed& last, const std::string& best_key) {
    const auto& group = s.groups[last.group];
    const auto& stream = group.streams[last.index];
    if (!is_playable(stream)) return nullptr;
    Json row = stream_row(last.key, group.name, stream, group.facts[last.index].traits,
                          last.key == best_key, true);
    const Json& source = *s.lastSource;
    const Json* video = lenient::member(source, "videoId");
    const Json* at = lenient::member(source, "at");
    row["exact"] = last.exact;
    row["sameVideo"] = video && video->is_string() && *video == s.videoId;
    row["at"] = at ? *at : Json(nullptr);
    return row;
}

struct EnglishRow {
    std::uint32_t language;
    Json row;
};

} // namespace

Json stream_view(const StreamSession& s) {
    std::vector<ranking::FactsAnswer> answers;
    for (const auto& g : s.groups)
        answers.push_back({g.streams, g.facts});
    const bool anime = ranking::is_anime(&s.title, s.videoId, answers);
    const auto ranked = ranking::rank_places(answers, s.filter, anime);

    // The top candidate's own group: a label can repeat (an add-on named «X (2)» beside two
    // named «X»), so its key is never looked up by label.
    Json best = nullptr;
    std::string best_key; // empty: no best
    if (!ranked.empty()) {
        const auto& c = ranked.front();
        best_key = stream_key(c.answer, c.index);
        best = best_source(s.groups[c.answer], c.index, c, best_key);
    }

    const auto last = find_last_used(s);
    const std::string last_key = last ? last->key : std::string();
    Json last_used = last ? last_used_row(s, *last, best_key) : Json(nullptr);

    std::vector<EnglishRow> english;
    std::set<std::string> english_keys;
    for (std::size_t g = 0; g < s.groups.size(); ++g) {
        const auto& group = s.groups[g];
        for (std::size_t j = 0; j < group.streams.size(); ++j) {
            const auto& stream = group.streams[j];
            if (!is_playable(stream)) continue;
            const auto& t = group.facts[j].traits;
            if (anime ? !t.dub : t.language == 0) continue;
            std::string key = stream_key(g, j);
            english.push_back({t.language, stream_row(key, group.name, stream, t, key == best_key,
                                                      !last_key.empty() && key == last_key)});
            english_keys.insert(std::move(key));
        }
    }
    std::stable_sort(english.begin(), english.end(), [](const EnglishRow& a, const EnglishRow& b) {
        return a.language > b.language;
    });

    Json english_rows = Json::array();
    for (auto& e : english)
        english_rows.push_back(std::move(e.row));
    Json groups = Json::array();
    std::size_t searching = 0;
    for (std::size_t g = 0; g < s.groups.size(); ++g) {
        const auto& group = s.groups[g];
        if (group.loading) ++searching;
        Json rows = Json::array();
        for (std::size_t j = 0; j < group.streams.size(); ++j) {
            std::string key = stream_key(g, j);
            if (english_keys.contains(key)) continue;
            const bool is_last = !last_key.empty() && key == last_key;
            const bool is_best = key == best_key;
            rows.push_back(stream_row(std::move(key), group.name, group.streams[j],
                                      group.facts[j].traits, is_best, is_last));
        }
        Json o = Json::object();
        o["addonName"] = group.name;
        o["loading"] = group.loading;
        o["error"] = group.failed;
        o["total"] = group.streams.size();
        o["streams"] = std::move(rows);
        groups.push_back(std::move(o));
    }

    Json view = Json::object();
    view["noAddons"] = s.noAddons;
    view["searching"] = searching;
    view["anime"] = anime;
    view["best"] = std::move(best);
    view["lastUsed"] = std::move(last_used);
    view["english"] = std::move(english_rows);
    view["groups"] = std::move(groups);
    return view;
}

Json stream_event(std::int64_t token, const StreamSession& session) {
    Json o = Json::object();
    o["token"] = token;
    o["view"] = stream_view(session);
    return o;
}

} // namespace vt::streams::play
