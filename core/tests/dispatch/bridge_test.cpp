// Posting replies and events: envelopes, the last-event filter, and the two mended faults (a
// state post that reached nobody is not remembered; publishers of one state cannot reorder).
#include "dispatch/bridge.h"
#include "dispatch/published_state.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace vt;
using test::Capture;

namespace {

Json obj(const char* text) {
    return Json::parse(text);
}

// Runs first in the process: nothing goes out, and nothing is remembered, before the port.
TEST(Bridge, BeforeThePortNothingIsPostedOrRemembered) {
    auto& c = Capture::instance();
    bridge::set_poster(&Capture::post);
    if (!bridge::has_port()) {
        bridge::emit_state("early", 1);
        bridge::emit("plain", 1);
        bridge::reply(1, Json(nullptr));
        EXPECT_TRUE(c.texts().empty());
    }
    bridge::set_port(42);
    bridge::set_port(43); // the first port stays
    c.clear();
    bridge::emit_state("early", 1);
    ASSERT_EQ(c.posted().size(), 1u);
    EXPECT_EQ(c.posted()[0].port, 42);
}

void fresh() {
    bridge::set_port(42);
    bridge::set_poster(&Capture::post);
    bridge::clear_last_events();
    Capture::instance().accept(true);
    Capture::instance().clear();
}

TEST(Bridge, EnvelopesAndKeyOrder) {
    fresh();
    bridge::reply(3, Json(nullptr));
    bridge::reply(4, obj(R"({"z":1,"a":"é"})"));
    bridge::reply(5, tl::unexpected(std::string("Nope.")));
    bridge::emit("streams", obj(R"([1,{"b":true}])"));
    bridge::emit_state("home", obj(R"({"rows":[]})"));
    EXPECT_EQ(Capture::instance().texts(),
              (std::vector<std::string>{R"({"t":"r","id":3,"ok":true,"v":null})",
                                        R"({"t":"r","id":4,"ok":true,"v":{"z":1,"a":"é"}})",
                                        R"({"t":"r","id":5,"ok":false,"e":"Nope."})",
                                        R"({"t":"e","n":"streams","v":[1,{"b":true}]})",
                                        R"({"t":"e","n":"home","v":{"rows":[]}})"}));
}

// An event's name is written as the dump writes it, whatever its text.
TEST(Bridge, EventNamesAreWrittenAsTheDumpWritesThem) {
    fresh();
    const std::vector<std::string> names = {"remoteButton", "quote\"back\\slash", "line\nbreak\x01",
                                            "caf\xc3\xa9", "bad\xff\xfe"};
    for (const auto& name : names) {
        Capture::instance().clear();
        bridge::emit_text(name, "1");
        EXPECT_EQ(
            Capture::instance().texts(),
            std::vector<std::string>{R"({"t":"e","n":)" + json::dump(Json(name)) + R"(,"v":1})"})
            << name;
    }
}

TEST(Bridge, StateEventsPostOnlyWhenTheirTextChanges) {
    fresh();
    auto& c = Capture::instance();
    bridge::emit_state("s", obj(R"({"a":1,"b":2})"));
    bridge::emit_state("s", obj(R"({"a":1,"b":2})"));     // same text: filtered
    bridge::emit_state("s", obj(R"({"b":2,"a":1})"));     // same content, other order: a new text
    bridge::emit_state("other", obj(R"({"b":2,"a":1})")); // names are filtered apart
    bridge::emit("p", 1);
    bridge::emit("p", 1); // plain events always go
    EXPECT_EQ(c.texts().size(), 5u);
    bridge::clear_last_events(); // a restarted interface gets every state again
    bridge::emit_state("s", obj(R"({"b":2,"a":1})"));
    EXPECT_EQ(c.texts().size(), 6u);
    // Invalid UTF-8 inside a value is replaced, never thrown.
    bridge::emit_state("s", Json(std::string("x\xFF")));
    EXPECT_EQ(c.texts().back(), "{\"t\":\"e\",\"n\":\"s\",\"v\":\"x\xEF\xBF\xBD\"}");
}

TEST(Bridge, AStateThatReachedNobodyGoesOutNextTime) {
    fresh();
    auto& c = Capture::instance();
    bridge::set_poster(nullptr); // vt_init before vt_register_poster
    bridge::emit_state("profiles", 1);
    bridge::set_poster(&Capture::post);
    bridge::emit_state("profiles", 1);
    EXPECT_EQ(c.texts().size(), 1u);

    c.accept(false); // the interface's port refuses
    bridge::emit_state("profiles", 2);
    c.accept(true);
    bridge::emit_state("profiles", 1); // the interface still has 1: nothing to send
    bridge::emit_state("profiles", 2);
    EXPECT_EQ(c.texts(), (std::vector<std::string>{R"({"t":"e","n":"profiles","v":1})",
                                                   R"({"t":"e","n":"profiles","v":2})"}));
}

// A message handed over whole is filtered like a text: by content, not only by identity, and a
// refused one is not remembered even while its maker still holds it.
TEST(Bridge, SharedStateMessagesFilterLikeTexts) {
    fresh();
    auto& c = Capture::instance();
    auto message = [](const char* value) {
        return std::make_shared<const std::string>(bridge::event_head("big") + value + "}");
    };
    EXPECT_EQ(bridge::event_head("a\"b"), R"({"t":"e","n":"a\"b","v":)");
    const auto one = message("[1]");
    bridge::emit_state_message("big", one);
    bridge::emit_state_message("big", one);            // the same message
    bridge::emit_state_message("big", message("[1]")); // made again, equal
    bridge::emit_state_text("big", "[1]");             // the same value as text
    EXPECT_EQ(c.texts(), (std::vector<std::string>{R"({"t":"e","n":"big","v":[1]})"}));

    const auto two = message("[2]");
    c.accept(false);
    bridge::emit_state_message("big", two);
    c.accept(true);
    bridge::emit_state_message("big", two); // refused before: goes out now
    bridge::emit_state_message("big", one);
    bridge::clear_last_events();
    bridge::emit_state_message("big", one); // forgotten: goes out again
    bridge::emit_state_message("big", nullptr);
    EXPECT_EQ(c.texts(), (std::vector<std::string>{
                             R"({"t":"e","n":"big","v":[1]})", R"({"t":"e","n":"big","v":[2]})",
                             R"({"t":"e","n":"big","v":[1]})", R"({"t":"e","n":"big","v":[1]})"}));
}

// A slow posting function widens the window in which two publishers could overtake each other.
bool slow_post(std::int64_t port, const vt_message* message) {
    thread_local std::minstd_rand rng(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
    return Capture::post(port, message);
}

TEST(Bridge, PublishersOfOneStateNeverLeaveTheInterfaceBehindTheFilter) {
    fresh();
    bridge::set_poster(&slow_post);
    std::vector<std::thread> publishers;
    for (int t = 0; t < 4; ++t)
        publishers.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                bridge::emit_state("library", (t * 1000 + i) % 7);
        });
    for (auto& p : publishers)
        p.join();
    bridge::set_poster(&Capture::post);
    // The last text the interface got must be the one the filter holds: sending it again posts
    // nothing, while any other value posts.
    auto last = Json::parse(Capture::instance().texts().back())["v"];
    auto before = Capture::instance().texts().size();
    bridge::emit_state("library", last);
    EXPECT_EQ(Capture::instance().texts().size(), before);
    bridge::emit_state("library", 99);
    EXPECT_EQ(Capture::instance().texts().size(), before + 1);
}

