// Sign-in and sign-out against the fake Stremio API: what a sign-in stores and shows, the
// sentence of every failure (and that a failure keeps the session stored before), the rows'
// arguments, and the sign-out with and without a session.
#include "stremio_rig.h"

#include "accounts/commands.h"
#include "dispatch/command_table.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt::accounts {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::FakeStremio;
using test::kStremioNow;
using test::stremio;

// Sends one command through a table built for this call alone and blocks until the row answers.
// The table's other dependency is null, so this helper suits just the rows that work on rig.sync.
// The request carries "default", the same name the tests store their lists and snapshots under.
Outcome call(test::StremioRig& rig, const char* name, Json args = Json::object()) {
    auto table = std::make_shared<dispatch::CommandTable>();
    register_commands(*table, {nullptr, rig.sync});
    return async::block_on(dispatch::dispatch(table, {1, name, std::move(args), "default"}));
}

TEST(StremioLogin, StoresTheSessionShowsTheAccountAndSyncs) {
    test::StremioRig rig;
    // Both snapshot fields start out filled, so the checks below tell a field the sign-in emptied
    // from one that was never set.
    store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
        d.stremio_snapshot = {"left over"};
        d.stremio_snapshots["default"] = {"https://gone.example/manifest.json"};
    });
    // The spaces and the tab are there to be trimmed: the request body below has to carry the bare
    // address.
    rig.login("  ada@example.org\t", FakeStremio::kPassword);

    const auto sent = stremio().log("login");
    ASSERT_EQ(sent.size(), 1u);
    // The body is compared as text, so the order of its fields counts as well as their values.
    EXPECT_EQ(
        sent[0].body,
        R"({"type":"Login","email":"ada@example.org","password":"pw-Zq81-correct-horse","facebook":false})");
    const Json saved = rig.stored();
    EXPECT_EQ(saved["stremio_auth"], "KEY-1");
    EXPECT_EQ(saved["stremio_email"], FakeStremio::kEmail);
    EXPECT_EQ(saved["stremio_snapshot"], Json::array());
    // Emptied at the sign-in, then the first run's own.
    EXPECT_EQ(saved["stremio_snapshots"].dump(),
              Json({{"default", {addons::cinemeta_manifest_url()}}}).dump());

    // Busy, connected with the e-mail, busy again for the run, then the count.
    const auto events = rig.events();
    // login() returns only when the sign-in and the run it starts are both over, so the number of
    // events is final here.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0]["busy"], true);
    EXPECT_EQ(events[0]["connected"], false);
    // lastSync is still 0 at this point: signing in sets no sync time, and the run that follows
    // brings kStremioNow in the last event.
    EXPECT_EQ(events[1].dump(), R"({"connected":true,"email":"ada@example.org","lastSync":0,)"
                                R"("busy":false,"error":null,"message":null})");
    EXPECT_EQ(events[2]["busy"], true);
    EXPECT_EQ(events[3].dump(), Json({{"connected", true},
                                      {"email", FakeStremio::kEmail},
                                      {"lastSync", kStremioNow},
                                      {"busy", false},
                                      {"error", nullptr},
                                      {"message", "1 addons in sync"}})
                                    .dump());
}

