// The shared records: exact JSON texts of the writers, the lenient and strict readers, the name
// order and the feature forms.
#include "accounts/records.h"
#include "media/debrid_mark.h"
#include "media/lists.h"
#include "media/records.h"
#include "media/video_ids.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using namespace media;
using namespace accounts;

// The writers are compared as dumped text, not as parsed values, so a moved key fails here too.
// The text also pins how an unset field looks: a preview leaves the key out, while a video, and
// the fields a full meta adds, keep the key with null or an empty list.
TEST(MediaRecords, WritersKeepTheirKeyOrders) {
    MetaPreview bare;
    bare.id = "tt1";
    bare.type = "movie";
    bare.name = "Film";
    EXPECT_EQ(write_meta_preview(bare).dump(), R"({"id":"tt1","type":"movie","name":"Film"})");

    // The initialiser is positional, so a member added in the middle of MetaPreview shifts the
    // values after it. The genres list is set but empty and is written as [], unlike the unset one
    // above. The release year stays a number and the rating stays a string: both are kept as they
    // came.
    MetaPreview full{"tt1",   "series", "S",        "p",         "b",
                     "l",     "d",      Json(2020), Json("7.5"), std::vector<std::string>{},
                     "poster"};
    EXPECT_EQ(
        write_meta_preview(full).dump(),
        R"({"id":"tt1","type":"series","name":"S","poster":"p","background":"b","logo":"l",)"
        R"("description":"d","releaseInfo":2020,"imdbRating":"7.5","genres":[],"posterShape":"poster"})");

    // Only the id and title are set. The other eight keys still appear as null, in this order.
    Video v;
    v.id = "tt1:1:1";
    v.title = "Pilot";
    EXPECT_EQ(
        write_video(v).dump(),
        R"({"id":"tt1:1:1","title":"Pilot","name":null,"season":null,"episode":null,"number":null,)"
        R"("released":null,"thumbnail":null,"overview":null,"description":null})");

    // The cast assigns just the preview part of the Meta and leaves its own members at their
    // defaults. The output therefore mixes both rules: no poster key at all, but "runtime" and
    // "cast" as null.
    Meta m;
    static_cast<MetaPreview&>(m) = bare;
    EXPECT_EQ(
        write_meta(m).dump(),
        R"({"id":"tt1","type":"movie","name":"Film","runtime":null,"cast":null,"videos":[],"trailers":[]})");

    EXPECT_EQ(write_profile({"p1", "Ann", true, false}).dump(),
              R"({"id":"p1","name":"Ann","kids":true,"hasPin":false})");

    WatchProgress p{"tt1", "tt1:1:2", "series", 5, 10, 99, bare, "S1 E2"};
    EXPECT_EQ(
        write_watch_progress(p).dump(),
        R"({"metaId":"tt1","videoId":"tt1:1:2","type":"series","positionMs":5,"durationMs":10,"updated":99,)"
        R"("media":{"id":"tt1","type":"movie","name":"Film"},"episodeLabel":"S1 E2"})");
}

TEST(MediaRecords, LenientPreviewReader) {
    struct Case {
        const char* name;
        const char* json;
        // An empty id marks a row that the reader must refuse. The title holds the name expected
        // after reading. The type defaults to "movie" because the reader fills that in when the
        // JSON has none, so rows name a type or genres only where they differ.
        std::optional<std::string> id, title, type = "movie";
        std::optional<std::vector<std::string>> genres = {};
    };
    // Keys are chosen by rank, not by their place in the text: with both present, "_id" wins
    // although "id" is written first. A blank "_id" counts as missing. Among the genres 7 becomes
    // "7", while null and the empty text are dropped; a genres value that isn't a list leaves the
    // field unset instead of making a list of one.
    const Case cases[] = {
        {"_id and title", R"({"_id":"tt1","title":"A"})", "tt1", "A"},
        {"blank _id falls back to id", R"({"_id":"  ","id":"tt1","name":"A","type":"series"})",
         "tt1", "A", "series"},
        {"_id before id, name before title", R"({"id":"x","_id":"tt9","title":"T","name":"N"})",
         "tt9", "N"},
        {"number and bool as text", R"({"id":42,"name":true})", "42", "true"},
        {"genres keep the usable texts", R"({"id":"a","name":"b","genres":["Drama",7,null,""]})",
         "a", "b", "movie", std::vector<std::string>{"Drama", "7"}},
        {"genres not a list", R"({"id":"a","name":"b","genres":"Drama"})", "a", "b"},
        {"no usable name", R"({"id":"a","name":"","title":null})", std::nullopt, std::nullopt},
        {"no id", R"({"name":"b"})", std::nullopt, std::nullopt},
        {"not an object", R"(["a"])", std::nullopt, std::nullopt},
    };
    for (auto& c : cases) {
        auto m = read_meta_preview(Json::parse(c.json));
        // This has to be an assertion that ends the test, since the lines below dereference both
        // optionals.
        ASSERT_EQ(m.has_value(), c.id.has_value()) << c.name;
        if (!m) continue;
        EXPECT_EQ(m->id, *c.id) << c.name;
        EXPECT_EQ(m->name, *c.title) << c.name;
        EXPECT_EQ(m->type, *c.type) << c.name;
        EXPECT_EQ(m->genres, c.genres) << c.name;
    }
    auto kept = read_meta_preview(
        Json::parse(R"({"id":"a","name":"b","releaseInfo":1999,"imdbRating":null})"));
    // A kept value holds its JSON type, so 1999 isn't turned into "1999". A null reads as unset
    // and is not kept as a JSON null.
    EXPECT_EQ(kept->releaseInfo, Json(1999));
    EXPECT_FALSE(kept->imdbRating);
}

