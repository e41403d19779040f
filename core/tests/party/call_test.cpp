// "party.call" against a loopback server: what goes out (one JSON post of the arguments as they
// stand) and how each kind of answer comes back; and the fake party server the interface's tests
// play against, driven through the same row.
#include "dispatch/command_table.h"
#include "party/commands.h"
#include "support/fake_party.h"
#include "support/fake_web.h"

#include <gtest/gtest.h>

#include <mutex>

namespace vt {
namespace {

using namespace std::chrono_literals;

// Runs the row as the dispatcher would, on a fresh table, and blocks until it is done. Both
// outcomes become one string: the dumped JSON on success, or "error: " and the sentence on
// failure, so a test can compare either with a single check.
std::string call(const std::string& base, Json args, async::Duration limit = party::kLimit) {
    dispatch::CommandTable table;
    party::register_commands(table, {http::build_client(), base, limit});
    auto handler = table.find("party.call");
    EXPECT_TRUE(handler.has_value());
    auto out =
        async::block_on((**handler)(dispatch::Request{1, "party.call", std::move(args), "p"}));
    return out ? out->dump() : "error: " + out.error();
}

// One answer for every post, and the last request as it arrived.
class PartyServer {
  public:
    PartyServer() {
        // The lock is held through the wait as well, so last() called during a slow answer blocks
        // until that answer is finished.
        server_.on_post("/party/api.php", [this](const test::WebRequest& req, test::WebAnswer& a) {
            std::lock_guard guard(m_);
            last_ = req;
            a.status = status;
            a.set(body, type);
            if (wait.count()) std::this_thread::sleep_for(wait);
        });
        server_.start();
    }
    std::string base() const { return server_.base(); }
    // Returns a copy made under the lock, so the caller's request can't change when another post
    // arrives.
    test::WebRequest last() {
        std::lock_guard guard(m_);
        return last_;
    }
    // The handler reads these four for each post, and they are set without the lock, so change
    // them only between calls.
    int status = 200;
    std::string body = "{}";
    std::string type = std::string(test::kUncompressedJson);
    std::chrono::milliseconds wait{0};

