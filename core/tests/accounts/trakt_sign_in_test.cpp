// The device sign-ins end to end against the fakes, on the virtual clock: Trakt's code under a
// PKCE challenge and SIMKL's PIN, their polls, cancels, newer codes, profile switches and the
// disconnects.
#include "trakt_simkl_rig.h"

#include "accounts/trakt.h"

#include <gtest/gtest.h>

namespace vt::test {
namespace {

using namespace std::chrono_literals;
using accounts::Scrobbler;

// Lets the poll's next request go after interval, and waits until the fake has seen it.
bool poll_once(ScrobblerRig& rig, FakeService& fake, const std::string& path,
               std::chrono::milliseconds interval) {
    // The count is taken before the clock moves. Read after the step, it could already include the
    // new request, and the wait below would then hang on a request that never comes.
    const std::size_t before = fake.count(path);
    if (!rig.step(interval)) return false;
    // This returns once the request is counted, which can be before the poll has handled the
    // answer. Callers therefore wait again, through idle or eventually, before they read what the
    // answer changed.
    return eventually([&] { return fake.count(path) > before; });
}

// Waits for the number of running polls to fall to 0. After a final answer or a cancel this is the
// point from which state and stored accounts can be read without racing the poll.
bool idle(ScrobblerRig& rig) {
    return eventually([&] { return rig.s->polls == 0; });
}

TEST(TraktSignIn, PendingThenGrantedForTheProfileOfTheCode) {
    ScrobblerRig rig;
    // One answer is used up per poll, so the three match the three rounds of the loop below. Only
    // the last one ends the sign-in.
    trakt_fake().script("/oauth/device/token",
                        {FakeTrakt::pending(), FakeTrakt::slow_down(), FakeTrakt::grant()});
    ASSERT_EQ(rig.said("trakt.connect"), "ok: null");
    const Json code = rig.last("trakt")["code"];
    // The expected text fixes the key order as well as the values. The virtual clock has not moved
    // since the connect, so the expiry is exactly now plus 600'000 ms, ten minutes.
    EXPECT_EQ(json::dump(code), R"({"userCode":"5055CC52","url":"https://trakt.tv/activate",)"
                                R"("expiresAt":)" +
                                    std::to_string(rig.now() + 600'000) + "}");
    // The first poll waits one interval.
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    EXPECT_EQ(trakt_fake().count("/oauth/device/token"), 0u);
    // Another profile becomes current while the code is showing.
    rig.select("kid");
    // All three rounds step by the same 5 s, so the slow-down answer in the second must leave the
    // interval as it was. With a longer one, the third round would see no request and fail.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", 5s)) << i;
    // The grant is stored and the first sync started from the poll's own thread of work, so both
    // the sync count and the end of the poll are waited for before the preferences are read.
    ASSERT_TRUE(eventually([&] { return rig.trakt_syncs == 1; }));
    ASSERT_TRUE(idle(rig));

    const Json stored = rig.stored("trakt");
    // The profile is fixed when the code is asked for, not when the grant arrives: "kid" is
    // current by now, yet the account lands under "default".
    EXPECT_FALSE(stored.contains("kid"));
    // The clock still stands where the granting poll left it, so the expiry can be compared
    // exactly: 7'776'000'000 ms is 90 days after now.
    EXPECT_EQ(json::dump(stored["default"]), R"({"access":")" + trakt_fake().last_access() +
                                                 R"(","refresh":")" + trakt_fake().last_refresh() +
                                                 R"(","expires":)" +
                                                 std::to_string(rig.now() + 7'776'000'000) +
                                                 R"(,"initialPending":true,"user":"ada"})");
    EXPECT_EQ(trakt_fake().pkce_mismatches(), 0);
    // The code request and the poll's body, keys in order; the verifier is 64 hex digits and
    // the challenge its S256.
    const auto log = trakt_fake().log();
    // Entry 0 is the code request and entry 1 the first poll, as nothing else was sent before
    // them.
    const Json asked = Json::parse(log.at(0).body);
    EXPECT_EQ(log[0].path, "/oauth/device/code");
    // The challenge differs on each run, so the one that was sent is spliced into the expected
    // text. This line therefore proves the keys, their order and the method; the challenge itself
    // is checked against the verifier further down.
    EXPECT_EQ(json::dump(asked), R"({"client_id":")" + std::string(FakeTrakt::kClientId) +
                                     R"(","code_challenge":")" +
                                     asked["code_challenge"].get<std::string>() +
                                     R"(","code_challenge_method":"S256"})");
    EXPECT_EQ(log[0].header("trakt-api-key"), "");
    const Json poll = Json::parse(log.at(1).body);
    const std::string verifier = poll["code_verifier"];
    EXPECT_EQ(std::vector<std::string>({"code", "client_id", "code_verifier"}),
              (std::vector<std::string>{poll.begin().key(), std::next(poll.begin()).key(),
                                        std::next(poll.begin(), 2).key()}));
    EXPECT_EQ(poll["code"], "trakt-device-code");
    EXPECT_EQ(verifier.size(), 64u);
    EXPECT_EQ(verifier.find_first_not_of("0123456789abcdef"), std::string::npos);
    // This ties the two requests together: the challenge sent with the code request must be
    // derived from the verifier that only the poll reveals.
    EXPECT_EQ(asked["code_challenge"], accounts::trakt::pkce_challenge(verifier));
    // The state of the profile that signed in.
    rig.select("default");
    const Json state = accounts::trakt::state_json(*rig.s);
    EXPECT_EQ(state["user"], "ada");
    EXPECT_TRUE(state["code"].is_null() && state["error"].is_null());
}

TEST(TraktSignIn, PkcePairs) {
    // RFC 7636's own example verifier and challenge.
    EXPECT_EQ(accounts::trakt::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // Two pairs made one after the other must differ, since each sign-in needs a verifier of its
    // own.
    auto a = accounts::trakt::make_pkce(), b = accounts::trakt::make_pkce();
    EXPECT_NE(a.verifier, b.verifier);
    // A SHA-256 digest has 32 bytes, or 256 bits. At 6 bits a character that takes 43 base64url
    // characters, with no padding.
    EXPECT_EQ(a.challenge.size(), 43u);
    EXPECT_EQ(a.challenge, accounts::trakt::pkce_challenge(a.verifier));
}

TEST(TraktSignIn, RefusalsAndTheDeadline) {
    struct Case {
        const char* what;
        std::vector<Scripted> answers;
    };
    // In each row the last answer ends the sign-in and any before it keep the poll going. All rows
    // lead to the same error text, whatever the status was.
    const Case cases[] = {
        {"not found", {FakeTrakt::status(404)}},
        {"already used", {FakeTrakt::pending(), FakeTrakt::status(409)}},
        {"expired", {FakeTrakt::status(410)}},
        {"denied", {FakeTrakt::status(418)}},
        {"201 is no grant", {FakeTrakt::status(201)}},
        {"a grant without a token", {{200, R"({"refresh_token":"r","expires_in":10})", {}}}},
    };
    for (const auto& c : cases) {
        ScrobblerRig rig;
        // The profile starts with a working account, so that a failed sign-in which overwrote or
        // removed it would show in the stored access token.
        auto before = rig.trakt_account("default", rig.now() + 30 * kDay);
        trakt_fake().script("/oauth/device/token", c.answers);
        ASSERT_EQ(rig.said("trakt.connect"), "ok: null") << c.what;
        // One poll for each scripted answer. "already used" needs two, as its pending answer must
        // not end the sign-in.
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", 5s)) << c.what;
        ASSERT_TRUE(idle(rig)) << c.what;
        const Json state = rig.last("trakt");
        EXPECT_EQ(state["error"], "The Trakt code expired. Try again.") << c.what;
        EXPECT_TRUE(state["code"].is_null()) << c.what;
        // The account the profile had is left as it was.
        EXPECT_EQ(rig.stored("trakt")["default"]["access"], before.first) << c.what;
        EXPECT_EQ(rig.trakt_syncs, 0) << c.what;
    }

    // A code that lives 10 s with polls every 5 s: two pending answers, then it runs out.
    ScrobblerRig rig;
    trakt_fake().script(
        "/oauth/device/code",
        {{200, R"({"device_code":"d","user_code":"U","expires_in":10,"interval":5})", {}}});
    ASSERT_EQ(rig.said("trakt.connect"), "ok: null");
    ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", 5s));
    ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", 5s));
    // The second poll goes out at 10 s, right on the deadline. No step follows it, so the sign-in
    // has to end there without sleeping for another interval.
    ASSERT_TRUE(idle(rig));
    EXPECT_EQ(rig.last("trakt")["error"], "The Trakt code expired. Try again.");
    EXPECT_EQ(trakt_fake().count("/oauth/device/token"), 2u);
}

TEST(TraktSignIn, IntervalsAndLives) {
    struct Case {
        const char* answer;
        std::chrono::milliseconds interval;
        std::int64_t life_ms;
    };
    // An interval below 1 s is raised to 1 s and a missing one becomes 5 s. A missing life becomes
    // 600 s and a negative one 0. The string "7" is read as a number, and 1e300 seconds is capped
    // at 3660 days, which keeps the sum with the current time from overflowing.
    const Case cases[] = {
        {R"({"device_code":"d","user_code":"U","interval":0,"expires_in":60})", 1s, 60'000},
        {R"({"device_code":"d","user_code":"U"})", 5s, 600'000},
        {R"({"device_code":"d","user_code":"U","interval":-3,"expires_in":-60})", 1s, 0},
        {R"({"device_code":"d","user_code":"U","interval":"7","expires_in":1e300})", 7s,
         10LL * 366 * kDay},
    };
    for (const auto& c : cases) {
        ScrobblerRig rig;
        trakt_fake().script("/oauth/device/code", {{200, c.answer, {}}});
        ASSERT_EQ(rig.said("trakt.connect"), "ok: null") << c.answer;
        // The first event is read, not the newest: with a life of 0 the expiry error follows the
        // code so closely that the newest event may no longer hold it.
        EXPECT_EQ(rig.events("trakt").at(0)["code"]["expiresAt"], rig.now() + c.life_ms)
            << c.answer;
        if (c.life_ms == 0) {
            // A code that is already out of time is never polled.
            ASSERT_TRUE(idle(rig));
            EXPECT_EQ(rig.last("trakt")["error"], "The Trakt code expired. Try again.");
            EXPECT_EQ(trakt_fake().count("/oauth/device/token"), 0u);
            continue;
        }
        // Waiting for a sleep with this exact end checks the interval itself. Merely stepping by
        // it would also pass for a shorter one.
        ASSERT_TRUE(rig.clock.await_sleep_ending(rig.clock.now() + c.interval)) << c.answer;
        // 429 does not lengthen it.
        trakt_fake().script("/oauth/device/token", {FakeTrakt::slow_down()});
        ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", c.interval));
        // The clock has moved by one interval, so the next sleep must end one more later: for the
        // 7 s row the first ends at 7 s and this one at 14 s.
        ASSERT_TRUE(rig.clock.await_sleep_ending(rig.clock.now() + c.interval)) << c.answer;
    }
}

TEST(TraktSignIn, CancelNewerCodesAndDisconnect) {
    ScrobblerRig rig;
    ASSERT_EQ(rig.said("trakt.connect"), "ok: null");
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    // Cancelled in its sleep: the code goes at once, no error, no further request.
    EXPECT_EQ(rig.said("trakt.cancel"), "ok: null");
    EXPECT_TRUE(rig.last("trakt")["code"].is_null());
    // The clock has not moved since the cancel, so the poll can only get here if the cancel itself
    // wakes it from its sleep.
    ASSERT_TRUE(idle(rig));
    // 60 s covers twelve intervals of 5 s but stays well inside the code's 600 s, so a poll that
    // had survived would have sent requests, not just expired.
    rig.clock.advance(60s);
    EXPECT_EQ(trakt_fake().count("/oauth/device/token"), 0u);
    EXPECT_TRUE(rig.last("trakt")["error"].is_null());

    // Two connects: the first poll ends and can't touch the second code's state.
    trakt_fake().script("/oauth/device/code",
                        {{200, R"({"device_code":"first","user_code":"A","expires_in":5})", {}},
                         {200, R"({"device_code":"second","user_code":"B"})", {}}});
    ASSERT_EQ(rig.said("trakt.connect"), "ok: null");
    ASSERT_EQ(rig.said("trakt.connect"), "ok: null");
    // The first poll must be gone before the clock moves. Its code lives only 5 s, so if it were
    // still running, the next step would let it post an expiry error over the second code.
    ASSERT_TRUE(eventually([&] { return rig.s->polls == 1; }));
    ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", 5s));
    ASSERT_TRUE(poll_once(rig, trakt_fake(), "/oauth/device/token", 5s));
    for (const auto& seen : trakt_fake().log())
        if (seen.path == "/oauth/device/token") {
            // The log reaches back to the start of the test, so this also shows that the cancelled
            // code and the first of the two were never polled.
            EXPECT_EQ(Json::parse(seen.body)["code"], "second");
        }
    EXPECT_EQ(rig.last("trakt")["code"]["userCode"], "B");
    EXPECT_TRUE(rig.last("trakt")["error"].is_null());
    EXPECT_EQ(rig.said("trakt.cancel"), "ok: null");
    ASSERT_TRUE(idle(rig));

    // Disconnect revokes the access token and forgets the account; the code and error stay.
    auto [access, refresh] = rig.trakt_account("default", rig.now() + 30 * kDay);
    // With the log emptied, the revoke is entry 0 below, and the count of 1 belongs to this
    // disconnect.
    trakt_fake().clear_log();
    EXPECT_EQ(rig.said("trakt.disconnect"), "ok: null");
    ASSERT_EQ(trakt_fake().count("/oauth/revoke"), 1u);
    EXPECT_EQ(trakt_fake().log()[0].body,
              R"({"token":")" + access + R"(","client_id":")" + FakeTrakt::kClientId + R"("})");
    EXPECT_FALSE(trakt_fake().accepts(access));
    EXPECT_FALSE(rig.stored("trakt").contains("default"));
    EXPECT_EQ(rig.last("trakt")["connected"], false);
    // Without an account nothing is sent, and the preferences are still saved.
    const auto generation = rig.prefs->generation.load();
    trakt_fake().clear_log();
    EXPECT_EQ(rig.said("trakt.disconnect"), "ok: null");
    EXPECT_TRUE(trakt_fake().log().empty());
    EXPECT_EQ(rig.prefs->generation.load(), generation + 1);
}

TEST(TraktSignIn, ConnectFailures) {
    ScrobblerRig rig;
    // A failing status, valid JSON that is no object and a body that is no JSON at all are treated
    // alike: the command replies with the sentence for the user.
    for (const Scripted& answer :
         {Scripted{500, "", {}}, Scripted{200, "[1]", {}}, Scripted{200, "not json", {}}}) {
        trakt_fake().script("/oauth/device/code", {answer});
        EXPECT_EQ(rig.said("trakt.connect"), "Trakt didn't give a sign-in code. Try again.");
    }
    // A failed connect leaves nothing behind: no poll is running, no event was posted and the
    // generation is still 0, as if it had not been called.
    EXPECT_EQ(rig.s->polls, 0);
    EXPECT_TRUE(rig.events("trakt").empty());
    EXPECT_EQ(rig.generation(Scrobbler::trakt), 0u);
}

TEST(SimklSignIn, PendingThenGrantedForTheProfileOfTheCode) {
    ScrobblerRig rig;
    // The four answers before the grant all keep the poll going, even the 500. "OK" without a
    // token is no grant, and neither is a token under "ok": the result is compared with its case.
    simkl_fake().script("/oauth/pin/AB12C", {FakeSimkl::pending(),
                                             {500, "", {}},
                                             {200, R"({"result":"OK"})", {}},
                                             {200, R"({"result":"ok","access_token":"nope"})", {}},
                                             FakeSimkl::granted("simkl-token-1")});
    ASSERT_EQ(rig.said("simkl.connect"), "ok: null");
    EXPECT_EQ(json::dump(rig.last("simkl")["code"]),
              R"({"userCode":"AB12C","url":"https://simkl.com/pin","expiresAt":)" +
                  std::to_string(rig.now() + 900'000) + "}");
    const auto asked = simkl_fake().log().at(0);
    // The client id travels in the query here, while Trakt's code request carries it in the body.
    EXPECT_EQ(asked.target, std::string("/oauth/pin?client_id=") + FakeSimkl::kClientId);
    rig.select("kid");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(poll_once(rig, simkl_fake(), "/oauth/pin/AB12C", 5s)) << i;
    ASSERT_TRUE(eventually([&] { return rig.simkl_syncs == 1; }));
    ASSERT_TRUE(idle(rig));
    // The whole "simkl" object is compared, so this also proves that nothing was stored for "kid".
    // Unlike Trakt's, the account has neither a refresh token nor an expiry.
    EXPECT_EQ(
        json::dump(rig.stored("simkl")),
        R"({"default":{"access":"simkl-token-1","initialPending":true,"user":"Ada Lovelace"}})");
    for (const auto& seen : simkl_fake().log()) {
        // The slash at the end matters: it leaves out the code request to "/oauth/pin" and keeps
        // the polls.
        if (!seen.path.starts_with("/oauth/pin/")) continue;
        EXPECT_EQ(seen.target, std::string("/oauth/pin/AB12C?client_id=") + FakeSimkl::kClientId);
        EXPECT_EQ(seen.header("simkl-api-key"), "");
        EXPECT_EQ(seen.header("Authorization"), "");
    }
    EXPECT_EQ(simkl_fake().count("/users/settings"), 1u);
    rig.select("default");
    const Json state = accounts::simkl::state_json(*rig.s);
    EXPECT_EQ(state["user"], "Ada Lovelace");
    EXPECT_TRUE(state["code"].is_null());
    // Only "simkl" is posted by SIMKL's paths.
    for (const auto& name : rig.event_names())
        EXPECT_EQ(name, "simkl");
}

TEST(SimklSignIn, PinAnswersIntervalsAndTheDeadline) {
    struct Case {
        const char* answer;
        const char* url;
        std::chrono::milliseconds interval;
        std::int64_t life_ms;
    };
    // SIMKL's shortest interval is 2 s, so both 1 and 0 become 2 s, and a missing one becomes 5 s.
    // A missing life becomes 900 s.
    const Case cases[] = {
        {R"({"result":"OK","user_code":"C1","interval":1,"expires_in":4})",
         "https://simkl.example/pin", 2s, 4'000},
        {R"({"result":"OK","user_code":"C1","verification_url":"https://simkl.com/pin/x","interval":0})",
         "https://simkl.com/pin/x", 2s, 900'000},
        {R"({"result":"OK","user_code":"C1"})", "https://simkl.example/pin", 5s, 900'000},
    };
    for (const auto& c : cases) {
        ScrobblerRig rig;
        simkl_fake().script("/oauth/pin", {{200, c.answer, {}}});
        ASSERT_EQ(rig.said("simkl.connect"), "ok: null") << c.answer;
        const Json code = rig.last("simkl")["code"];
        EXPECT_EQ(code["url"], c.url) << c.answer;
        EXPECT_EQ(code["expiresAt"], rig.now() + c.life_ms) << c.answer;
        ASSERT_TRUE(rig.clock.await_sleep_ending(rig.clock.now() + c.interval)) << c.answer;
        // Only the first row's code is short enough to run out here. The others have been checked
        // once their first sleep is known.
        if (c.life_ms > 4'000) continue;
        // 4 s at 2 s a poll: two pending answers, then the code runs out.
        ASSERT_TRUE(poll_once(rig, simkl_fake(), "/oauth/pin/C1", 2s));
        ASSERT_TRUE(poll_once(rig, simkl_fake(), "/oauth/pin/C1", 2s));
        // The polls go at 2 s and 4 s. The second falls on the deadline, so the sign-in ends
        // without a further step.
        ASSERT_TRUE(idle(rig));
        EXPECT_EQ(rig.last("simkl")["error"], "The SIMKL code expired. Try again.");
        EXPECT_TRUE(rig.last("simkl")["code"].is_null());
    }
    // Answers that give no code.
    ScrobblerRig rig;
    // A blank code counts as none, and a code under a failing status is not used even though the
    // body holds one.
    for (const Scripted& answer :
         {Scripted{200, R"({"result":"OK"})", {}}, Scripted{200, R"({"user_code":"  "})", {}},
          Scripted{503, R"({"user_code":"C"})", {}}, Scripted{200, "[]", {}}}) {
        simkl_fake().script("/oauth/pin", {answer});
        EXPECT_EQ(rig.said("simkl.connect"), "SIMKL didn't give a sign-in code. Try again.");
    }
    // A code that would step out of its path is sent as one segment.
    struct Escape {
        const char* code;
        const char* target;
    };
    // Slashes, the question mark and the equals sign are percent-encoded, while dots beside other
    // characters stay. A code that is nothing but ".." has its dots encoded too.
    const Escape escapes[] = {
        {"../../users/settings?x=", "/oauth/pin/..%2F..%2Fusers%2Fsettings%3Fx%3D"},
        {"..", "/oauth/pin/%2E%2E"}};
    for (const auto& e : escapes) {
        simkl_fake().script("/oauth/pin", {{200, Json{{"user_code", e.code}}.dump(), {}}});
        ASSERT_EQ(rig.said("simkl.connect"), "ok: null");
        // The poll of the code before has ended, so its sleep can't be taken for this one's.
        ASSERT_TRUE(eventually([&] { return rig.s->polls == 1; }));
        // Taken after the connect, whose own request is in the log as well. One more entry is then
        // the poll, and it is the last.
        const auto before = simkl_fake().log().size();
        ASSERT_TRUE(rig.step(5s));
        ASSERT_TRUE(eventually([&] { return simkl_fake().log().size() > before; }));
        EXPECT_EQ(simkl_fake().log().back().target,
                  std::string(e.target) + "?client_id=" + FakeSimkl::kClientId);
    }
    EXPECT_EQ(simkl_fake().count("/users/settings"), 0u);
}

TEST(SimklSignIn, CancelAndDisconnect) {
    ScrobblerRig rig;
    ASSERT_EQ(rig.said("simkl.connect"), "ok: null");
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    EXPECT_EQ(rig.said("simkl.cancel"), "ok: null");
    EXPECT_TRUE(rig.last("simkl")["code"].is_null());
    ASSERT_TRUE(idle(rig));
    rig.clock.advance(60s);
    EXPECT_EQ(simkl_fake().count("/oauth/pin/AB12C"), 0u);

    rig.simkl_account("default", "simkl-9");
    rig.simkl_account("other", "simkl-8");
    simkl_fake().clear_log();
    EXPECT_EQ(rig.said("simkl.disconnect"), "ok: null");
    // Only the current profile's entry is removed, key and all; the account of "other" is left as
    // it was.
    EXPECT_EQ(json::dump(rig.stored("simkl")), R"({"other":{"access":"simkl-8"}})");
    EXPECT_EQ(rig.last("simkl")["connected"], false);
    // Disconnecting from SIMKL is purely local, where Trakt's disconnect sends a revoke.
    EXPECT_TRUE(simkl_fake().log().empty());
    // Without an account it still posts and replies null.
    Capture::instance().clear();
    // Earlier events are dropped from both places, so the names read below come from this
    // disconnect alone.
    bridge::clear_last_events();
    EXPECT_EQ(rig.said("simkl.disconnect"), "ok: null");
    EXPECT_EQ(rig.event_names(), std::vector<std::string>{"simkl"});
}

} // namespace
} // namespace vt::test