// Each case signs in over a stored session, KEY-OLD, and lets the new sign-in fail in one way. The
// error must be shown while the old session stays connected, stored and with its snapshot.
TEST(StremioLogin, FailuresSayWhyAndKeepTheSessionBefore) {
    struct Case {
        const char* what;
        std::optional<test::Scripted> answer; // none: the fake's own
        const char* password;
        std::string error;
        // Sends the request to an address without a server, since a scripted answer can't stand
        // for a connection that fails.
        bool no_server = false;
    };
    const Case cases[] = {
        {"a wrong password", std::nullopt, "wrong", "Wrong email or password."},
        {"a message naming the PASSWORD",
         test::Scripted{200, R"({"error":{"message":"PASSWORD too short"}})"}, "x",
         "Wrong email or password."},
        {"a message naming the session", FakeStremio::session_gone(), "x",
         "Session does not exist"},
        {"a blank key", FakeStremio::login_as(R"("  ")", R"("ada@example.org")"), "x",
         "Stremio did not return a session."},
        {"no key", test::Scripted{200, R"({"result":{"user":{"email":"ada@example.org"}}})"}, "x",
         "Stremio did not return a session."},
        {"a status alone", FakeStremio::server_error(), "x", "Request failed (500)"},
        {"a blank answer", FakeStremio::blank(), "x", "Stremio is unavailable."},
        {"no server", std::nullopt, "x", "Can't reach Stremio. Check the network connection.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StremioRig rig;
        rig.signed_in("KEY-OLD");
        store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
            d.stremio_snapshots["default"] = {"https://a.example/manifest.json"};
        });
        // This has to come after signed_in(), which makes the sync anew with the fake's address
        // and would undo the one set here.
        if (c.no_server) rig.remake("http://127.0.0.1:1/api");
        if (c.answer) stremio().script("login", {*c.answer});
        rig.login(FakeStremio::kEmail, c.password);

        const auto s = rig.state();
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.busy, false);
        EXPECT_EQ(s.connected, true);
        EXPECT_EQ(s.email, FakeStremio::kEmail);
        const Json saved = rig.stored();
        EXPECT_EQ(saved["stremio_auth"], "KEY-OLD");
        // A sign-in that succeeds empties the snapshots, so the one entry still being here shows
        // that the emptying waits for the success.
        EXPECT_EQ(saved["stremio_snapshots"]["default"].size(), 1u);
        // A run begins by asking for the collection, so an empty log means that the failed sign-in
        // started none.
        EXPECT_TRUE(stremio().log("addonCollectionGet").empty());
    }
}

TEST(StremioLogin, TheEmailShownIsTheAccountsOrTheTrimmedOne) {
    const std::pair<std::string, std::string> cases[] = {
        {R"("Ada@Example.org")", "Ada@Example.org"}, // the account's spelling
        {"", "ada@example.org"},                     // none: the trimmed one typed
        {"null", "ada@example.org"},
    };
    for (const auto& [answered, shown] : cases) {
        SCOPED_TRACE(answered);
        test::StremioRig rig;
        // The scripted answer goes around the fake's own sign-in, so its key has to be made known
        // by hand. Otherwise the run after the sign-in would be refused, and a refusal clears the
        // very session checked below.
        stremio().accept("K-9");
        stremio().script("login", {FakeStremio::login_as(R"("K-9")", answered)});
        rig.login("   ada@example.org  ", "pw");
        EXPECT_EQ(rig.stored()["stremio_email"], shown);
        EXPECT_EQ(rig.stored()["stremio_auth"], "K-9");
        EXPECT_EQ(rig.state().email, shown);
        EXPECT_EQ(rig.state().error, std::nullopt);
    }
}

TEST(StremioLogin, ASignInWhileSignedInReplacesTheSession) {
    test::StremioRig rig;
    rig.signed_in("KEY-OLD");
    // The run after the sign-in fills "default" again but leaves "other" alone, so only the
    // missing "other" proves that the old session's snapshots were dropped.
    store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
        d.stremio_email = "old@example.org";
        d.stremio_snapshots["other"] = {"https://a.example/manifest.json"};
    });
    rig.login(FakeStremio::kEmail, FakeStremio::kPassword);
    const Json saved = rig.stored();
    EXPECT_EQ(saved["stremio_auth"], "KEY-1");
    EXPECT_EQ(saved["stremio_email"], FakeStremio::kEmail);
    EXPECT_FALSE(saved["stremio_snapshots"].contains("other"));
}

