// The road of a request inside the core: dispatch::submit (what vt_call does) through the request
// task, the inner task and the table to exactly one reply. The table here holds test commands;
// the shipped library has none of them.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "runtime/clock.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>

using namespace vt;
using namespace std::chrono_literals;
using test::Capture;

namespace {

// Backs the "retro." readiness probe. The table is installed once per process, so a test switches
// readiness through this flag instead of installing another table. It is atomic because the test
// thread writes it while a request may be handled on another thread.
std::atomic<bool> retro_ready{false};

// Answers with what the handler received, so a test can read the parsed arguments and the profile
// back out of the reply.
awaitable<Outcome> echo(dispatch::Request req) {
    Json v = Json::object();
    v["args"] = req.args;
    v["profile"] = req.profile_id;
    co_return v;
}

// Both arguments have defaults: without "ms" the sleep is 0 ms, without "tag" the answer is "".
// The request is taken by value, so the coroutine still owns its arguments after the sleep.
awaitable<Outcome> sleep_then_tag(dispatch::Request req) {
    co_await async::sleep_for(std::chrono::milliseconds(req.args.value("ms", 0)));
    co_return req.args.value("tag", "");
}

awaitable<Outcome> fail_with(dispatch::Request req) {
    co_return tl::unexpected(req.args.value("text", ""));
}

awaitable<Outcome> throws_later(dispatch::Request) {
    co_await async::sleep_for(0ms); // a timer that is due at once: the throw comes after a wait
    throw std::runtime_error("handler bug");
}

// Its "text" as the written result; "throw" throws after a wait.
awaitable<dispatch::TextOutcome> written(dispatch::Request, dispatch::Args a) {
    co_await async::sleep_for(0ms);
    if (a.text("text") == "throw") throw std::runtime_error("writer bug");
    // The text is handed on without being parsed here, so a test can choose its exact spacing.
    co_return dispatch::JsonText{a.text("text")};
}

std::string profile_of() {
    return "p-test";
}

// Covers the readiness cases side by side: "pcgames." and "downloads." have a text but neither
// probe nor command, "retro." follows the flag, and "livetv." stays unready although commands are
// registered under it.
std::shared_ptr<dispatch::CommandTable> test_table() {
    auto t = std::make_shared<dispatch::CommandTable>();
    t->add_readiness("pcgames.", "PC Games isn't ready");
    t->add_readiness("retro.", "Retro Games isn't ready");
    t->add_readiness("livetv.", "Live TV isn't ready");
    t->add_readiness("downloads.", "Downloads aren't ready");
    t->add("search", echo);
    t->add("test.sleep", sleep_then_tag);
    t->add("test.fail", fail_with);
    t->add("test.throw", throws_later);
    // Has no co_await or co_return, so it is a plain function: the exception leaves the call
    // itself, before there is an awaitable to wait on. "test.throw" covers the other case, a throw
    // out of a running coroutine.
    t->add("test.throwNow",
           [](dispatch::Request) -> awaitable<Outcome> { throw std::logic_error("sync"); });
    t->add("retro.known", echo);
    t->add("livetv.known", echo);
    t->add_written("test.written", {dispatch::arg::text("text")}, written);
    t->add_written("livetv.written", {}, written);
    // The probe reads the flag each time it is asked, so a change takes effect on the installed
    // table.
    t->set_ready("retro.", [] { return retro_ready.load(); });
    t->set_ready("livetv.", [] { return false; });
    return t;
}

// Port and poster are set on each call, but the table goes in only on the first, through the
// function's static. Whatever needs the state before installation must therefore run before any
// call of this.
void install_table() {
    bridge::set_port(7);
    bridge::set_poster(&Capture::post);
    static bool once = [] {
        dispatch::install(test_table(), &profile_of);
        return true;
    }();
    (void)once;
}

// Submits one call and gives its reply text.
std::string call(std::int64_t id, const char* name, const char* args = "{}") {
    // Cleared before the submit, so the first captured text is this call's reply. That holds only
    // while no earlier request still owes one, so calls through this helper go one at a time.
    auto& c = Capture::instance();
    c.clear();
    dispatch::submit(id, name, args);
    EXPECT_TRUE(c.wait_for(1)) << name;
    auto texts = c.texts();
    return texts.empty() ? "" : texts.front();
}

// The text is escaped by the JSON dump, so callers pass it raw. For a name with a bad byte they
// pass the form with the replacement character already in it.
std::string failure_reply(std::int64_t id, const std::string& text) {
    return R"({"t":"r","id":)" + std::to_string(id) + R"(,"ok":false,"e":)" + Json(text).dump() +
           "}";
}

// Runs first: before the start-up has installed the table, with the port already known
// (a call that comes while the first vt_init is still starting).
TEST(Dispatch, NotStartedUntilTheApplicationCellIsSet) {
    bridge::set_port(7);
    bridge::set_poster(&Capture::post);
    // Skipped when another test has already installed the table in this process, as under a
    // shuffled or repeated run.
    if (!dispatch::started()) {
        EXPECT_EQ(call(1, "search"), failure_reply(1, "The core isn't started."));
    }
    install_table();
    EXPECT_EQ(call(2, "search", R"({"q":"x"})"),
              R"({"t":"r","id":2,"ok":true,"v":{"args":{"q":"x"},"profile":"p-test"}})");
    EXPECT_EQ(Capture::instance().posted().front().port, 7);
}

TEST(Dispatch, NamesMatchWholeAndCaseSensitively) {
    install_table();
    // "retro" lacks the dot of the "retro." prefix, so it is answered as an unknown method and not
    // with the readiness text.
    for (const char* name :
         {"Search", "search ", "search.x", " search", "searc", "retro", "test.sleeP"})
        EXPECT_EQ(call(3, name), failure_reply(3, std::string("unknown method ") + name));
    EXPECT_EQ(call(4, ""), failure_reply(4, "unknown method "));
    EXPECT_EQ(call(5, nullptr), failure_reply(5, "unknown method "));
    EXPECT_EQ(call(6, "se\xFFrch"), failure_reply(6, "unknown method se\xEF\xBF\xBDrch"));
}

TEST(Dispatch, ArgumentsArriveParsedOrAsNull) {
    install_table();
    auto args_of = [](const char* text) {
        auto reply = Json::parse(call(8, "search", text));
        return reply["v"]["args"].dump();
    };
    EXPECT_EQ(args_of(R"({"b":1,"a":"\u00e9"})"), R"({"b":1,"a":"é"})");
    // The last text starts with a valid object, yet what trails it turns the whole argument into
    // null.
    for (const char* not_json : {"{", "", "nul", "{\"a\":1} trailing"})
        EXPECT_EQ(args_of(not_json), "null") << not_json;
    EXPECT_EQ(args_of(nullptr), "null");
    // Well-formed JSON, but 129 arrays deep: nesting beyond the accepted depth counts as
    // unparsable.
    EXPECT_EQ(args_of((std::string(129, '[') + std::string(129, ']')).c_str()), "null");
    EXPECT_EQ(args_of("{\"a\":\"x\xFFy\"}"), "{\"a\":\"x\xEF\xBF\xBDy\"}");
}

TEST(Dispatch, AFaultingHandlerAnswersSomethingWentWrongAndTheRuntimeGoesOn) {
    install_table();
    // The log keeps what the handler threw.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(call(9, "test.throw"), failure_reply(9, "Something went wrong."));
    // Read as soon as the reply is in, so the log line has to be written before the reply is
    // posted.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dispatch: test.throw failed: handler bug"), std::string::npos) << log;
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(call(9, "test.throw"), failure_reply(9, "Something went wrong."));
        EXPECT_EQ(call(10, "test.throwNow"), failure_reply(10, "Something went wrong."));
    }
    EXPECT_EQ(call(11, "test.sleep", R"({"tag":"alive"})"),
              R"({"t":"r","id":11,"ok":true,"v":"alive"})");
}