// A snapshot taken before a change and posted after the change's own is dropped; one taken
// after it still goes. Many changers and republishers at once end on the newest state.
TEST(Bridge, APublishedStateNeverPostsAnOlderSnapshotOverANewerOne) {
    fresh();
    dispatch::PublishedState<int> state("count", [](const int& n) { return Json{{"n", n}}; });
    const auto early = state.snapshot(); // a start-up publish, still on its way
    state.change([](int& n) { n = 1; });
    state.post(early);
    ASSERT_EQ(Capture::instance().texts(),
              std::vector<std::string>{R"({"t":"e","n":"count","v":{"n":1}})"});
    state.publish(); // the same version: already posted, and the filter keeps it out
    EXPECT_EQ(Capture::instance().texts().size(), 1u);

    Capture::instance().clear();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&state, t] {
            for (int i = 0; i < 500; ++i) {
                if (t % 2)
                    state.change([](int& n) { ++n; });
                else
                    state.publish();
            }
        });
    for (auto& t : threads)
        t.join();
    const auto texts = Capture::instance().texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), R"({"t":"e","n":"count","v":{"n":1001}})");
    // Posted in change order: each count is above the one before.
    int last = 0;
    for (const auto& text : texts) {
        const int n = Json::parse(text)["v"]["n"];
        EXPECT_GT(n, last) << text;
        last = n;
    }
}

} // namespace
