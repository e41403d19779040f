/*
 * Checks which series count as finished and what starting state the stored upcoming list gives.
 * Progress entries are built in memory and passed straight to the library functions, which take
 * them newest first and keep that order. The cache cases go through a real preferences store in a
 * folder of their own: a value is put in, loaded as an UpcomingState, and both its list and its
 * map by series are compared. No clock, network or event is involved.
 */
#include "episodes/upcoming.h"
#include "library/finished_series.h"
#include "store/prefs_store.h"

#include <gtest/gtest.h>

namespace vt {
namespace {
namespace fs = std::filesystem;

// With `media` false the entry carries no preview at all, which is how the tests make progress
// that can't be shown. Otherwise the id doubles as the name.
media::WatchProgress progress(std::string meta, std::string video, std::string type,
                              std::int64_t pos, std::int64_t dur, std::int64_t updated,
                              bool media = true) {
    media::WatchProgress p;
    p.metaId = meta;
    p.videoId = video;
    p.type = type;
    p.positionMs = pos;
    p.durationMs = dur;
    p.updated = updated;
    if (media) {
        media::MetaPreview m;
        m.id = meta;
        m.type = type;
        m.name = meta;
        p.media = m;
    }
    return p;
}

TEST(FinishedSeries, SignatureOfTheFinishedSeriesInProgressOrder) {
    const std::vector<media::WatchProgress> entries = {
        progress("a", "a:1:2", "series", 95, 100, 300),
        progress("a", "a:1:1", "series", 100, 100, 200), // only a title's first entry counts
        progress("m", "m", "movie", 100, 100, 290),
        progress("b", "b:1:1", "series", 92, 100, 280),         // 92 % is not past 92 %
        progress("c", "c:1:1", "series", 500, 100, 270),        // past the end counts as the end
        progress("d", "d:1:1", "series", 100, 0, 260),          // no duration
        progress("e", "e:1:1", "series", 100, 100, 250, false), // no media
        progress("h", "h:1:1", "series", 100, 100, 240),        // hidden after its update
        progress("k", "k:2:3", "series", 99, 100, 230),         // hidden before its update
    };
    // A series stays hidden when the hiding time is equal to or later than its last progress: "h"
    // at 240 against 240 is hidden, "k" at 229 against 230 is back.
    const library::HiddenTimes hidden = {{"h", 240}, {"k", 229}};
    // Each part reads series=video@updated and the parts are joined by "|". Only "a", "c" and "k"
    // get through, so the text changes when one of them is watched further.
    EXPECT_EQ(library::finished_series_signature(entries, hidden),
              "a=a:1:2@300|c=c:1:1@270|k=k:2:3@230");
    EXPECT_EQ(library::finished_series_signature({}, {}), "");
    EXPECT_EQ(library::finished_series_signature({entries[2], entries[3]}, {}), "");
}

TEST(FinishedSeries, AtMostTwenty) {
    std::vector<media::WatchProgress> entries;
    // The times fall from 1000 to 976, so the input is newest first and the 20 kept are s0 to s19.
    for (int i = 0; i < 25; ++i)
        entries.push_back(progress("s" + std::to_string(i), "v", "series", 100, 100, 1000 - i));
    auto finished = library::finished_series(entries, {});
    ASSERT_EQ(finished.size(), 20u);
    EXPECT_EQ(finished.back().metaId, "s19");
}

TEST(UpcomingCache, SeedsTheUpcomingStateFromThePreferences) {
    struct Case {
        const char* name;
        const char* cache;                       // nullptr: the key is absent
        std::vector<std::string> list_ids;       // "media.id/updated" in list order
        std::map<std::string, std::int64_t> map; // series id → "updated" of its entry
    };
    // One bad element voids the whole stored list, not just itself: the valid "a" next to the 5 is
    // dropped as well. An entry without "media" is still accepted and goes under the empty id.
    const Case cases[] = {
        {"absent", nullptr, {}, {}},
        {"not a list", R"({"media":{"id":"a"},"updated":1})", {}, {}},
        {"element not an object", R"([{"media":{"id":"a"},"updated":1}, 5])", {}, {}},
        {"time as text", R"([{"media":{"id":"a"},"updated":"1"}])", {}, {}},
        {"airsAt not whole", R"([{"media":{"id":"a"},"updated":1,"airsAt":1.5}])", {}, {}},
        {"empty", "[]", {}, {}},
        {"sorted, one entry per series in the map",
         R"([{"media":{"id":"a"},"updated":10,"n":1}, {"media":{"id":"b"},"updated":30},
             {"media":{"id":"a"},"updated":20,"n":2}, {"media":{"id":"c"},"updated":10}, {"updated":5}])",
         {"b/30", "a/20", "a/10", "c/10", "/5"}, // stable: equal times keep their stored order
         {{"a", 20}, {"b", 30}, {"c", 10}, {"", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // mkdtemp replaces the X's in place, so it needs a writable string and not a literal.
        std::string tmpl = (fs::temp_directory_path() / "vt-upcoming-XXXXXX").string();
        fs::path dir = ::mkdtemp(tmpl.data());
        auto prefs = store::load_prefs(dir / "prefs.json");
        if (c.cache)
            store::update_prefs(
                *prefs, [&](store::PrefsData& d) { d.upcoming_cache = Json::parse(c.cache); });
        // Loading from the same store object needs no flush, and the state is a value of its own,
        // so the folder can go before the checks.
        episodes::UpcomingState state = episodes::load_upcoming_cache(*prefs);
        fs::remove_all(dir);

        std::vector<std::string> ids;
        for (const auto& e : state.list)
            ids.push_back((e.contains("media") ? e["media"].value("id", "") : "") + "/" +
                          std::to_string(e.value("updated", 0)));
        EXPECT_EQ(ids, c.list_ids);
        // For a series listed twice the map holds the newest entry: "a" has 10 and 20, so 20
        // stays, while the list keeps both.
        std::map<std::string, std::int64_t> map;
        for (const auto& [id, e] : state.by_series)
            map[id] = e.value("updated", 0);
        EXPECT_EQ(map, c.map);
    }
}

} // namespace
} // namespace vt