  private:
    std::mutex m_;
    test::WebRequest last_;
    // Declared last so that it is destroyed first: its handler uses the mutex and the fields
    // above, which must outlive it.
    test::FakeServer server_;
};

TEST(PartyCall, PostsTheArgumentsAsTheyStandAndAnswersTheServersJson) {
    PartyServer server;
    server.body = R"({"code":"ABCDEF","hostKey":"k","memberId":"m1","extra":[1,2]})";
    // The null video and the "unchecked" key show that the row neither validates nor filters its
    // arguments.
    const Json args = Json::parse(R"({"action":"create","name":"Ann","video":null,"position":1.5,
                                      "playing":true,"unchecked":{"a":1}})");
    EXPECT_EQ(call(server.base(), args), Json::parse(server.body).dump());
    const auto req = server.last();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/party/api.php");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    EXPECT_EQ(req.body, args.dump()); // "action" first, nothing added or dropped
}

TEST(PartyCall, EachKindOfFailingAnswerHasItsSentence) {
    struct Case {
        int status;
        std::string body;
        std::string expected;
    };
    // A 200 whose body isn't JSON is still a failure. On an error status the "error" field
    // supplies the sentence; a body without one, even with a "message", falls back to the status
    // number.
    const Case cases[] = {
        {200, "<html>maintenance</html>", "error: The party server answered 200"},
        {200, "", "error: The party server answered 200"},
        {404, R"({"error":"No party with that code."})", "error: No party with that code."},
        {500, R"({"message":"boom"})", "error: The party server answered 500"},
        {502, "Bad gateway", "error: The party server answered 502"},
        {403, R"({"error":7})", "error: 7"}, // a number reads as its text
    };
    PartyServer server;
    for (const auto& c : cases) {
        server.status = c.status;
        server.body = c.body;
        EXPECT_EQ(call(server.base(), {{"action", "poll"}}), c.expected)
            << c.status << " " << c.body;
    }
}

TEST(PartyCall, NoAnswerIsTheUnreachableSentence) {
    // Port 1 on the loopback stands for a server that isn't there: the connection is expected to
    // fail, not to time out.
    EXPECT_EQ(call("http://127.0.0.1:1", {{"action", "poll"}}),
              "error: Couldn't reach the watch party server.");
    // An answer slower than the limit counts as none (the real limit is 10 s; this one is short).
    PartyServer server;
    // Five times the 300 ms limit passed below, so a slow machine can't let the answer in first.
    server.wait = 1500ms;
    EXPECT_EQ(call(server.base(), {{"action", "poll"}}, 300ms),
              "error: Couldn't reach the watch party server.");
    EXPECT_EQ(party::kLimit, 10s);
}

TEST(FakeParty, PlaysAPartyThroughTheRow) {
    test::FakeParty fake;
    // Parses the reply, so it suits only calls that succeed: "error: ..." isn't JSON. The refused
    // calls below use call() directly.
    const auto ask = [&](Json args) { return Json::parse(call(fake.base(), std::move(args))); };
    const auto created = ask({{"action", "create"},
                              {"name", "Ann"},
                              {"video", {{"videoId", "tt1"}}},
                              {"position", 12.5},
                              {"playing", true}});
    const auto code = created["code"].get<std::string>();
    EXPECT_EQ(code.size(), 6u);
    for (char ch : code)
        EXPECT_TRUE(ch >= 'A' && ch <= 'Z') << code;
    const auto joined = ask({{"action", "join"}, {"code", code}, {"name", "Bo"}});
    EXPECT_EQ(joined["party"]["members"].dump(),
              R"([{"name":"Ann","host":true},{"name":"Bo","host":false}])");
    ask({{"action", "chat"}, {"code", code}, {"memberId", joined["memberId"]}, {"text", "hi"}});
    // Asking since 0 returns the whole log, here the join notice and then the chat line.
    const auto polled = ask({{"action", "poll"}, {"code", code}, {"memberId", "x"}, {"since", 0}});
    ASSERT_EQ(polled["messages"].size(), 2u);
    EXPECT_EQ(polled["messages"][0]["from"], ""); // the join notice
    EXPECT_EQ(polled["messages"][1]["from"], "Bo");
    EXPECT_GT(polled["messages"][1]["id"], polled["messages"][0]["id"]);
    // "since" is exclusive: polling with the newest id gives an empty list, so a client passes the
    // last id it has seen and gets no repeats.
    const auto since = polled["messages"][1]["id"].get<long>();
    EXPECT_TRUE(ask({{"action", "poll"}, {"code", code}, {"since", since}})["messages"].empty());

    EXPECT_EQ(call(fake.base(), {{"action", "state"}, {"code", code}, {"hostKey", "wrong"}}),
              "error: Only the host can do that.");
    ask({{"action", "state"},
         {"code", code},
         {"hostKey", created["hostKey"]},
         {"position", 40.0},
         {"playing", false},
         {"video", {{"videoId", "tt2"}}}});
    EXPECT_EQ(fake.party(code)["position"], 40.0);
    // The member leaving is the one who created the party, and the host's leaving ends it.
    ask({{"action", "leave"}, {"code", code}, {"memberId", created["memberId"]}});
    EXPECT_TRUE(fake.party(code)["ended"].get<bool>());
    EXPECT_EQ(call(fake.base(), {{"action", "poll"}, {"code", "ZZZZZZ"}, {"since", 0}}),
              "error: No party with that code.");
    // Two polls of the real party and the one for the unknown code: refused requests are recorded
    // too.
    EXPECT_EQ(fake.seen("poll").size(), 3u);
    EXPECT_EQ(fake.seen().front().begin().key(), "action");
}

} // namespace
} // namespace vt
