// The retro stores: what the strict readers accept and refuse, the bytes the save routine
// writes, and what happens to a faulty or unsavable file.
#include "retro/files.h"
#include "retro/stats.h"
#include "retro_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vt::retro {
namespace {

using test::slurp;
using test::spit;

// Known fields are strict: "folders" has to be there, once, with the right type, while an unknown
// field passes whatever it holds. Blank space around the object is taken, but other text after it
// or a byte order mark before it refuses the whole text.
TEST(RetroFiles, SettingsReaderAcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"folders":[]})", true},
        {" {\"folders\":[\"/roms\"],\"ra\":{\"b\":\"2\",\"a\":\"1\"},\"extra\":[1,{}]}\n", true},
        {R"({"folders":[],"ra":{"k":"1","k":"2"}})", true}, // a map keeps the later value
        {R"({"ra":{"a":"1"}})", false},                     // "folders" is required
        {R"({"folders":null})", false},
        {R"({"folders":[1]})", false},
        {R"({"folders":[],"folders":[]})", false}, // duplicate field
        {R"({"folders":[],"ra":null})", false},
        {R"({"folders":[],"systems":{"snes":{"k":1}}})", false},
        {R"({"folders":[]} x)", false},
        {"\xef\xbb\xbf{\"folders\":[]}", false},
        {R"([])", false},
        {"{\"folders\":[\"\xff\"]}", false}, // not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_settings(c.text).has_value(), c.ok) << c.text;
    // The table shows that a repeated key in "ra" passes; this shows which of the two values is
    // kept.
    auto s = read_settings(R"({"folders":[],"ra":{"k":"1","k":"2"}})");
    EXPECT_EQ(s->ra.at("k"), "2");
}

// One faulty entry refuses the whole list. The whole-number fields take null but neither a text
// nor 1994.0, and 9223372036854775808 is one more than a signed 64-bit number can hold.
TEST(RetroFiles, LibraryReaderAcceptsAndRefuses) {
    // The inside of a game's object without its braces, so that a row can add a field, or repeat
    // one, before closing it.
    const std::string game = R"("id":"a","title":"T","system":"snes","path":"/r/T.sfc")";
    struct Case {
        std::string text;
        bool ok;
    } cases[] = {
        {"[]", true},
        {"[{" + game + "}]", true},
        {"[{" + game + R"(,"year":1994,"players":null,"newer":{"x":[1]}})" + "]", true},
        {"[{" + game + R"(,"year":1994.0})" + "]", false},
        {"[{" + game + R"(,"year":"1994"})" + "]", false},
        {"[{" + game + R"(,"players":9223372036854775808})" + "]", false},
        {"[{" + game + R"(,"id":"b"})" + "]", false},           // duplicate field
        {R"([{"id":"a","title":"T","system":"snes"}])", false}, // missing path
        {"[{" + game + "},1]", false},
        {"{}", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_library(c.text).has_value(), c.ok) << c.text;
}

// Both top fields are required, and a session without its "end" refuses the file. Types aren't
// converted: 0 doesn't pass for false, nor 5.5 for a count of seconds. The unknown "x" inside a
// game is passed over.
TEST(RetroFiles, StatsReaderAcceptsAndRefuses) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"games":{},"sessions":[]})", true},
        {R"({"games":{"a":{"seconds":5,"sessions":1,"last_played":9,"completed":false,"x":1}},)"
         R"("sessions":[{"game":"a","start":1,"end":9}]})",
         true},
        {R"({"games":{}})", false},
        {R"({"games":{},"sessions":[{"game":"a","start":1}]})", false},
        {R"({"games":{"a":{"seconds":5,"sessions":1,"last_played":9,"completed":0}},"sessions":[]})",
         false},
        {R"({"games":{"a":{"seconds":5.5,"sessions":1,"last_played":9,"completed":true}},)"
         R"("sessions":[]})",
         false},
        {R"({"games":{},"games":{},"sessions":[]})", false},
        {R"({"games":{},"sessions":[{"game":"a","start":1,"end":2,"end":3}]})", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_stats(c.text).has_value(), c.ok) << c.text;
}

