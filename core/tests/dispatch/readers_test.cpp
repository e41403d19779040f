// The argument readers, the rows' declared arguments, the UTF-8 copy, the guarded JSON parse and
// the outcome adapters: tables of inputs written as JSON text beside what each reader must give.
#include "dispatch/args.h"
#include "dispatch/command_table.h"
#include "dispatch/outcome.h"
#include "runtime/json.h"
#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

using namespace vt;

namespace {

// The ends of the integer ranges, which the number readers give for reals and infinities beyond
// them instead of failing.
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();

// Parses one table input, which has to be well-formed JSON; malformed texts are tried through
// json::parse_outside further down. A JSON string needs its own quotes inside the C++ literal, so
// "2.9" is a number here while R"("-7.9")" is text.
Json j(const char* text) {
    return Json::parse(text);
}

// Text is trimmed and may be an integer or a real; a real loses its fraction towards zero, so
// "-7.9" gives -7, not -8. Values outside 64 bits stop at the nearest end, and NaN becomes 0. An
// empty result means that the value can't be read as a number at all: hexadecimal, a double sign,
// empty text, or a JSON type other than number or text.
TEST(Readers, ArgI64) {
    struct Case {
        const char* value;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {R"(" 12 ")", 12},
        {R"("1e3")", 1000},
        {R"("-7.9")", -7},
        {"1e30", kI64Max},
        {"-1e30", kI64Min},
        {R"("abc")", std::nullopt},
        {"18446744073709551615", kI64Max},
        {"-9223372036854775808", kI64Min},
        {R"("+5")", 5},
        {R"("9223372036854775808")", kI64Max}, // overflows, read as real
        {R"("inf")", kI64Max},
        {R"("-Infinity")", kI64Min},
        {R"("NaN")", 0},
        {"2.9", 2},
        {"-2.9", -2},
        {R"("1e-400")", 0},
        {R"("0x10")", std::nullopt},
        {R"("+-1")", std::nullopt},
        {R"("")", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(lenient::arg_i64(j(c.value)), c.expected) << c.value;
}

// Numbers and text follow different rules. An integer that fits 64 bits keeps only its low 32
// bits: 4294967297 is 2^32 + 1 and gives 1. A real, or an integer too big for signed 64 bits,
// stops at the range end instead. Text is trimmed but has to be a whole decimal number within 32
// bits, so "2147483648", "12.5" and "1e3" all give nothing, although arg_i64 takes "1e3" as 1000.
TEST(Readers, ValueI32) {
    struct Case {
        const char* value;
        std::optional<std::int32_t> expected;
    } cases[] = {
        {"4294967297", 1},
        {"3.9e12", kI32Max},
        {"-3.9e12", kI32Min},
        {R"("12.5")", std::nullopt},
        {R"(" -12 ")", -12},
        {R"("+7")", 7},
        {R"("2147483648")", std::nullopt},
        {R"("-2147483648")", kI32Min},
        {"-1", -1},
        {"-4294967297", -1},
        {"18446744073709551615", kI32Max},
        {"2.99", 2},
        {R"("1e3")", std::nullopt},
        {"false", std::nullopt},
    };
    for (auto& c : cases)
        EXPECT_EQ(lenient::value_i32(j(c.value)), c.expected) << c.value;
}

TEST(Readers, ValueBoolTextAndReal) {
    // Text counts as a flag in upper, lower or mixed case, but it isn't trimmed: " true" gives
    // nothing. The number 1 is no flag either.
    struct BoolCase {
        const char* value;
        std::optional<bool> expected;
    } bools[] = {{R"("TRUE")", true},   {R"("False")", false}, {R"(" true")", std::nullopt},
                 {"1", std::nullopt},   {"true", true},        {R"("yes")", std::nullopt},
                 {"null", std::nullopt}};
    for (auto& c : bools)
        EXPECT_EQ(lenient::value_bool(j(c.value)), c.expected) << c.value;

    // Numbers and flags turn into their JSON spelling. Text keeps its surrounding spaces, yet text
    // of nothing but white space counts as absent, and that includes the ideographic space U+3000,
    // not only ASCII blanks.
    struct TextCase {
        const char* value;
        std::optional<std::string> expected;
    } texts[] = {{"42", "42"},           {"true", "true"},          {"2.5", "2.5"},
                 {R"(" a ")", " a "},    {R"("  ")", std::nullopt}, {R"("\u3000\t")", std::nullopt},
                 {"null", std::nullopt}, {"[]", std::nullopt},      {"{}", std::nullopt}};
    for (auto& c : texts)
        EXPECT_EQ(lenient::value_text(j(c.value)), c.expected) << c.value;

    EXPECT_EQ(lenient::arg_real(j("3")), 3.0);
    EXPECT_EQ(lenient::arg_real(j("-0.5")), -0.5);
    // Unlike arg_i64, this reader takes JSON numbers only, so a number written as text is absent.
    EXPECT_EQ(lenient::arg_real(j(R"("3")")), std::nullopt);
}

// required_text puts value_text behind a key and turns an absent result into an error naming that
// key. A blank value and a missing key therefore give the same kind of message.
TEST(Readers, KeyedReadsAndRequiredText) {
    auto args = j(R"({"name":42,"flag":true,"blank":"  ","nested":{"x":1}})");
    EXPECT_EQ(dispatch::required_text(args, "name"), "42");
    EXPECT_EQ(dispatch::required_text(args, "flag"), "true");
    EXPECT_EQ(dispatch::required_text(args, "blank"), tl::unexpected(std::string("missing blank")));
    EXPECT_EQ(dispatch::required_text(args, "absent"),
              tl::unexpected(std::string("missing absent")));
    // Arguments that are not an object read as an object without keys.
    EXPECT_EQ(dispatch::required_text(Json(nullptr), "name"),
              tl::unexpected(std::string("missing name")));
    // A key never works as a list index: "0" doesn't reach the 1 in [1,2].
    EXPECT_EQ(lenient::arg_i64(j("[1,2]"), "0"), std::nullopt);
    EXPECT_EQ(lenient::value_bool(args, "flag"), true);
}

TEST(Readers, ListsMembersAndHeaders) {
    // Of these nine elements four survive: blank text, null and nested containers are dropped
    // without failing the list, while numbers and flags become text.
    auto list = j(R"(["movie", "", " ", 5, 2.5, true, null, [], {}])");
    EXPECT_EQ(lenient::string_values(list),
              (std::vector<std::string>{"movie", "5", "2.5", "true"}));
    EXPECT_EQ(lenient::value_strings(list), lenient::string_values(list));
    // The two list readers differ only in how the tests see a value that isn't a list:
    // value_strings reports it as absent, string_values gives an empty list. A caller that has to
    // tell "no list" from "empty list" needs the former.
    EXPECT_EQ(lenient::value_strings(j(R"("movie")")), std::nullopt);
    EXPECT_TRUE(lenient::string_values(j("{}")).empty());

    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Members are kept only when their value is already text; the number under "b" isn't
    // converted, unlike in string_values. Empty text stays, so "c" survives.
    EXPECT_EQ(lenient::text_members(j(R"({"a":"x","b":1,"c":""})")),
              (Pairs{{"a", "x"}, {"c", ""}}));
    EXPECT_EQ(dispatch::arg_headers(j(R"({"headers":{"Z":"1","A":2,"M":"3"}})")),
              (Headers{{"Z", "1"}, {"M", "3"}}));
    EXPECT_TRUE(dispatch::arg_headers(j(R"({"headers":["Z"]})")).empty());
}

// The error depends on whether the key is there: without it the answer is "missing meta", while a
// null or an object lacking a usable id gives "meta without id". The id passes through the text
// rules, so 7 becomes "7" and a blank one is refused.
TEST(Readers, MetaArg) {
    EXPECT_EQ(dispatch::meta_arg(j("{}"), "meta").error(), "missing meta");
    EXPECT_EQ(dispatch::meta_arg(j(R"({"meta":{"name":"x"}})"), "meta").error(), "meta without id");
    EXPECT_EQ(dispatch::meta_arg(j(R"({"meta":{"id":"  "}})"), "meta").error(), "meta without id");
    EXPECT_EQ(dispatch::meta_arg(j(R"({"meta":null})"), "meta").error(), "meta without id");
    auto meta =
        dispatch::meta_arg(j(R"({"meta":{"id":7,"name":"Nosferatu","type":"movie"}})"), "meta");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->id, "7");
    EXPECT_EQ(meta->name, "Nosferatu");
    // The object itself travels along in value, so fields without a member of their own, such as
    // type, stay reachable.
    EXPECT_EQ(meta->value["type"], "movie");
    // Only the id is required; an absent name reads as empty text.
    EXPECT_EQ(dispatch::meta_arg(j(R"({"meta":{"id":"tt1"}})"), "meta")->name, "");
}

// A source needs a non-blank url, and its headers are optional. A header whose value isn't text is
// dropped by itself, without refusing the source.
TEST(Readers, SourceAndProvider) {
    auto source = dispatch::arg_source(
        j(R"({"url":"https://cdn.example/a.mkv","headers":{"Referer":"r","X":1}})"));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->url, "https://cdn.example/a.mkv");
    EXPECT_EQ(source->headers, (Headers{{"Referer", "r"}}));
    EXPECT_TRUE(dispatch::arg_source(j(R"({"url":"x"})"))->headers.empty());
    for (const char* absent : {R"({})", R"({"url":" "})", R"({"url":null,"headers":{"a":"b"}})"})
        EXPECT_FALSE(dispatch::arg_source(j(absent))) << absent;

    using dispatch::Provider;
    // Service names match exactly, in case and in spaces: " torbox" is unknown, not trimmed. Blank
    // text counts as no provider, so it gives the other error.
    struct Case {
        const char* args;
        tl::expected<Provider, std::string> expected;
    } cases[] = {
        {R"({"provider":"realdebrid"})", Provider::RealDebrid},
        {R"({"provider":"alldebrid"})", Provider::AllDebrid},
        {R"({"provider":"torbox"})", Provider::TorBox},
        {R"({"provider":"premiumize"})", Provider::Premiumize},
        {R"({"provider":"debridlink"})", Provider::DebridLink},
        {R"({"provider":"RealDebrid"})", tl::unexpected(std::string("unknown service"))},
        {R"({"provider":" torbox"})", tl::unexpected(std::string("unknown service"))},
        {R"({"provider":"  "})", tl::unexpected(std::string("missing provider"))},
        {R"({})", tl::unexpected(std::string("missing provider"))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dispatch::provider_arg(j(c.args)), c.expected) << c.args;
}

// A row's arguments are read in the order declared, before its handler and after its guard; the
// first failure refuses the request and the handler never runs.
TEST(Rows, DeclaredArgumentsAreReadInOrderBeforeTheHandler) {
    // The handler and the guard hold these two by reference, so both have to outlive every call
    // made through the table.
    int ran = 0;
    bool refuse = false;
    dispatch::CommandTable table;
    // An argument declared with a second value is optional and falls back to it; token, meta and
    // videoId have none, so their absence refuses the request.
    table.add(
        "test.row",
        {dispatch::arg::integer("token"), dispatch::arg::meta("meta"),
         dispatch::arg::text("videoId"), dispatch::arg::flag("kids", false),
         dispatch::arg::text("pin", "none"), dispatch::arg::integer("at", -1)},
        [&ran](dispatch::Request, dispatch::Args a) -> awaitable<Outcome> {
            ++ran;
            co_return Json{{"token", a.integer("token")}, {"id", a.meta("meta").id},
                           {"video", a.text("videoId")},  {"kids", a.flag("kids")},
                           {"pin", a.text("pin")},        {"at", a.integer("at")}};
        },
        [&refuse]() -> std::optional<std::string> {
            // Text returned by the guard becomes the request's error; an empty optional lets it go
            // on.
            if (refuse) return "Not here.";
            return std::nullopt;
        });
    table.add("test.provider", {dispatch::arg::provider(), dispatch::arg::text("key")},
              [](dispatch::Request, dispatch::Args a) -> awaitable<Outcome> {
                  co_return static_cast<int>(a.provider());
              });
    table.add("test.wrongKind", {dispatch::arg::text("id")},
              [](dispatch::Request, dispatch::Args a) -> awaitable<Outcome> {
                  // The row declares "id" as text, so asking for it as an integer is a mismatch of
                  // kinds, whatever the request holds.
                  co_return a.integer("id");
              });
    // The rows are complete before the table is moved into a shared const object; from here on it
    // can only be read.
    auto shared = std::make_shared<const dispatch::CommandTable>(std::move(table));
    const auto call = [&](const char* name, const char* args) {
        // Waits for the coroutine to end, so that ran can be compared right after a call.
        return async::block_on(
            dispatch::dispatch(shared, dispatch::Request{1, name, j(args), "p"}));
    };
    const auto failed = [](std::string text) { return Outcome(tl::unexpected(std::move(text))); };

    struct Case {
        const char* args;
        Outcome expected;
    } cases[] = {
        {R"({})", failed("missing token")},
        {R"({"token":"x","meta":{"id":"tt1"},"videoId":"v"})", failed("missing token")},
        {R"({"token":1,"videoId":"v"})", failed("missing meta")},
        {R"({"token":1,"meta":{"name":"N"}})", failed("meta without id")},
        {R"({"token":1,"meta":{"id":"tt1"},"videoId":"  "})", failed("missing videoId")},
        {R"({"token":"2","meta":{"id":"tt1"},"videoId":"v"})", Json{{"token", 2},
                                                                    {"id", "tt1"},
                                                                    {"video", "v"},
                                                                    {"kids", false},
                                                                    {"pin", "none"},
                                                                    {"at", -1}}},
        {R"({"token":3,"meta":{"id":4},"videoId":"v","kids":"true","pin":"12","at":5})",
         Json{{"token", 3}, {"id", "4"}, {"video", "v"}, {"kids", true}, {"pin", "12"}, {"at", 5}}},
    };
    // The rows go from the first declared argument to the last, each supplying one more than
    // before. In the accepted ones the lenient readers show through: token "2" arrives as 2, the
    // id 4 as "4" and kids "true" as true.
    for (const auto& c : cases)
        EXPECT_EQ(call("test.row", c.args), c.expected) << c.args;
    // Seven requests were made, and only the last two passed all their arguments.
    EXPECT_EQ(ran, 2);
    refuse = true;
    // An empty object alone would give "missing token"; the guard's text instead shows that it is
    // asked before any argument is read.
    EXPECT_EQ(call("test.row", R"({})"), failed("Not here."));
    EXPECT_EQ(ran, 2);

    EXPECT_EQ(call("test.provider", R"({"key":"k"})"), failed("missing provider"));
    EXPECT_EQ(call("test.provider", R"({"provider":"TorBox","key":"k"})"),
              failed("unknown service"));
    // The provider is declared first, so "missing key" appears only once the provider has been
    // accepted.
    EXPECT_EQ(call("test.provider", R"({"provider":"torbox"})"), failed("missing key"));
    EXPECT_EQ(call("test.provider", R"({"provider":"torbox","key":"k"})"),
              Outcome(static_cast<int>(dispatch::Provider::TorBox)));
    // A handler reading what its row didn't declare is a fault of the program.
    EXPECT_THROW(call("test.wrongKind", R"({"id":"a"})"), std::logic_error);
    // Names come back sorted, not in the order added: test.row was added first.
    EXPECT_EQ(shared->names(),
              (std::vector<std::string>{"test.provider", "test.row", "test.wrongKind"}));
}

// How many replacements appear depends on which bytes may follow a lead byte. After ED only 80 to
// 9F may come, so in ED A0 80 the lead stands alone and each remaining byte is bad by itself:
// three replacements. E2 82 is a valid start, so it gets a single one.
TEST(Utf8, LossyCopyReplacesEachMaximalIllFormedPart) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xF0\x9F\x98\x80 ok", "\xF0\x9F\x98\x80 ok"},
        {"\xFF", "\xEF\xBF\xBD"},
        {"a\xC3", "a\xEF\xBF\xBD"},               // cut short at the end
        {"\xE2\x82x", "\xEF\xBF\xBDx"},           // one replacement for the started sequence
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // above U+10FFFF
    };
    for (auto& c : cases)
        EXPECT_EQ(utf8::lossy(std::string_view(c.in)), c.out) << c.in;
    // A null pointer reads as empty text, which is why a call with a null name still gets a reply.
    EXPECT_EQ(utf8::lossy(static_cast<const char*>(nullptr)), "");
}

TEST(Json, OutsideTextBeyond128LevelsIsNotJson) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit is inclusive: 128 levels pass and 129 are refused.
    EXPECT_TRUE(json::parse_outside(nested(128)));
    EXPECT_FALSE(json::parse_outside(nested(129)));
    EXPECT_FALSE(json::parse_outside(std::string(100000, '[')));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(json::parse_outside("[\"" + std::string(500, '[') + "\\\"{\"]"));
    for (const char* bad : {"", "{", "nul", "[1,]", "{\"a\":1}x"})
        EXPECT_FALSE(json::parse_outside(bad)) << bad;
    // Members keep the order of the text, "b" before "a", through parsing and dumping.
    EXPECT_EQ(json::parse_outside(R"({"b":1,"a":[true]})")->dump(), R"({"b":1,"a":[true]})");
}

// Keys come out in the order they were set, "z" before "a". A byte that isn't UTF-8 is replaced by
// U+FFFD, while valid non-ASCII text such as é stays as it is rather than being escaped.
TEST(Json, DumpIsCompactOrderedAndNeverThrows) {
    Json v = Json::object();
    v["z"] = "é \"q\"\n";
    v["a"] = std::string("\xFF");
    EXPECT_EQ(json::dump(v), "{\"z\":\"é \\\"q\\\"\\n\",\"a\":\"\xEF\xBF\xBD\"}");
}

// The adapters turn ordinary results into an Outcome: an empty optional and a success without a
// value both become JSON null, and an error keeps its text.
TEST(Outcome, FormsAndAdapters) {
    EXPECT_EQ(dispatch::nothing(), Json(nullptr));
    EXPECT_EQ(dispatch::optional_value(std::optional<int>()), Json(nullptr));
    EXPECT_EQ(dispatch::optional_value(std::optional<int>(3)), Json(3));
    EXPECT_EQ(dispatch::checked(tl::expected<void, std::string>()), Json(nullptr));
    EXPECT_EQ(dispatch::checked(tl::expected<void, std::string>(tl::unexpected(std::string("No."))))
                  .error(),
              "No.");
    EXPECT_EQ(dispatch::checked_value(tl::expected<int, std::string>(5)), Json(5));
}

} // namespace
