// The preferences store: the file form, the reading rules, saving and the profile watch.
#include "runtime/async.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using store::PrefsData;
using test::ScratchDir;
using test::slurp;
using test::spit;

// Goes through the reader and the writer and compares bytes, so the fixture itself has to be in
// the writer's own layout, key order included. A change of layout or a new key needs the fixture
// changed with it.
TEST(PrefsFile, RoundTripIsByteExact) {
    const std::string text = slurp(test::fixture("prefs_full.json"));
    auto read = store::read_prefs(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->profile, "kids");
    // The lowest 32-bit value must come through unharmed; the other end is covered by the reading
    // rules, where 2147483648 is refused.
    EXPECT_EQ(read->ambient_timeout, INT32_MIN);
    EXPECT_EQ(read->stremio_snapshots.at("addons"), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(store::write_prefs(*read), text);
}

TEST(PrefsFile, DefaultRecordText) {
    // The raw text starts right at the brace and ends at the closing one, so the written file has
    // no newline at its end. An empty list or map stays on one line, and the keys stand in the
    // order that the list form of the file also relies on.
    const std::string expected = R"({
  "plenwick_token": null,
  "plenwick_name": null,
  "plenwick_email": null,
  "plenwick_first_sync": false,
  "plenwick_last_sync": 0,
  "upcoming_cache": null,
  "debrid_accounts": null,
  "stremio_auth": null,
  "stremio_email": null,
  "stremio_snapshot": [],
  "stremio_snapshots": {},
  "stremio_last_sync": 0,
  "profile": "default",
  "ambient_enabled": true,
  "ambient_timeout": 5,
  "player": null,
  "trakt": null,
  "simkl": null,
  "iptv": null,
  "gemini_key": null,
  "link_cache": null,
  "kids_ratings": null,
  "subtitle_choice": null,
  "last_source": null
})";
    EXPECT_EQ(store::write_prefs(store::default_prefs()), expected);
}