TEST(Dispatch, FeaturePrefixesAnswerReadinessUntilTheirStateExists) {
    install_table();
    retro_ready = false;
    EXPECT_EQ(call(12, "retro.known"), failure_reply(12, "Retro Games isn't ready"));
    // The prefix is checked before the name: an unregistered name gets the readiness text too, and
    // becomes an unknown method only once the feature is ready.
    EXPECT_EQ(call(13, "retro.anything at all"), failure_reply(13, "Retro Games isn't ready"));
    EXPECT_EQ(call(14, "pcgames.refresh"), failure_reply(14, "PC Games isn't ready"));
    EXPECT_EQ(call(15, "downloads.add"), failure_reply(15, "Downloads aren't ready"));
    EXPECT_EQ(call(16, "livetv.known"), failure_reply(16, "Live TV isn't ready"));
    retro_ready = true;
    EXPECT_EQ(Json::parse(call(17, "retro.known"))["ok"], true);
    EXPECT_EQ(call(18, "retro.unknown"), failure_reply(18, "unknown method retro.unknown"));
    EXPECT_EQ(call(19, "Retro.known"), failure_reply(19, "unknown method Retro.known"));
}

TEST(Dispatch, RequestNumbersAndFailureTextsArriveIntact) {
    install_table();
    EXPECT_EQ(call(-5, "test.fail", R"({"text":"x"})"), R"({"t":"r","id":-5,"ok":false,"e":"x"})");
    // 2^53 + 1, which a double cannot hold: a number that passed through one would come back as
    // 9007199254740992.
    EXPECT_EQ(call(9007199254740993, "test.fail", R"({"text":"x"})"),
              R"({"t":"r","id":9007199254740993,"ok":false,"e":"x"})");
    EXPECT_EQ(call(INT64_MIN, "test.fail", R"({"text":"x"})"),
              R"({"t":"r","id":-9223372036854775808,"ok":false,"e":"x"})");
    EXPECT_EQ(call(1, "test.fail", R"({"text":"say \"hi\"\nnow"})"),
              R"({"t":"r","id":1,"ok":false,"e":"say \"hi\"\nnow"})");
}

