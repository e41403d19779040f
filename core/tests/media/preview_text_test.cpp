// The catalogue items' text writer against the JSON tree's: the same bytes for every field and
// for every kind of text, escapes and broken UTF-8 included.
#include "media/preview_text.h"

#include <gtest/gtest.h>

namespace vt::media {
namespace {

MetaPreview named(std::string text) {
    MetaPreview m;
    m.id = "tt1";
    m.type = "movie";
    m.name = std::move(text);
    return m;
}

std::string tree_text(const std::vector<MetaPreview>& metas) {
    return json::dump(metas_to_value(metas));
}

std::string written(const std::vector<MetaPreview>& metas) {
    std::string out = "head:"; // appended, not replaced
    append_metas_text(out, metas);
    return out.substr(5);
}

TEST(PreviewText, EveryTextIsWrittenAsTheJsonTreeWritesIt) {
    using namespace std::string_literals;
    const std::string texts[] = {
        "",
        "Plain title",
        R"(A "quoted" back\slash / slash)",
        "tab\tnew\nline\rfeed\fback\b",
        "nul\0one\x01unit\x1f del\x7f"s,
        "Amélie · 東京 🎬",
        "bad \xff byte",
        "cut \xe2\x82",
        "overlong \xc0\xaf",
        "surrogate \xed\xa0\x80 end",
        "beyond \xf4\x90\x80\x80",
        "quote \" and bad \xfe",
    };
    for (const auto& bare : texts)
        // Alone, and padded so that its bytes fall inside and across the eight-byte steps of
        // the scan for bytes that need escaping.
        for (const auto& text : {bare, "1234567" + bare, "12345678" + bare + "abcdefghi"}) {
            MetaPreview m = named(text);
            m.description = text;
            m.genres = std::vector<std::string>{text, "Drama"};
            m.releaseInfo = Json(text);
            EXPECT_EQ(written({m}), tree_text({m})) << text;
        }
}

TEST(PreviewText, OptionalFieldsAndKeptValuesFollowTheTreeWriter) {
    MetaPreview full{"tt1",   "series", "S",        "p",       "b",
                     "l",     "d",      Json(2020), Json(7.5), std::vector<std::string>{},
                     "poster"};
    EXPECT_EQ(written({full}),
              R"([{"id":"tt1","type":"series","name":"S","poster":"p","background":"b","logo":"l",)"
              R"("description":"d","releaseInfo":2020,"imdbRating":7.5,"genres":[],)"
              R"("posterShape":"poster"}])");

    const Json kept[] = {Json(nullptr), Json(-3),   Json(0.1),
                         Json(1e300),   Json(true), Json::parse(R"({"from":2019,"to":[2020,"x"]})"),
                         Json::array()};
    std::vector<MetaPreview> list;
    for (const auto& value : kept) {
        MetaPreview m = named("n");
        m.releaseInfo = value;
        m.imdbRating = value;
        list.push_back(m);
    }
    list.push_back(named("bare"));
    EXPECT_EQ(written(list), tree_text(list));
    EXPECT_EQ(written({}), "[]");
}

TEST(PreviewText, WatchProgressIsWrittenAsTheJsonTreeWritesIt) {
    WatchProgress bare{"tt1", "tt1:1:2", "series"};
    WatchProgress full{
        "tt\"2", "v\xff", "movie", -5, 9'223'372'036'854'775'807, -9'223'372'036'854'775'807 - 1};
    full.media = named("Amélie \x01");
    full.media->genres = std::vector<std::string>{};
    full.episodeLabel = "S1 E2 \"x\"";
    for (const auto& p : {bare, full}) {
        std::string out = "head:";
        append_watch_progress_text(out, p);
        EXPECT_EQ(out.substr(5), json::dump(write_watch_progress(p)));
    }
    std::string one;
    append_meta_preview_text(one, *full.media);
    EXPECT_EQ(one, json::dump(write_meta_preview(*full.media)));
}

// A stored preview written straight from its members gives the text of the preview read from
// it, for every lenient reading: ids and names that are numbers or flags, "_id" before "id" and
// "name" before "title", blank texts left out, kept values, genres that are no texts.
TEST(PreviewText, AStoredPreviewIsWrittenAsThePreviewReadFromIt) {
    const char* stored[] = {
        R"({"name":"N"})",
        R"({"_id":"a","id":"b","name":"N","title":"T"})",
        R"({"_id":"  ","id":"b","title":"T"})",
        R"({"id":7,"name":true,"type":"series"})",
        R"({"id":1.5,"name":false,"type":3})",
        R"({"id":null,"name":"N"})",
        R"({"id":"x","name":" "})",
        R"({"id":"x"})",
        R"({"id":"x","name":"N","poster":"","background":3.5,"logo":false,)"
        R"("description":"a \"long\" text with \u0001 in it","releaseInfo":null,)"
        R"("imdbRating":{"a":[1]},"posterShape":"poster",)"
        R"("genres":["a",1,"",null,true,{"x":1},"long enough to cross \" a step"]})",
        R"({"id":"x","name":"N","genres":"Drama","releaseInfo":"2020–","type":" "})",
        R"([])",
        R"("text")",
    };
    std::vector<Json> values;
    for (const char* text : stored)
        values.push_back(Json::parse(text));
    Json broken = Json::parse(R"({"id":"x","type":"series"})");
    broken["name"] = std::string("bad \xff byte, then more than eight");
    broken["logo"] = std::string("cut \xe2\x82");
    values.push_back(broken);

    const std::string owner = "tt\"9";
    for (const Json& value : values) {
        for (const std::string* missing_id : {static_cast<const std::string*>(nullptr), &owner}) {
            const auto read = read_meta_preview(value, missing_id);
            std::string out = "head:";
            EXPECT_EQ(append_stored_preview_text(out, value, missing_id), read.has_value())
                << value;
            EXPECT_EQ(out.substr(5), read ? json::dump(write_meta_preview(*read)) : "") << value;
        }
        // The same card inside a progress entry: "media" is the preview, or null.
        WatchProgress p{owner, "tt9:1:2", "series", 5, 10, 20};
        p.episodeLabel = "S1 E2";
        std::string out;
        const bool carded = append_watch_progress_text(out, p, &value);
        WatchProgress tree = p;
        tree.media = read_meta_preview(value, &owner);
        EXPECT_EQ(carded, tree.media.has_value()) << value;
        EXPECT_EQ(out, json::dump(write_watch_progress(tree))) << value;
    }
    std::string none;
    EXPECT_FALSE(append_watch_progress_text(none, WatchProgress{"tt1", "tt1", "movie"}, nullptr));
    EXPECT_EQ(none, json::dump(write_watch_progress(WatchProgress{"tt1", "tt1", "movie"})));
}

} // namespace
} // namespace vt::media