// The keys here are data and not fields, so a repeated one is no error and the later text wins.
TEST(RetroFiles, DescriptionsReaderTakesAnObjectOfTexts) {
    EXPECT_TRUE(read_descriptions(R"({"a":"x","a":"y"})"));
    EXPECT_EQ(read_descriptions(R"({"a":"x","a":"y"})")->at("a"), "y");
    EXPECT_FALSE(read_descriptions(R"({"a":1})"));
    EXPECT_FALSE(read_descriptions(R"(["a"])"));
}

TEST(RetroFiles, SavesCompactOrderedText) {
    test::ScratchDir dir;
    save_settings(dir.path(), {});
    // Empty settings still write their three fields, as the reader refuses a file without
    // "folders" and a null "ra".
    EXPECT_EQ(slurp(dir / "settings.json"), R"({"folders":[],"ra":{},"systems":{}})");
    RetroSavedSettings s;
    s.folders = {"/r\xc3\xb6ms"};
    // The keys are given out of order here and in the system below: the file has them sorted, so
    // equal settings give equal bytes. The folder's two-byte letter is written as it is, not as an
    // escape.
    s.ra = {{"vt_shader", "crt"}, {"b", "1"}};
    s.systems["snes"] = {{"z", "1"}, {"a", "2"}};
    save_settings(dir.path(), s);
    EXPECT_EQ(slurp(dir / "settings.json"),
              "{\"folders\":[\"/r\xc3\xb6ms\"],\"ra\":{\"b\":\"1\",\"vt_shader\":\"crt\"},"
              "\"systems\":{\"snes\":{\"a\":\"2\",\"z\":\"1\"}}}");
    // No temporary file may be left beside the finished one.
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));

    // The fields left unset are written as null and not dropped, and the reader turns them back
    // into unset ones, so the game read back equals the one saved.
    const Game bare{.id = "a", .title = "T", .system = "snes", .path = "/r/T.sfc"};
    save_library(dir.path(), "library.json", {bare});
    EXPECT_EQ(slurp(dir / "library.json"),
              R"([{"id":"a","title":"T","system":"snes","path":"/r/T.sfc","dbName":null,)"
              R"("year":null,"genre":null,"developer":null,"publisher":null,"players":null,)"
              R"("franchise":null}])");
    EXPECT_EQ(read_library(slurp(dir / "library.json")).value(), std::vector<Game>{bare});

    // JSON has no form for NaN, so that speed becomes null and the rest of the file stays
    // readable.
    save_benchmarks(dir.path(), {{"snes9x_libretro", 0.25}, {"a_libretro", std::nan("")}});
    EXPECT_EQ(slurp(dir / "benchmarks.json"), R"({"a_libretro":null,"snes9x_libretro":0.25})");

    PlayStats stats;
    stats.games["g"] = {5, 1, 9, true};
    stats.sessions.push_back({"g", 1, 9});
    save_stats(dir.path(), "stats.json", stats);
    EXPECT_EQ(slurp(dir / "stats.json"),
              R"({"games":{"g":{"seconds":5,"sessions":1,"last_played":9,"completed":true}},)"
              R"("sessions":[{"game":"g","start":1,"end":9}]})");
}

TEST(RetroFiles, AFailedSaveKeepsTheOldFileAndIsLogged) {
    test::RetroRig rig;
    const auto folder = rig.root() / "store";
    // A file can't replace a folder, and the entry inside keeps this one from being taken away as
    // an empty folder, so the save has to fail.
    fs::create_directories(folder / "settings.json" / "occupied"); // a folder where the file goes
    EXPECT_FALSE(save_json(folder, "settings.json", Json::object()));
    EXPECT_TRUE(fs::is_directory(folder / "settings.json"));
    const auto lines = test::log_lines();
    ASSERT_FALSE(lines.empty());
    // The reason after the colon comes from the failure itself, so the comparison stops before it.
    EXPECT_TRUE(lines.back().starts_with("retro: couldn't save settings.json: ")) << lines.back();
}

} // namespace
} // namespace vt::retro