TEST(Dispatch, RepliesGoOutInTheOrderWorkEnds) {
    install_table();
    async::ManualClock clock;
    async::ScopedClock use(clock);
    auto& c = Capture::instance();
    c.clear();
    dispatch::submit(1, "test.sleep", R"({"ms":200,"tag":"slow"})");
    dispatch::submit(2, "test.sleep", R"({"ms":100,"tag":"middle"})");
    dispatch::submit(3, "test.sleep", R"({"ms":0,"tag":"quick"})");
    // Both timed sleeps must be registered before the clock moves. If "slow" began its 200 ms only
    // after the first advance, it would be due at 300 and the second advance would not wake it.
    // "quick" needs no advance.
    ASSERT_TRUE(clock.await_sleepers(2));
    ASSERT_TRUE(c.wait_for(1));
    clock.advance(100ms);
    ASSERT_TRUE(c.wait_for(2));
    EXPECT_EQ(clock.sleepers(), 1u);
    EXPECT_EQ(c.texts().size(), 2u);
    clock.advance(100ms);
    ASSERT_TRUE(c.wait_for(3));
    auto texts = c.texts();
    EXPECT_EQ(texts[0], R"({"t":"r","id":3,"ok":true,"v":"quick"})");
    EXPECT_EQ(texts[1], R"({"t":"r","id":2,"ok":true,"v":"middle"})");
    EXPECT_EQ(texts[2], R"({"t":"r","id":1,"ok":true,"v":"slow"})");
}

TEST(Dispatch, ManyConcurrentCallsGetExactlyOneReplyEach) {
    install_table();
    auto& c = Capture::instance();
    c.clear();
    constexpr int kCalls = 2000;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([t] {
            // Each thread takes every fourth number, 500 each, so no id is sent twice. Multiples
            // of 3, 667 of the 2000, go to the throwing command.
            for (int i = t; i < kCalls; i += 4)
                dispatch::submit(i, i % 3 ? "test.sleep" : "test.throw", "{}");
        });
    for (auto& t : callers)
        t.join();
    // Every call has answered once it has an answer of its own; a second answer to any of them
    // would then be one message too many.
    std::size_t seen = 0;
    std::set<std::int64_t> ids;
    ASSERT_TRUE(c.await(
        [&](const std::vector<test::Posted>& posted) {
            // The position is kept between checks, so each reply is parsed once however often the
            // condition is tried. This relies on the captured list only growing.
            for (; seen < posted.size(); ++seen)
                ids.insert(Json::parse(posted[seen].text)["id"].get<std::int64_t>());
            return ids.size() == std::size_t(kCalls);
        },
        20s));
    EXPECT_EQ(c.texts().size(), std::size_t(kCalls));
}

// A written result goes out as its text stands (the spaces show it was not read and written
// again); its arguments, readiness and faults answer as any row's do. Inside the core the same
// row gives the text read as a value.
TEST(Dispatch, AWrittenResultIsPostedAsItStands) {
    install_table();
    EXPECT_EQ(call(30, "test.written", R"({"text":"{\"b\": [1, 2]}"})"),
              R"({"t":"r","id":30,"ok":true,"v":{"b": [1, 2]}})");
    EXPECT_EQ(call(31, "test.written", "{}"), failure_reply(31, "missing text"));
    EXPECT_EQ(call(32, "test.written", R"({"text":"throw"})"),
              failure_reply(32, "Something went wrong."));
    EXPECT_EQ(call(33, "livetv.written"), failure_reply(33, "Live TV isn't ready"));

    // A table of its own, called directly: the result comes back as a value, without a reply being
    // posted.
    const auto table = test_table();
    const auto value = async::block_on(
        dispatch::dispatch(table, {34, "test.written", Json{{"text", R"({"b": [1, 2]})"}}, ""}));
    ASSERT_TRUE(value);
    EXPECT_EQ(json::dump(*value), R"({"b":[1,2]})");
    EXPECT_EQ(async::block_on(dispatch::dispatch(table, {35, "test.written", Json(), ""})).error(),
              "missing text");
}

TEST(CommandTableDeathTest, ANameAddedTwiceIsAProgrammingError) {
    dispatch::CommandTable table;
    table.add_readiness("retro.", "Retro Games isn't ready");
    table.add("search", echo);
    EXPECT_DEATH(table.add("search", echo), "registered twice");
    // A death test runs its statement in a child process, so "retro.x" never reaches this table.
    // Both adds must stand in the one statement for the second to find the first.
    EXPECT_DEATH(table.add("retro.x", echo); table.add("retro.x", echo), "registered twice");
    EXPECT_DEATH(table.add_readiness("retro.", "again"), "declared twice");
}

} // namespace
