#include "streams/view.h"

#include "runtime/lenient.h"
#include "runtime/text.h"
#include "streams/quality.h"
#include "streams/ranking.h"
#include "streams/rows.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <map>
#include <optional>

namespace vt::streams::play {
namespace {

// A remembered field that counts: a JSON text that is not empty.
std::optional<std::string> remembered_text(const Json& source, std::string_view key) {
    const Json* v = lenient::member(source, key);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return std::nullopt;
    return v->get<std::string>();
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
    o["debrid"] = media::write_debrid_mark(s.debrid);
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
            if ((url && st.url == url) ||
                (hash && st.infoHash && text::iequals(*st.infoHash, *hash)))
                return LastUsed{stream_key(g, j), g, j, true};
        }
    if (binge)
        for (std::size_t j = 0; j < streams.size(); ++j)
            if (binge_group(streams[j]) == binge) return LastUsed{stream_key(g, j), g, j, false};
    return std::nullopt;
}

Json last_used_row(const StreamSession& s, const LastUsed& last, const std::string& best_key,
                   bool direct) {
    const auto& group = s.groups[last.group];
    const auto& stream = group.streams[last.index];
    if (!is_playable(stream, direct)) return nullptr;
    Json row = stream_row(last.key, group.name, stream, group.facts[last.index].traits,
                          last.key == best_key, true, direct);
    const Json& source = *s.lastSource;
    const Json* video = lenient::member(source, "videoId");
    const Json* at = lenient::member(source, "at");
    row["exact"] = last.exact;
    row["sameVideo"] = video && video->is_string() && *video == s.videoId;
    row["at"] = at ? *at : Json(nullptr);
    return row;
}

// A row by its group and its place in the group.
struct Place {
    std::size_t group = 0;
    std::size_t index = 0;
    bool operator==(const Place&) const = default;
};

const char* boolean(bool b) {
    return b ? "true" : "false";
}

std::string row_text(const StreamSession& s, Place p, bool best, bool last_used, bool direct) {
    const auto& group = s.groups[p.group];
    return json::dump(stream_row(stream_key(p.group, p.index), group.name, group.streams[p.index],
                                 group.facts[p.index].traits, best, last_used, direct));
}

// The most rows a group, and the English list, show; "total" keeps the group's count, and the
// best and last-used picks and the English list still look at every stream.
constexpr std::size_t shown_rows = 500;

// Makes room for the rows of every answered group that has none yet, or whose rows say another
// torrentDirect than now; a row is written when a view first shows it.
void write_rows(const StreamSession& s, RowTexts& rows, bool direct) {
    rows.resize(s.groups.size());
    for (std::size_t g = 0; g < s.groups.size(); ++g) {
        auto& written = rows[g];
        if (s.groups[g].loading || (written.written && written.torrentDirect == direct)) continue;
        written.texts.clear();
        written.bytes = 0;
        written.written = true;
        written.torrentDirect = direct;
    }
}

// The view of one session, with its rows written already.
class ViewWriter {
  public:
    ViewWriter(const StreamSession& s, RowTexts& rows, bool direct)
        : s_(s), rows_(rows), direct_(direct) {}

    void write(std::string& out) {
        std::vector<ranking::FactsAnswer> answers;
        for (const auto& g : s_.groups)
            answers.push_back({g.streams, g.facts});
        anime_ = ranking::is_anime(&s_.title, s_.videoId, answers, direct_);
        const bool anime = anime_;
        const auto top = ranking::best_place(answers, s_.filter, anime, direct_);

        // The top candidate's own group: a label can repeat (an add-on named «X (2)» beside two
        // named «X»), so its key is never looked up by label.
        Json best = nullptr;
        std::string best_key; // empty: no best
        if (top) {
            const auto& c = *top;
            best_ = Place{c.answer, c.index};
            best_key = stream_key(c.answer, c.index);
            best = best_source(s_.groups[c.answer], c.index, c, best_key);
        }
        const auto last = find_last_used(s_);
        if (last) last_ = Place{last->group, last->index};
        const Json last_used = last ? last_used_row(s_, *last, best_key, direct_) : Json(nullptr);

        std::size_t searching = 0;
        for (const auto& g : s_.groups)
            if (g.loading) ++searching;
        out += R"("noAddons":)";
        out += boolean(s_.noAddons);
        out += R"(,"searching":)";
        out += std::to_string(searching);
        out += R"(,"anime":)";
        out += boolean(anime);
        out += R"(,"best":)";
        out += json::dump(best);
        out += R"(,"lastUsed":)";
        out += json::dump(last_used);
        out += R"(,"english":[)";
        write_english(out);
        out += R"(],"groups":[)";
        for (std::size_t g = 0; g < s_.groups.size(); ++g) {
            if (g > 0) out += ',';
            write_group(out, g);
        }
        out += "]";
    }