TEST(MediaRecords, NameOrder) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // Raw bytes would put "Beta" before "alpha", as B is 0x42 and a is 0x61; lower-cased, a comes
    // before b. The order is strict: "Zed" and "zed" are equal once lowered, so neither is less
    // than the other, which sorting relies on.
    const Case cases[] = {
        {"alpha", "Beta", true}, {"Beta", "alpha", false}, {"abc", "abcd", true},
        {"abcd", "abc", false},  {"Zed", "zed", false},    {"zed", "Zed", false},
        {"z", "Émile", true},                           // é is byte 0xC3 after z
        {"ΣΑΣ", "σας", false},   {"σας", "ΣΑΣ", false}, // full lower-casing gives the final sigma
        {"i", "İ", true}, // İ lower-cases to i followed by a combining dot
        {"", "a", true},         {"", "", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(lowercase_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(AccountRecords, WritersEmitEveryKey) {
    EXPECT_EQ(
        write_plenwick_state({}).dump(),
        R"({"signedIn":false,"name":null,"email":null,"lastSync":0,"syncing":false,"error":null,"link":null})");
    PlenwickState expired;
    // The link has its own error, separate from the state's error beside it, so an expired code is
    // reported inside "link".
    expired.link = LinkState{"ABCD", "https://link.example", 77, "The code expired."};
    EXPECT_EQ(
        write_plenwick_state(expired)["link"].dump(),
        R"({"userCode":"ABCD","url":"https://link.example","expiresAt":77,"error":"The code expired."})");
    EXPECT_EQ(
        write_stremio_state({true, "a@b", 5, false, {}, "Synced"}).dump(),
        R"({"connected":true,"email":"a@b","lastSync":5,"busy":false,"error":null,"message":"Synced"})");
    // No mark at all is a bare null, while a mark with nothing known is an object of three nulls.
    // A reader can tell the two apart.
    EXPECT_EQ(write_debrid_mark(std::nullopt).dump(), "null");
    EXPECT_EQ(write_debrid_mark(DebridMark{}).dump(),
              R"({"cached":null,"provider":null,"providerShort":null})");
    EXPECT_EQ(write_debrid_mark(DebridMark{true, "Real-Debrid", "RD"}).dump(),
              R"({"cached":true,"provider":"Real-Debrid","providerShort":"RD"})");
}

TEST(AccountRecords, DeviceCodeRoundTripsAndFailsWithTheReaderTexts) {
    DeviceCode code{
        "realdebrid", "AB12", "https://v.example", "https://q.example", "dev", std::nullopt, 5, 9};
    EXPECT_EQ(
        write_device_code(code).dump(),
        R"({"provider":"realdebrid","userCode":"AB12","verifyUrl":"https://v.example","qrUrl":"https://q.example",)"
        R"("deviceCode":"dev","check":null,"intervalSeconds":5,"expiresAt":9})");
    // The round trip runs twice, with "check" as null and then as a text, because it is the one
    // optional field here.
    EXPECT_EQ(read_device_code(write_device_code(code)).value(), code);
    code.check = "c";
    EXPECT_EQ(read_device_code(write_device_code(code)).value(), code);

    // The five required texts without their braces, so that each row can add the rest. "check" is
    // left out on purpose: the first row shows that it may be missing.
    const std::string ok =
        R"("provider":"p","userCode":"u","verifyUrl":"v","qrUrl":"q","deviceCode":"d")";
    struct Case {
        std::string text;
        std::string failure;
    };
    // A list is read by position and needs its eight elements. With several fields missing, the
    // first in field order is named: a lone "qrUrl" reports "provider". 5.0 is refused although it
    // is a whole number. A repeated known field fails, while a repeated unknown one is ignored.
    const Case cases[] = {
        {"{" + ok + R"(,"intervalSeconds":5,"expiresAt":1,"extra":[1]})", ""},
        {R"(["p","u","v","q","d",null,5,1])", ""},
        {R"({"provider":"p","userCode":"u","verifyUrl":"v","deviceCode":"d","intervalSeconds":5,"expiresAt":1})",
         "missing field `qrUrl`"},
        {R"({"qrUrl":"q"})", "missing field `provider`"},
        {"{" + ok + R"(,"intervalSeconds":"5","expiresAt":1})",
         R"(invalid type: string "5", expected i64)"},
        {"{" + ok + R"(,"intervalSeconds":5.0,"expiresAt":1})",
         "invalid type: floating point `5.0`, expected i64"},
        {"{" + ok + R"(,"intervalSeconds":5,"expiresAt":null})",
         "invalid type: null, expected i64"},
        {"{" + ok + R"(,"check":3,"intervalSeconds":5,"expiresAt":1})",
         "invalid type: integer `3`, expected a string"},
        {"null", "invalid type: null, expected struct DeviceCode"},
        {R"(["p","u","v","q","d",null,5])",
         "invalid length 7, expected struct DeviceCode with 8 elements"},
        {"{" + ok + R"(,"provider":"x","intervalSeconds":5,"expiresAt":1})",
         "duplicate field `provider`"},
        {"{" + ok + R"(,"other":1,"other":2,"intervalSeconds":5,"expiresAt":1})", ""},
    };
    for (auto& c : cases) {
        // The reader gets the raw text because a parsed tree holds one value per key, and a
        // duplicate would be gone before it could be reported.
        auto r = read_device_code_text(c.text);
        // The streamed message is built only when the check fails, so r.error() isn't touched on a
        // successful read.
        if (c.failure.empty())
            EXPECT_TRUE(r.has_value()) << c.text << ": " << r.error();
        else
            EXPECT_EQ(r ? std::string("(read)") : r.error(), c.failure) << c.text;
    }
}

TEST(AccountRecords, CredentialDefaultsAndFailures) {
    auto empty = read_credential(Json::object());
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Credential{});
    EXPECT_TRUE(empty->premium);
    EXPECT_EQ(
        write_credential(*empty).dump(),
        R"({"token":"","clientId":null,"clientSecret":null,"refreshToken":null,"expiresAt":0,)"
        R"("username":null,"premium":true,"premiumUntil":0})");
    Credential full{"t", "ci", "cs", "rt", 100, "user", false, 200};
    EXPECT_EQ(read_credential(write_credential(full)).value(), full);
    // Unlike a device code, a credential accepts a short list: "t" and "ci" fill the token and
    // clientId, and the rest take their defaults.
    EXPECT_EQ(read_credential(Json::parse(R"(["t","ci"])")).value().clientId, "ci");

    EXPECT_EQ(read_credential(Json::parse(R"({"expiresAt":5.0})")).error(),
              "invalid type: floating point `5.0`, expected i64");
    EXPECT_EQ(read_credential(Json::parse(R"({"token":5})")).error(),
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(read_credential(Json("x")).error(),
              R"(invalid type: string "x", expected struct Credential)");
    EXPECT_EQ(read_credential_text(R"({"token":"a","token":"b"})").error(),
              "duplicate field `token`");
}

TEST(FeatureForms, IndexAndPlayerKinds) {
    auto cached = Json::parse(R"([
        {"media":{"id":"tt1"},"video":"first"},
        {"media":{"id":42},"video":"number"},
        {"media":{},"video":"no id 1"},
        {"media":{"id":"tt1"},"video":"second"},
        {"video":"no id 2"}])");
    // Five entries give three keys. The two "tt1" entries share one and the later wins, the number
    // 42 is filed as "42", and an entry with no id, or with no media at all, goes under the empty
    // key, where again the last stays.
    auto index = index_upcoming(cached.get<std::vector<Json>>());
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(index.at("tt1")["video"], "second");
    EXPECT_EQ(index.at("42")["video"], "number");
    EXPECT_EQ(index.at("")["video"], "no id 2");

    EXPECT_EQ(parse_player_kind("vlc"), PlayerKind::Vlc);
    EXPECT_EQ(parse_player_kind("custom"), PlayerKind::Custom);
    // Kinds match exactly, with no folding of case and no trimming of the trailing space.
    EXPECT_FALSE(parse_player_kind("VLC"));
    EXPECT_FALSE(parse_player_kind("mpv "));
    EXPECT_EQ(player_kind_text(PlayerKind::Mpc), "mpc");
}

TEST(VideoIds, EpisodeNumbersAndKind) {
    // Each part is read by itself, so a bad season leaves a good episode standing. One sign is
    // accepted, two are not. 2147483648 is one above the largest 32-bit value and reads as none
    // rather than wrapping. An id with two or four parts gives neither number.
    struct Case {
        const char* id;
        std::optional<std::int32_t> season, episode;
    } cases[] = {{"tt1:2:3", 2, 3},
                 {"tt1:+2:-3", 2, -3},
                 {"tt1:x:3", std::nullopt, 3},
                 {"tt1:2147483648:1", std::nullopt, 1},
                 {"tt1:+-2:1", std::nullopt, 1},
                 {"tt1:2", std::nullopt, std::nullopt},
                 {"tt1:2:3:4", std::nullopt, std::nullopt}};
    for (auto& c : cases) {
        auto n = episode_numbers(c.id);
        EXPECT_EQ(n.season, c.season) << c.id;
        EXPECT_EQ(n.episode, c.episode) << c.id;
    }
    EXPECT_EQ(series_or_movie("tt1:1:2"), "series");
    EXPECT_EQ(series_or_movie("tt1"), "movie");
}

} // namespace
} // namespace vt
