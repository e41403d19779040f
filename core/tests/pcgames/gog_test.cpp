// GOG's web access: the credentials from the fake gogdl, GET requests with the bearer token
// against a fake user service, and the account name.
#include "pcgames/gog.h"
#include "pcgames/refresh.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// Sets up a rig with fake store tools and a small local web server in place of GOG's user service.
// A test calls the credentials, account name or fetch functions, which run the fake gogdl and send
// their requests to that server through the endpoint variable. The server counts in asked each
// request for a numeric user id, refused ones too, so a test can tell whether a failure came
// before any request was made. A scenario replaces the fake tools' answers.
struct Gog {
    test::PcGamesRig rig;
    StatePtr state;
    test::FakeServer web;
    std::atomic<int> asked{0};
    Gog() {
        rig.load();
        state = rig.state();
        test::install_fake_tools(state->tools.binFolder);
        test::use_fake_files(rig.data());
        web.on_get("/users/([0-9]+)", [this](const test::WebRequest& req, test::WebAnswer& res) {
            ++asked;
            if (req.header("Authorization") != "Bearer gog-token") {
                res.status = 401;
                return;
            }
            // The 7 is the length of "/users/", so a request for /users/4242 is answered with the
            // id 4242. The blanks around the name are there for the caller to trim.
            res.set(R"({"username":"  ann  ","id":")" + req.path.substr(7) + "\"}",
                    std::string(test::kUncompressedJson));
        });
        web.on_get("/text", [](const test::WebRequest&, test::WebAnswer& res) {
            res.set("not json", "text/plain");
        });
        // The variable takes the address of the started server, and it replaces the one an earlier
        // test left in this process.
        web.start();
        ::setenv("VANTREL_ENDPOINT_GOG_EMBED", web.base().c_str(), 1);
    }
    void scenario(const Json& s) { test::use_fake_files(rig.data(), s); }
};

TEST(PcGamesGog, TheAccountNameComesFromTheUserServiceWithTheToken) {
    Gog g;
    auto credentials = async::block_on(gog_credentials(g.state));
    ASSERT_TRUE(credentials) << credentials.error();
    EXPECT_EQ((*credentials)["user_id"], "4242");
    const auto calls = test::fake_calls(g.rig.data() / "calls.jsonl");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"],
              Json::array({"--auth-config-path", (g.state->folder / "gog" / "auth.json").string(),
                           "auth"}));
    // The server sends the name with two blanks on each side, so this covers the trimming as well.
    // The count is checked before the fetches below, which reach the same handler and would raise
    // it.
    EXPECT_EQ(async::block_on(gog_account_name(g.state)), "ann");
    EXPECT_EQ(g.asked, 1);

    const auto base = g.web.base();
    // Three ways to fail: a 401 because no token is sent, a good answer that isn't JSON, and a
    // port where no server is expected. The last line repeats the first address with the token,
    // which shows that only the token was lacking.
    EXPECT_FALSE(async::block_on(gog_fetch_json(g.state, base + "/users/1", std::nullopt)));
    EXPECT_FALSE(async::block_on(gog_fetch_json(g.state, base + "/text", std::nullopt)));
    EXPECT_FALSE(async::block_on(gog_fetch_json(g.state, "http://127.0.0.1:1/x", std::nullopt)));
    EXPECT_TRUE(async::block_on(gog_fetch_json(g.state, base + "/users/1", "gog-token")));
}

TEST(PcGamesGog, CredentialsWithoutATokenOrAnswerFail) {
    Gog g;
    // A token made of blanks counts as no token, although gogdl itself succeeds and a user id is
    // present.
    g.scenario({{"gogdl auth", {{"stdout", {R"({"access_token":"  ","user_id":"1"})"}}}}});
    EXPECT_EQ(async::block_on(gog_credentials(g.state)).error(),
              "GOG sign-in expired. Sign in again.");
    EXPECT_FALSE(async::block_on(gog_account_name(g.state)));
    g.scenario({{"gogdl auth", {{"stderr", {"ERROR: refresh failed"}}, {"exit", 1}}}});
    // Its output may hold the tokens: never the failure's text.
    EXPECT_EQ(async::block_on(gog_credentials(g.state)).error(),
              "GOG sign-in couldn't be read. Sign in again.");
    g.scenario({{"gogdl auth", {{"stdout", {R"({"access_token":"gog-token"})"}}}}});
    EXPECT_FALSE(async::block_on(gog_account_name(g.state))); // no user id
    // The handler counts before it checks the token, so zero means that none of these failures got
    // as far as asking for a user.
    EXPECT_EQ(g.asked, 0);
}

// gogdl's credentials line cut short (or a Python dict printed) holds both tokens: the refresh
// fails with a sentence, and neither token reaches the store's entry, an event or the log.
TEST(PcGamesGog, ACredentialsAnswerThatCantBeReadShowsNoToken) {
    Gog g;
    test::touch(g.state->folder / "gog" / "auth.json", "{}");
    // The second line lacks its closing brace, so it can't be parsed as JSON. Both tokens begin
    // with "secret", which lets one search below find either of them.
    g.scenario({{"gogdl auth",
                 {{"stdout",
                   {"WARNING: token will expire soon",
                    R"({"access_token": "secret-access", "refresh_token": "secret-refresh")"}}}}});
    start_refresh(g.state, "gog");
    // The refresh goes on after the call returns. Its end is polled under the lock that guards the
    // runtime state, and only then is the store's error read.
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(g.state->runtime_lock);
        return g.state->runtime.refreshing.empty();
    }));
    {
        std::lock_guard guard(g.state->runtime_lock);
        EXPECT_EQ(g.state->runtime.storeErrors["gog"], kGogUnreadable);
    }
    const std::string line = "pcgames: gog library: " + std::string(kGogUnreadable);
    // Waiting for the failure's own line makes sure the log has been written before it is
    // searched; an empty log would pass the loop below without proving anything.
    ASSERT_TRUE(test::eventually([&] {
        const auto lines = test::pcgames_log_lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }));
    for (const auto& logged : test::pcgames_log_lines())
        EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
    for (const auto& text : test::Capture::instance().texts())
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

} // namespace
} // namespace vt::pcgames
