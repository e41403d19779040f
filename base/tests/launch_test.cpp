// The launch file: the reader's table of refused files with their exact messages, what it
// accepts, the two writers against golden files, and the two settings lookups.
#include "base/launch.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace vt::retro_common {
namespace {

// The ten required keys.
const std::string kRequired = R"("rom":"a.sfc","core":"c.so","title":"T","infoDir":"i",)"
                              R"("systemDir":"s","saveDir":"v","stateDir":"st","logDir":"l",)"
                              R"("screenshot":"p.png","vantrelPid":7)";

// The extra members come in without a leading comma. The comma is added only when there is
// something to join, since a trailing one would make the text invalid JSON; an empty argument
// gives just the ten keys in braces.
std::string with_required(const std::string& more) {
    return "{" + kRequired + (more.empty() ? "" : "," + more) + "}";
}

// The outer object is a level of its own, so nested(n) is n + 1 levels deep. The tests stand on
// both sides of the reader's limit: nested(126), 127 levels, is read through, while nested(127),
// 128 levels, is refused at its last opening bracket, column 5 + 127 = 132.
std::string nested(int depth) {
    return R"({"x":)" + std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']') + "}";
}

// The first member only labels a failure in the test output; the message must equal the reader's
// whole error text, position included.
struct Refused {
    const char* what;
    std::string file;
    std::string message;
};