  private:
    // Playable dubs of an anime, else playable streams in English; they are left out of their
    // groups.
    bool in_english(std::size_t g, std::size_t j) const {
        const auto& f = s_.groups[g].facts[j];
        if (anime_ ? !f.traits.dub : f.traits.language == 0) return false;
        return ranking::playable(f, direct_);
    }

    // The English list, highest language first and stable: only the rows it shows are kept,
    // at most shown_rows of each language.
    void write_english(std::string& out) {
        std::map<std::uint32_t, std::vector<Place>, std::greater<>> by_language;
        for (std::size_t g = 0; g < s_.groups.size(); ++g)
            for (std::size_t j = 0; j < s_.groups[g].facts.size(); ++j) {
                if (!in_english(g, j)) continue;
                auto& rows = by_language[s_.groups[g].facts[j].traits.language];
                if (rows.size() < shown_rows) rows.push_back({g, j});
            }
        std::size_t shown = 0;
        for (const auto& [language, rows] : by_language)
            for (const auto& p : rows) {
                if (shown == shown_rows) return;
                if (shown++ > 0) out += ',';
                write_row(out, p);
            }
    }

    void write_group(std::string& out, std::size_t g) {
        const auto& group = s_.groups[g];
        out += R"({"addonName":)";
        out += json::dump(Json(group.name));
        out += R"(,"loading":)";
        out += boolean(group.loading);
        out += R"(,"error":)";
        out += boolean(group.failed);
        out += R"(,"total":)";
        out += std::to_string(group.streams.size());
        out += R"(,"streams":[)";
        std::size_t shown = 0;
        for (std::size_t j = 0; j < group.streams.size() && shown < shown_rows; ++j) {
            if (in_english(g, j)) continue;
            if (shown++ > 0) out += ',';
            write_row(out, {g, j});
        }
        out += "]}";
    }

    // The best and the last-used rows are written for this view, the others copied.
    void write_row(std::string& out, Place p) {
        const bool best = best_ == p, last = last_ == p;
        if (best || last) {
            out += row_text(s_, p, best, last, direct_);
            return;
        }
        assert(rows_[p.group].written);
        auto& group = rows_[p.group];
        auto& text = group.texts[p.index];
        if (text.empty()) { // not written yet
            text = row_text(s_, p, false, false, direct_);
            group.bytes += text.size() + 1;
        }
        out += text;
    }

    const StreamSession& s_;
    RowTexts& rows_;
    const bool direct_;
    std::optional<Place> best_, last_;
    bool anime_ = false;
};

std::size_t written_size(const RowTexts& rows) {
    std::size_t n = 0;
    for (const auto& g : rows)
        n += g.bytes;
    return n;
}

} // namespace

std::string stream_event_text(std::int64_t token, const StreamSession& session, RowTexts& rows,
                              bool torrent_direct) {
    write_rows(session, rows, torrent_direct);
    std::string out;
    out.reserve(written_size(rows) + 4096);
    out += R"({"token":)";
    out += std::to_string(token);
    out += R"(,"view":{)";
    ViewWriter(session, rows, torrent_direct).write(out);
    out += "}}";
    return out;
}

} // namespace vt::streams::play
