// The mini window's readers, texts and library binding, without a window.

#include "pipwin/mini_window.h"
#include "pipwin/mpv_library.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vt {
namespace {

using pipwin::read_request;

// Every argument is given once, so a field read under the wrong name shows up here. Milliseconds
// become seconds on the way: a startMs of 90500 is kept as 90.5.
TEST(MiniWindowRequest, ArgumentsAsRead) {
    auto r = read_request(Json::parse(R"({"url":"http://h/v.mkv","headers":{"Referer":"x",
        "X-N":5,"user-agent":"UA"},"title":"Show · S1:E2","startMs":90500,"volume":87.6,
        "aid":2,"sid":"3","subFile":"http://h/s.srt","subDelay":0.25,"audioDelay":-1})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->url, "http://h/v.mkv");
    // The whole list is compared, so the number under X-N must leave no entry at all, not even an
    // empty one. Names keep the case they were sent in.
    EXPECT_EQ(r->headers, (std::vector<std::pair<std::string, std::string>>{{"Referer", "x"},
                                                                            {"user-agent", "UA"}}));
    EXPECT_EQ(r->title, "Show · S1:E2");
    EXPECT_DOUBLE_EQ(r->start, 90.5);
    EXPECT_EQ(r->volume, 87.6);
    EXPECT_EQ(r->aid, "2") << "a number is taken as its text";
    EXPECT_EQ(r->sid, "3");
    EXPECT_EQ(r->sub_file, "http://h/s.srt");
    EXPECT_EQ(r->sub_delay, 0.25);
    EXPECT_EQ(r->audio_delay, -1.0);
}

// Each row gives the url and at most a few odd values. The volume column only says whether a
// volume was read, because "100" as text must leave it unset while the number 100 sets it.
TEST(MiniWindowRequest, AbsentAndOddValues) {
    struct Case {
        const char* args;
        double start;
        bool volume;
        const char* title;
    };
    // startMs is more lenient than volume: the text "1500" still gives 1.5, and a negative value
    // passes through unclamped, -20 becoming -0.02. A title of blanks counts as no title, and the
    // number 7 becomes its text.
    const Case cases[] = {
        {R"({"url":"u"})", 0, false, ""},
        {R"({"url":"u","startMs":1500})", 1.5, false, ""},
        {R"({"url":"u","startMs":"1500"})", 1.5, false, ""},
        {R"({"url":"u","startMs":-20})", -0.02, false, ""},
        {R"({"url":"u","volume":"100","title":"  "})", 0, false, ""}, // texts aren't numbers
        {R"({"url":"u","volume":100,"title":7,"headers":"Referer: x"})", 0, true, "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = read_request(Json::parse(c.args));
        ASSERT_TRUE(r);
        EXPECT_DOUBLE_EQ(r->start, c.start);
        EXPECT_EQ(r->volume.has_value(), c.volume);
        EXPECT_EQ(r->title, c.title);
        EXPECT_TRUE(r->headers.empty());
        // These must test false when they weren't given, so that a missing delay can be told from
        // one that was asked for.
        EXPECT_FALSE(r->aid || r->sid || r->sub_file || r->sub_delay || r->audio_delay);
    }
    // An empty object, a blank url, a null url and arguments that are null altogether end in the
    // same error, so the reader has to cope with arguments that aren't an object.
    for (const char* missing : {R"({})", R"({"url":"  "})", R"({"url":null})", "null"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(read_request(Json::parse(missing)).error(), "missing url");
    }
}

// Only the exact text "back" passes. Another case, another word, a value that isn't text and a
// missing reason all fall back to "closed".
TEST(MiniWindowRequest, CloseReason) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"reason":"back"})", "back"},     {R"({"reason":"Back"})", "closed"},
        {R"({"reason":"closed"})", "closed"}, {R"({"reason":"quit"})", "closed"},
        {R"({"reason":true})", "closed"},     {R"({})", "closed"},
    };
    for (const auto& [args, reason] : cases)
        EXPECT_EQ(pipwin::close_reason(Json::parse(args)), reason) << args;
}