// A second writer of the same layout: python3's json.dumps(indent=2, ensure_ascii=False).
TEST(PrefsFile, WriterMatchesPythonJsonDumps) {
    ScratchDir dir;
    PrefsData r = store::default_prefs();
    // Mixes quotes, backslashes, control characters with and without a short escape, and text
    // beyond ASCII. The slash and 0x7f have to stay unescaped, as Python leaves them. The space
    // before "end" also closes the hex escape, which would otherwise swallow the "e".
    r.plenwick_name = "Zoë \"Z\" \\ /\b\f\n\r\t\x01\x1f\x7f end";
    // Python spells floats in its own way, 1e300 as 1e+300 and -2.5e-8 as -2.5e-08, so the writer
    // has to produce these same spellings.
    r.player = Json::parse(
        R"({"volume":0.1,"big":1e300,"tiny":-2.5e-8,"n":-0,"list":[[],{},[1,[2,{"a":null}]]]})");
    r.iptv = Json::parse(
        R"({"sources":[{"name":"日本語","url":"http://x.example/a?b=c&d"}],"countries":[]})");
    // Python keeps the key order of the file it loads, so this comparison proves layout, escapes
    // and numbers but says nothing about the order of the keys.
    r.stremio_snapshots = {{"b", {"1"}}, {"a", {}}};
    r.plenwick_last_sync = INT64_MIN;
    const auto ours = dir / "ours.json";
    spit(ours, store::write_prefs(r));
    const auto theirs = dir / "theirs.json";
    // Python loads our file and writes it again, so a difference means that our text isn't what
    // json.dumps gives for the same values. This needs python3 on the machine; a failed run ends
    // the test before the second file is read.
    int status = test::run_program({"python3", "-c",
                                    "import json,sys\n"
                                    "v=json.load(open(sys.argv[1],encoding='utf-8'))\n"
                                    "open(sys.argv[2],'w',encoding='utf-8').write(json.dumps(v,"
                                    "indent=2,ensure_ascii=False))\n",
                                    ours.string(), theirs.string()});
    ASSERT_EQ(status, 0);
    EXPECT_EQ(slurp(ours), slurp(theirs));
}

TEST(PrefsFile, ReadingRules) {
    // The outer object counts as the first level, so nested(3) is {"player":[[]]}. The depth must
    // be at least 1, because depth - 1 is used as a string length.
    auto nested = [](int depth) {
        return "{\"player\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    };
    // The default record's 24 values as a list, with `extra` more nulls.
    auto values = [](int extra) {
        Json list = Json::array();
        // Taken from the writer's own text and walked in its order, so that each value lands in
        // the slot the list form expects for it.
        const Json record = Json::parse(store::write_prefs(store::default_prefs()));
        for (auto& [key, v] : record.items())
            list.push_back(v);
        for (int i = 0; i < extra; ++i)
            list.push_back(nullptr);
        return list.dump();
    };
    // An empty `check` marks a row that only asks whether the text can be read. Calling an empty
    // std::function would throw, so the loop tests it first.
    struct Case {
        const char* name;
        std::string text;
        bool readable;
        std::function<bool(const PrefsData&)> check = {};
    };
    // Integers must be written as integers and fit their field: 5.0 is refused for ambient_timeout
    // although its value is whole, and 9223372036854775807 is the last accepted sync time. A known
    // key may stand only once, while repeats of an unknown key, or of a key inside an open value,
    // are let through. Null suits optional text but not the profile, a list or a map.
    const Case cases[] = {
        {"empty object", "{}", true, [](auto& r) { return r == store::default_prefs(); }},
        {"only profile", R"({"profile":"p2"})", true,
         [](auto& r) {
             // A key that is missing from the file takes its default, so the expected record
             // differs from the defaults in one field.
             PrefsData d = store::default_prefs();
             d.profile = "p2";
             return r == d;
         }},
        {"unknown key, even twice", R"({"zz":1,"zz":[2]})", true},
        {"largest 64-bit", R"({"plenwick_last_sync":9223372036854775807})", true,
         [](auto& r) { return r.plenwick_last_sync == INT64_MAX; }},
        {"name twice inside an open value", R"({"player":{"a":1,"b":2,"a":3}})", true,
         [](auto& r) { return r.player.dump() == R"({"a":3,"b":2})"; }},
        {"snapshot name twice keeps the later", R"({"stremio_snapshots":{"k":["1"],"k":["2"]}})",
         true,
         [](auto& r) { return r.stremio_snapshots.at("k") == std::vector<std::string>{"2"}; }},
        {"text or null takes null", R"({"gemini_key":null,"plenwick_token":"t"})", true,
         [](auto& r) { return !r.gemini_key && r.plenwick_token == "t"; }},
        {"13 values in a list", R"([null,"n",null,true,7,[1],null,null,null,["s"],{},3,"p13"])",
         true,
         [](auto& r) {
             // A list is read by position in the written key order: "n" is second and so the name,
             // 7 is fifth and so the last sync, and "p13" is thirteenth and so the profile. The
             // fields after the end of a short list keep their defaults, here true and 5.
             return r.plenwick_name == "n" && r.plenwick_first_sync && r.plenwick_last_sync == 7 &&
                    r.upcoming_cache == Json::array({1}) && r.profile == "p13" &&
                    r.ambient_enabled && r.ambient_timeout == 5;
         }},
        {"nesting at the limit", nested(store::kStoreFileDepth), true},
        {"24 values in a list", values(0), true,
         [](auto& r) { return r == store::default_prefs(); }},
        {"white space around", " \r\n\t{} \n", true},
        {"profile null", R"({"profile":null})", false},
        {"ambient_timeout 5.0", R"({"ambient_timeout":5.0})", false},
        {"ambient_timeout 2^31", R"({"ambient_timeout":2147483648})", false},
        {"last sync 2^63", R"({"plenwick_last_sync":9223372036854775808})", false},
        {"last sync 1.5", R"({"plenwick_last_sync":1.5})", false},
        {"bool as text", R"({"ambient_enabled":"true"})", false},
        {"text as number", R"({"gemini_key":5})", false},
        {"list holding a number", R"({"stremio_snapshot":[1]})", false},
        {"list null", R"({"stremio_snapshot":null})", false},
        {"snapshots null", R"({"stremio_snapshots":null})", false},
        {"gemini_key twice", R"({"gemini_key":"a","gemini_key":"b"})", false},
        {"byte-order mark", "\xEF\xBB\xBF{}", false},
        {"empty file", "", false},
        {"trailing bytes", "{}{}", false},
        {"nested too deep", nested(store::kStoreFileDepth + 1), false},
        {"25 values in a list", values(1), false},
        {"a number at the top", "5", false},
    };
    for (auto& c : cases) {
        auto r = store::read_prefs(c.text);
        // The error text is read only when there is no value, and a wrong row doesn't stop the
        // rows after it.
        EXPECT_EQ(r.has_value(), c.readable) << c.name << (r ? "" : ": " + r.error());
        if (r && c.check) {
            EXPECT_TRUE(c.check(*r)) << c.name;
        }
    }
}

TEST(PrefsOpenValues, SetAndRemoveKeys) {
    // A value that isn't an object is replaced by a new object rather than refused, so the 7 is
    // gone afterwards.
    Json pref = 7;
    store::set_pref_key(pref, "volume", 3);
    EXPECT_EQ(pref.dump(), R"({"volume":3})");
    pref = Json::parse(R"({"a":1,"b":2,"c":3,"d":4})");
    // Setting an existing key keeps its place. Removing a key moves the last one into the gap:
    // without "a", "d" comes first and "b" and "c" stay where they were.
    store::set_pref_key(pref, "b", 20);
    store::remove_pref_key(pref, "a");
    EXPECT_EQ(pref.dump(), R"({"d":4,"b":20,"c":3})");
    // "c" is the last key by now, so nothing has to move into its place.
    store::remove_pref_key(pref, "c");
    EXPECT_EQ(pref.dump(), R"({"d":4,"b":20})");
    store::remove_pref_key(pref, "missing");
    EXPECT_EQ(pref.dump(), R"({"d":4,"b":20})");
}

TEST(PrefsStore, NoFileGivesDefaultsAndTheFirstChangeWritesEveryKey) {
    ScratchDir dir;
    auto path = dir / "prefs.json";
    auto s = store::load_prefs(path);
    EXPECT_EQ(store::prefs_snapshot(*s), store::default_prefs());
    // Opening a store only reads; the file comes into being with the first change.
    EXPECT_FALSE(std::filesystem::exists(path));
    store::update_prefs(*s, [](PrefsData& r) { r.gemini_key = "k"; });
    PrefsData expected = store::default_prefs();
    expected.gemini_key = "k";
    // There is no flush here, so update_prefs must have the file written by the time it returns.
    EXPECT_EQ(slurp(path), store::write_prefs(expected));
    EXPECT_EQ(test::mode_of(path), 0600u);
}

TEST(PrefsStore, UnknownKeyIsDroppedAndUnchangedSaveStillWrites) {
    ScratchDir dir;
    auto path = dir / "prefs.json";
    spit(path, R"({"profile":"p","legacy":1})");
    auto s = store::load_prefs(path);
    // The file gives no player, so there is no such key to remove. The save has to go ahead all
    // the same, which shows in the old file's "legacy" key being gone.
    store::update_prefs(*s,
                        [](PrefsData& r) { store::remove_pref_key(r.player, "_searchHistory"); });
    auto written = store::read_prefs(slurp(path));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->profile, "p");
    EXPECT_EQ(slurp(path).find("legacy"), std::string::npos);
}

TEST(PrefsStore, UnreadableFileIsMovedAsideAtTheFirstChange) {
    ScratchDir dir;
    auto path = dir / "prefs.json";
    // A known key given twice makes the whole file unreadable, so neither "a" nor "b" is taken
    // over.
    spit(path, R"({"gemini_key":"a","gemini_key":"b"})");
    auto s = store::load_prefs(path);
    EXPECT_EQ(store::prefs_snapshot(*s), store::default_prefs());
    EXPECT_EQ(slurp(path), R"({"gemini_key":"a","gemini_key":"b"})"); // nothing written at open
    store::update_prefs(*s, [](PrefsData& r) { r.ambient_timeout = 9; });
    // Counts the names that begin with the prefix; rfind with position 0 looks only at the start
    // of the name. There must be exactly one, since the bad file is moved once and not copied
    // again.
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path()))
        aside += e.path().filename().string().rfind("prefs.json.bad-", 0) == 0;
    EXPECT_EQ(aside, 1);
    EXPECT_EQ(store::read_prefs(slurp(path))->ambient_timeout, 9);
}