// A repeated key is reported where its second name ends: in the title row the second "title"
// closes at column 20. An absent key is known only once the object is complete, so its column is
// that of the closing brace.
TEST(LaunchRead, RefusesEachFaultWithItsMessageAndPosition) {
    // Both title and logDir are left out, yet only title is reported: one fault ends the reading,
    // and title is the earlier of the two in kRequired. The text is a single line, so its size is
    // also the column of the closing brace.
    const std::string no_title_no_log =
        R"({"rom":"a","core":"c","infoDir":"i","systemDir":"s","saveDir":"v","stateDir":"st",)"
        R"("screenshot":"p","vantrelPid":1})";
    std::string capital_rom = with_required("");
    // The quotes are part of the search, so exactly the key is replaced, at the same length. Keys
    // are case-sensitive: "ROM" is passed over like an unknown key, and `rom` then counts as
    // absent.
    capital_rom.replace(capital_rom.find("\"rom\""), 5, "\"ROM\"");
    const Refused cases[] = {
        {"empty file", "", "EOF while parsing a value at line 1 column 0"},
        {"only white space", "   \n  ", "EOF while parsing a value at line 2 column 2"},
        {"top-level null", "null", "invalid type: null, expected struct Launch at line 1 column 4"},
        {"top-level array", R"(["a.sfc"])",
         "invalid type: sequence, expected struct Launch at line 1 column 0"},
        {"top-level string", R"("x")",
         "invalid type: string \"x\", expected struct Launch at line 1 column 3"},
        {"byte-order mark", "\xEF\xBB\xBF" + with_required(""),
         "expected value at line 1 column 1"},
        {"key repeated", R"({"title":"a","title":"a"})",
         "duplicate field `title` at line 1 column 20"},
        {"required key absent", "{}", "missing field `rom` at line 1 column 2"},
        {"two required keys absent", no_title_no_log,
         "missing field `title` at line 1 column " + std::to_string(no_title_no_log.size())},
        {"key in capitals", capital_rom,
         "missing field `rom` at line 1 column " + std::to_string(capital_rom.size())},
        {"text given a number", R"({"rom":5})",
         "invalid type: integer `5`, expected a string at line 1 column 8"},
        {"text given null", R"({"configDir":null})",
         "invalid type: null, expected a string at line 1 column 17"},
        {"settings value true", R"({"settings":{"video_vsync":true}})",
         "invalid type: boolean `true`, expected a string at line 1 column 31"},
        {"settings null", R"({"settings":null})",
         "invalid type: null, expected a map at line 1 column 16"},
        {"pid negative", R"({"vantrelPid":-1})",
         "invalid value: integer `-1`, expected u32 at line 1 column 16"},
        {"slot with a fraction", R"({"slot":12.5})",
         "invalid type: floating point `12.5`, expected u32 at line 1 column 12"},
        {"slot with an exponent", R"({"slot":1e2})",
         "invalid type: floating point `100.0`, expected u32 at line 1 column 11"},
        {"slot above u32", R"({"slot":4294967296})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
        {"monitor of three", R"({"monitor":[0,0,1]})",
         "invalid length 3, expected an array of length 4 at line 1 column 18"},
        {"monitor empty", R"({"monitor":[]})",
         "invalid length 0, expected an array of length 4 at line 1 column 13"},
        {"monitor of five", R"({"monitor":[0,0,1,2,3]})",
         "trailing characters at line 1 column 21"},
        {"monitor trailing comma", R"({"monitor":[0,0,1,2,]})",
         "trailing comma at line 1 column 21"},
        {"monitor entry 0.0", R"({"monitor":[0.0,0,1,2]})",
         "invalid type: floating point `0.0`, expected i32 at line 1 column 15"},
        {"monitor entry above i32", R"({"monitor":[2147483648,0,1,2]})",
         "invalid value: integer `2147483648`, expected i32 at line 1 column 22"},
        {"second object after it", with_required("") + "\n{}",
         "trailing characters at line 2 column 1"},
        {"skipped key malformed", R"({"extra":{"a":[1,2,}}})",
         "expected value at line 1 column 20"},
        {"missing colon", R"({"rom" "a"})", "expected `:` at line 1 column 8"},
        {"fault on a later line", "{\n  \"rom\": 5\n}",
         "invalid type: integer `5`, expected a string at line 2 column 10"},
        {"unterminated string", R"({"rom":"a)", "EOF while parsing a string at line 1 column 9"},
        {"nested 128 deep", nested(127), "recursion limit exceeded at line 1 column 132"},
    };
    for (const auto& c : cases) {
        const auto read = parse_launch(c.file);
        // A file that is wrongly accepted ends the test here, because error() has a meaning only
        // for a result without a value.
        ASSERT_FALSE(read.has_value()) << c.what;
        EXPECT_EQ(read.error(), c.message) << c.what;
    }
}

TEST(LaunchRead, TheRequiredKeysAloneGiveTheDefaults) {
    const auto read = parse_launch(with_required(""));
    // The text after << is evaluated only when the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(read.has_value()) << read.error();
    // Only the required members are set. Comparing the whole struct therefore also pins the
    // defaults of the others, and a changed default in Launch shows up here.
    Launch expected;
    expected.rom = "a.sfc";
    expected.core = "c.so";
    expected.title = "T";
    expected.infoDir = "i";
    expected.systemDir = "s";
    expected.saveDir = "v";
    expected.stateDir = "st";
    expected.logDir = "l";
    expected.screenshot = "p.png";
    expected.vantrelPid = 7;
    EXPECT_EQ(*read, expected);
}

TEST(LaunchRead, AcceptsTheEdgesOfEachField) {
    // For these four keys null means the same as leaving the key out. That is not so for configDir
    // or settings, whose null is refused in the table above.
    const auto nulls =
        parse_launch(with_required(R"("slot":null,"monitor":null,"pipe":null,"shader":null)"));
    ASSERT_TRUE(nulls.has_value()) << nulls.error();
    EXPECT_FALSE(nulls->slot || nulls->monitor || nulls->pipe || nulls->shader);

    // The numbers sit on the limits of u32 and i32; one step past the upper ones is refused above.
    // The unknown key "extra" is skipped with its nested content, and so is "n", though 1e400 is
    // too large for a double. White space after the closing brace is allowed.
    const auto edges = parse_launch(
        with_required(
            R"("slot":4294967295,"monitor":[-2147483648,0,1920,2147483647],"pipe":"/run/p",)"
            R"("extra":{"a":[1,2,{"b":null}],"n":1e400},"settings":{"k":"1","k":"2","":"e"},)"
            R"("coreOptions":{},"configDir":"","cheatsDir":"ch")") +
        " \r\n\t\n");
    ASSERT_TRUE(edges.has_value()) << edges.error();
    EXPECT_EQ(edges->slot, 4294967295u);
    EXPECT_EQ(edges->monitor, (std::array<std::int32_t, 4>{INT32_MIN, 0, 1920, INT32_MAX}));
    EXPECT_EQ(edges->pipe, "/run/p");
    // Inside settings a repeated key is no fault, unlike a repeated top-level key: "k" is given as
    // 1 and then 2, and the later value stays. An empty key is kept too.
    EXPECT_EQ(edges->settings, (TextMap{{"", "e"}, {"k", "2"}}));
    EXPECT_EQ(edges->cheatsDir, "ch");

    // Slot 0 is a real slot and must stay distinct from an absent one, so code using it has to
    // test for presence, not for a value other than zero.
    const auto zero = parse_launch(with_required(R"("slot":0)"));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->slot, 0u);
    // Keys are compared after their escapes are read.
    const auto escaped =
        parse_launch(R"({"r\u006fm":"\u00e9\ud83c\udfae",)" + kRequired.substr(14) + "}");
    // The first 14 characters of kRequired are its rom member with the comma, so substr(14) leaves
    // the other nine keys, and the escaped spelling is the only rom in the text.
    ASSERT_TRUE(escaped.has_value()) << escaped.error();
    EXPECT_EQ(escaped->rom, "\xC3\xA9\xF0\x9F\x8E\xAE");
    EXPECT_TRUE(parse_launch(nested(126)).error().starts_with("missing field `rom`"));
}