TEST(MiniWindowTexts, NumbersAsLibmpvReadsThem) {
    EXPECT_EQ(pipwin::three_decimals(1.5), "1.500");
    EXPECT_EQ(pipwin::three_decimals(90.5), "90.500");
    // Rounded to the nearest whole number, not cut: 87.6 gives 88, where cutting would give 87.
    EXPECT_EQ(pipwin::whole_number(87.6), "88");
    EXPECT_EQ(pipwin::whole_number(100), "100");
    EXPECT_EQ(pipwin::whole_number(116.59), "117");
    EXPECT_EQ(pipwin::shortest(0.25), "0.25");
    EXPECT_EQ(pipwin::shortest(-1.5), "-1.5");
    EXPECT_EQ(pipwin::shortest(2), "2");
    EXPECT_EQ(pipwin::shortest(0.1), "0.1");
    EXPECT_EQ(pipwin::shortest(1e-7), "0.0000001") << "never an exponent";
}

TEST(MiniWindowTexts, PropertyTextsAsMilliseconds) {
    EXPECT_EQ(pipwin::millis_of("12.345678"), 12345);
    EXPECT_EQ(pipwin::millis_of("-0.0019"), -1) << "cut toward zero";
    EXPECT_EQ(pipwin::millis_of("60"), 60000);
    // "nan" parses as a number but has no place on a timeline, so it becomes 0; "yes" isn't a
    // number and gives no value at all.
    EXPECT_EQ(pipwin::millis_of("nan"), 0);
    // 1e300 seconds is far outside 64 bits, and C++ leaves such a conversion undefined, so the
    // result has to be held at the limit before it is cast.
    EXPECT_EQ(pipwin::millis_of("1e300"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(pipwin::millis_of("-1e300"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(pipwin::millis_of("yes"), std::nullopt);
    EXPECT_EQ(pipwin::millis_of(""), std::nullopt);
    EXPECT_EQ(pipwin::millis_of(nullptr), std::nullopt);
}

TEST(MiniWindowTexts, TheBindings) {
    // The twelve lines as written; they make 351 bytes (the count said beside them, 361, is
    // not what they add up to).
    EXPECT_EQ(pipwin::input_configuration(), "MBTN_LEFT_DBL script-message vantrel back\n"
                                             "ENTER script-message vantrel back\n"
                                             "KP_ENTER script-message vantrel back\n"
                                             "ESC script-message vantrel back\n"
                                             "f script-message vantrel back\n"
                                             "q quit\n"
                                             "CLOSE_WIN quit\n"
                                             "MOUSE_MOVE show-progress\n"
                                             "SPACE cycle pause; show-progress\n"
                                             "MBTN_RIGHT cycle pause; show-progress\n"
                                             "LEFT seek -10; show-progress\n"
                                             "RIGHT seek 30; show-progress\n");
    EXPECT_EQ(pipwin::input_configuration().size(), 351u);
}

// libz loads without trouble but has none of the player's functions, which is how a library that
// can't be used is told from one that isn't there.
TEST(MpvLibraryBinding, MissingTooOldAndBound) {
    EXPECT_EQ(pipwin::load_library("/nonexistent/libmpv.so.2").error(),
              "The video player library is missing.");
    EXPECT_EQ(pipwin::load_library("libz.so.1").error(), "The video player library is too old.");
    auto real = pipwin::load_library(pipwin::kLibraryFile);
    ASSERT_TRUE(real) << real.error();
    EXPECT_TRUE(real->create && real->terminate_destroy && real->wait_event);
}

// The process's library is looked for once: a file put in place later is never loaded.
TEST(MpvLibraryBinding, AMissingLibraryStaysMissing) {
    test::ScratchDir dir;
    const auto file = dir / "libmpv.so.2";
    ::setenv("VANTREL_LIBMPV", file.c_str(), 1);
    // This has to be the first call of process_library in the process: the variable is set just
    // above, and a lookup made earlier would already have settled the answer.
    ASSERT_FALSE(pipwin::process_library());
    EXPECT_EQ(pipwin::process_library().error(), "The video player library is missing.");
    // From here on the path holds a library that loads, so a second lookup would succeed. The
    // unchanged error below shows that the first answer was kept.
    std::filesystem::copy_file("/usr/lib/x86_64-linux-gnu/libmpv.so.2", file);
    EXPECT_EQ(pipwin::process_library().error(), "The video player library is missing.");
    ::unsetenv("VANTREL_LIBMPV");
}

} // namespace
} // namespace vt