TEST(StremioLogin, TheRowsReadTheirArgumentsAndAnswerAtOnce) {
    test::StremioRig rig;
    // A missing e-mail and one of blanks alone get the same answer, and both are turned down
    // before a request goes out.
    EXPECT_EQ(call(rig, "stremio.login", {{"password", "x"}}),
              Outcome(tl::unexpected(std::string("missing email"))));
    EXPECT_EQ(call(rig, "stremio.login", {{"email", "  "}}),
              Outcome(tl::unexpected(std::string("missing email"))));
    EXPECT_TRUE(stremio().log().empty());

    // Without a password the sign-in goes with an empty one.
    stremio().hold("login");
    // The fake holds its answer back, so getting null here proves that the row doesn't wait for
    // the sign-in to end.
    EXPECT_EQ(call(rig, "stremio.login", {{"email", FakeStremio::kEmail}}), Outcome(Json(nullptr)));
    // The sign-in goes on in the background after the row has answered, so its request may reach
    // the fake a little later.
    ASSERT_TRUE(eventually([] { return stremio().log("login").size() == 1; }));
    EXPECT_EQ(Json::parse(stremio().log("login")[0].body)["password"], "");
    EXPECT_EQ(rig.state().busy, true);
    stremio().release("login");
    ASSERT_TRUE(eventually([&] { return !rig.state().busy; }));
    EXPECT_EQ(rig.state().error, "Wrong email or password.");
}

// Pins the order of the rules. The word "password", in any letter case, wins even over a network
// error; other network errors get one fixed sentence; an empty text gets the general one; the rest
// pass through unchanged.
TEST(StremioLogin, ErrorTexts) {
    using K = http::HttpError;
    const std::pair<K, std::string> cases[] = {
        {K::network("Couldn't connect to server"),
         "Can't reach Stremio. Check the network connection."},
        {K::network("password prompt"), "Wrong email or password."},
        {K::status_error(403, "Bad PassWord"), "Wrong email or password."},
        {K::status_error(401, "Session does not exist"), "Session does not exist"},
        {K::message(""), "Stremio sync failed."},
        {K::message("Unexpected reply: syntax error"), "Unexpected reply: syntax error"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(stremio_error_message(error), text) << error.text;
}

TEST(StremioDisconnect, ForgetsTheSessionWithOrWithoutOne) {
    for (const bool with_session : {true, false}) {
        SCOPED_TRACE(with_session);
        test::StremioRig rig;
        if (with_session) rig.signed_in("KEY-A");
        store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
            d.stremio_snapshot = {"x"};
            d.stremio_snapshots["default"] = {"https://a.example/manifest.json"};
            d.stremio_last_sync = 42;
        });
        // The stores were changed behind the sync's back, so it is made anew to start from them,
        // as a start-up would.
        rig.remake();
        EXPECT_EQ(call(rig, "stremio.disconnect"), Outcome(Json(nullptr)));

        const Json saved = rig.stored();
        EXPECT_TRUE(saved["stremio_auth"].is_null());
        EXPECT_TRUE(saved["stremio_email"].is_null());
        EXPECT_EQ(saved["stremio_snapshot"], Json::array());
        EXPECT_EQ(saved["stremio_snapshots"], Json::object());
        // The stored time outlives the sign-out, while the status shown below goes back to 0.
        EXPECT_EQ(saved["stremio_last_sync"], 42);
        EXPECT_EQ(write_stremio_state(rig.state()).dump(),
                  R"({"connected":false,"email":null,"lastSync":0,"busy":false,"error":null,)"
                  R"("message":null})");
        if (with_session) {
            // The row answers before the service has heard of the sign-out, so the request has to
            // be waited for.
            ASSERT_TRUE(eventually([] { return stremio().answered("logout") == 1; }));
            EXPECT_EQ(stremio().log("logout")[0].body, R"({"type":"Logout","authKey":"KEY-A"})");
            EXPECT_FALSE(stremio().accepts("KEY-A"));
        } else {
            // There is no event to wait for when nothing should be sent, so a short pause gives a
            // stray request time to show up.
            std::this_thread::sleep_for(50ms);
            EXPECT_TRUE(stremio().log().empty());
        }
    }
}

} // namespace
} // namespace vt::accounts