// The values are picked to strain the writers: quotes, backslashes, a non-ASCII letter, a negative
// coordinate, and settings keys that are out of order or differ only in case.
Launch full_launch() {
    Launch l;
    l.rom = "/games/snes/Super \"Game\" (USA).sfc";
    l.core = "/usr/lib/libretro/snes9x_libretro.so";
    l.title = "Super Game \xC3\xA9";
    l.infoDir = "/usr/share/libretro/info";
    l.systemDir = "/data/retro/system";
    l.saveDir = "/data/retro/saves";
    l.stateDir = "/data/retro/states";
    l.logDir = "/data/retro/logs";
    l.screenshot = "C:\\retro\\paused.png";
    // Zero rather than a larger slot, so that a writer taking 0 for "no slot" fails the round
    // trip.
    l.slot = 0;
    l.monitor = std::array<std::int32_t, 4>{-1920, 0, 0, 1080};
    l.vantrelPid = 4242;
    l.pipe = "/run/user/0/vantrel-retro-4242-1700000000000";
    l.settings = {{"b", "1"}, {"B", "2"}, {"a", "true"}, {"video_vsync", "true"}};
    l.shader = "/data/retro/shaders/crt.slangp";
    l.configDir = "/data/retro/config";
    l.cheatsDir = "/data/retro/cheats";
    return l;
}

// Binary mode and raw stream iterators keep each byte, line ends and spaces included. A file that
// can't be opened gives an empty string, which shows up as a mismatch in the caller.
std::string golden(const char* name) {
    std::ifstream in(vt::test::tree_path(VT_SOURCE_DIR) + "/base/tests/data/" + name,
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LaunchWrite, BothFormsMatchTheirGoldenFilesAndReadBack) {
    const Launch full = full_launch();
    EXPECT_EQ(write_launch(full), golden("launch_compact.json"));
    EXPECT_EQ(write_launch_pretty(full), golden("launch_pretty.json"));
    Launch probe; // the options probe without a game: empty texts, pid 0, every key still there
    probe.core = "/usr/lib/libretro/snes9x_libretro.so";
    probe.title = "options";
    EXPECT_EQ(write_launch_pretty(probe), golden("launch_probe.json"));
    // The golden files fix the bytes; this loop shows that the reader takes both forms without
    // loss. For the probe it also proves that empty texts and pid 0 are written out, since the
    // reader refuses a file without those keys.
    for (const Launch& l : {full, probe}) {
        EXPECT_EQ(parse_launch(write_launch(l)), l);
        EXPECT_EQ(parse_launch(write_launch_pretty(l)), l);
    }
}

TEST(LaunchWrite, InvalidUtf8InAPathIsWrittenAsReplacementCharacters) {
    Launch l;
    // FF can't occur in UTF-8, and C3 opens a two-byte character that the following "n" doesn't
    // complete. Each bad byte becomes its own U+FFFD (EF BF BD), and the "n" is kept.
    l.rom = "/games/bad\xFF\xC3name.sfc";
    const std::string written = write_launch(l);
    EXPECT_NE(written.find(R"("rom":"/games/bad)"
                           "\xEF\xBF\xBD\xEF\xBF\xBD"
                           R"(name.sfc")"),
              std::string::npos);
    // The written file is valid, but the path read back is no longer equal to the one in l.
    const auto read = parse_launch(written);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rom, "/games/bad\xEF\xBF\xBD\xEF\xBF\xBDname.sfc");
}

TEST(LaunchSettings, FlagsAreOnOnlyForTheExactWordTrue) {
    Launch l;
    l.settings = {
        {"on", "true"}, {"cap", "True"}, {"one", "1"}, {"spaced", " true"}, {"off", "false"}};
    struct Case {
        const char* key;
        bool fallback;
        bool expected;
    } cases[] = {{"on", false, true},     {"cap", true, false}, {"one", true, false},
                 {"spaced", true, false}, {"off", true, false}, {"absent", true, true},
                 {"absent", false, false}};
    for (const auto& c : cases)
        EXPECT_EQ(setting_is_true(l, c.key, c.fallback), c.expected) << c.key;
}

// Unlike a flag, a number that is present but unreadable gives the fallback. Here that is -7,
// which none of the readable values equals. Trimming also removes a no-break space (C2 A0), and
// out-of-range values go to the nearest end: 1e400 to infinity, 1e-400 to 0.
TEST(LaunchSettings, NumbersAreReadTrimmedOrFallBack) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* value;
        double expected;
    } cases[] = {{" 1.5 ", 1.5},
                 {"1e3", 1000},
                 {".5", 0.5},
                 {"5.", 5},
                 {"+2", 2},
                 {"-0.25", -0.25},
                 {"1E+2", 100},
                 {"inf", inf},
                 {"-Infinity", -inf},
                 {"1e400", inf},
                 {"1e-400", 0},
                 {"\xC2\xA0"
                  "2.5\t",
                  2.5},
                 {"abc", -7},
                 {"", -7},
                 {"2,5", -7},
                 {"true", -7},
                 {".", -7},
                 {"1e", -7},
                 {"1.5x", -7},
                 {"0x10", -7},
                 {"nan(1)", -7},
                 {"++1", -7}};
    for (const auto& c : cases) {
        Launch l;
        l.settings["k"] = c.value;
        EXPECT_EQ(setting_number(l, "k", -7), c.expected) << '"' << c.value << '"';
    }
    // NaN needs its own check, as it compares unequal even to itself and EXPECT_EQ in the table
    // would fail.
    Launch l;
    l.settings["k"] = "NaN";
    EXPECT_TRUE(std::isnan(setting_number(l, "k", -7)));
    EXPECT_EQ(setting_number(l, "absent", 3), 3);
}

} // namespace
} // namespace vt::retro_common