TEST(PrefsStore, ProfileWatchWakesOnlyOnAChangeOfProfile) {
    ScratchDir dir;
    auto s = store::load_prefs(dir / "prefs.json");
    auto seen = s->profile_watch->value();
    store::update_prefs(*s, [](PrefsData& r) { r.ambient_enabled = false; });
    // Writes the profile that is already set, so the watch has to compare the old and new values
    // instead of counting the updates that touch the field.
    store::update_prefs(*s, [](PrefsData& r) { r.profile = "default"; });
    EXPECT_EQ(s->profile_watch->value(), seen);
    store::update_prefs(*s, [](PrefsData& r) { r.profile = "kids"; });
    EXPECT_EQ(s->profile_watch->value(), seen + 1);
    EXPECT_EQ(s->current_profile(), "kids");
}

// Racing changes of different keys: the file ends with the record that holds them all.
TEST(PrefsStore, RacingChangesEndWithTheNewestRecord) {
    ScratchDir dir;
    auto path = dir / "prefs.json";
    auto s = store::load_prefs(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread owns one key and overwrites it 50 times. If two updates started from the
            // same old record, the later one would drop the other thread's key.
            for (int i = 0; i < 50; ++i)
                store::update_prefs(*s, [&](PrefsData& r) {
                    store::set_pref_key(r.kids_ratings, "tt" + std::to_string(t),
                                        std::to_string(i));
                });
        });
    for (auto& th : threads)
        th.join();
    // The file must match the record in memory, which fails if an older record is written after a
    // newer one.
    EXPECT_EQ(slurp(path), store::write_prefs(store::prefs_snapshot(*s)));
    EXPECT_EQ(store::prefs_snapshot(*s).kids_ratings.size(), 8u);
    // 8 threads with 50 changes each make 400, and the highest number has to be the last one
    // written, even where earlier records were overtaken and skipped.
    EXPECT_EQ(s->file_gate.last_written(), 400u);
}

} // namespace
} // namespace vt
