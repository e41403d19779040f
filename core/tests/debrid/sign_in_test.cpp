// Sign-in against one fake per service: the device flows with their scripted sequences, the
// key check with each service's field mapping, and the failures the user reads.
#include "debrid/sign_in.h"
#include "debrid/time.h"
#include "debrid_rig.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt::debrid {
namespace {

using test::rig_now;
using test::Scripted;
using Kind = PollOutcome::Kind;

SignInResult<DeviceCode> start(test::DebridRig& rig, Provider p) {
    return async::block_on(start_device_sign_in(rig.service, p));
}

// Makes one poll and returns at once with its outcome. It doesn't wait for intervalSeconds, so the
// tests step through a scripted sequence without delay.
PollOutcome poll(test::DebridRig& rig, const DeviceCode& code) {
    return async::block_on(poll_device_sign_in(rig.service, code));
}

// Flattens the result to "ok" or the user's sentence, so that success and failure can be compared
// in the same string column.
std::string connect(test::DebridRig& rig, Provider p, std::string key) {
    auto r = async::block_on(connect_with_key(rig.service, p, std::move(key)));
    return r ? "ok" : error_text(r.error());
}

std::string failure(const SignInResult<DeviceCode>& r) {
    return r ? "ok" : error_text(r.error());
}

// Real-Debrid needs several steps: start, poll for the app's client id and secret, trade these for
// tokens, then read the account. The credential is stored only after the last step.
TEST(DebridSignIn, RealDebridCodeIsPolledUntilTheAppHasCredentials) {
    auto& rig = test::fresh_rig();
    auto code = start(rig, Provider::RealDebrid);
    ASSERT_TRUE(code) << failure(code);
    // Comparing the dumped text fixes the field names and their order as well as the values. The
    // address to read out has no scheme, while the QR address keeps it. The lifetime of 1800000 ms
    // is 30 minutes.
    EXPECT_EQ(
        write_device_code(*code).dump(),
        R"({"provider":"realdebrid","userCode":"ABCD1234","verifyUrl":"real-debrid.com/device",)"
        R"("qrUrl":"https://real-debrid.com/device?code=ABCD1234","deviceCode":"RDDEVICE",)"
        R"("check":null,"intervalSeconds":5,"expiresAt":)" +
            std::to_string(rig_now + 1800000) + "}");
    auto asked = rig.realdebrid.log().at(0);
    EXPECT_EQ(asked.params["client_id"], "Q7NRW2KHC8TJP");
    EXPECT_EQ(asked.params["new_credentials"], "yes");

    // Not yet approved, then approved without the secret, then with both.
    rig.realdebrid.script("GET /oauth/v2/device/credentials",
                          {{403, R"({"error":"authorization_pending","error_code":0})"},
                           {200, R"({"client_id":"RDCLIENT"})"},
                           {200, R"({"client_id":"RDCLIENT","client_secret":"RDSECRET"})"}});
    EXPECT_EQ(poll(rig, *code).kind, Kind::pending);
    EXPECT_EQ(poll(rig, *code).kind, Kind::pending);
    // A client id without its secret is not enough to ask for tokens, so after two polls no token
    // request has gone out and nothing is stored.
    EXPECT_EQ(rig.realdebrid.count("POST /oauth/v2/token"), 0u);
    EXPECT_EQ(rig.service->credential(Provider::RealDebrid), std::nullopt);
    EXPECT_EQ(poll(rig, *code).kind, Kind::done);

    auto log = rig.realdebrid.log();
    // Entry 0 is the start request, so entry 1 is the first poll, which has to carry the device
    // code and not the user code.
    EXPECT_EQ(log[1].params["code"], "RDDEVICE");
    // The token request is second to last because the account check follows it, and that check
    // already uses the new access token.
    auto& token = log[log.size() - 2];
    EXPECT_EQ(token.path, "/oauth/v2/token");
    EXPECT_EQ(token.body, "client_id=RDCLIENT&client_secret=RDSECRET&code=RDDEVICE&grant_type="
                          "http%3A%2F%2Foauth.net%2Fgrant_type%2Fdevice%2F1.0");
    EXPECT_EQ(log.back().authorization, "Bearer RDACCESS");
    // The values run in this order: access token, client id, client secret, refresh token, token
    // expiry, user name, premium flag and premium end. The client id and secret are kept along
    // with the refresh token.
    Credential expected{
        "RDACCESS",        "RDCLIENT", "RDSECRET", "RDREFRESH",
        rig_now + 3600000, "ada",      true,       parse_time_ms("2027-01-02T03:04:05Z")};
    EXPECT_EQ(rig.service->credential(Provider::RealDebrid), expected);
    // The credential has to reach the saved store too, not just the running service.
    EXPECT_EQ(rig.stored()["realdebrid"]["refreshToken"], "RDREFRESH");
}

TEST(DebridSignIn, RealDebridCodeFields) {
    struct Case {
        std::string body;
        std::string expected; // intervalSeconds, expiresAt - now, verifyUrl, qrUrl; or failure
    };
    const Case cases[] = {
        {R"({"device_code":"d","user_code":"u","interval":1,"expires_in":60,
             "verification_url":"https://https://rd.example/device"})",
         "2 60000 rd.example/device https://https://rd.example/device"},
        {R"({"device_code":"d","user_code":"u","interval":3,"direct_verification_url":"q"})",
         "3 600000 real-debrid.com/device q"},
        {R"({"device_code":"d","user_code":"u"})",
         "5 600000 real-debrid.com/device https://real-debrid.com/device"},
        {R"({"device_code":"d","user_code":"  "})", "No code"},
        {R"({"user_code":"u"})", "No code"},
        {R"([])", "Real-Debrid sent an unexpected reply."},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        rig.reset();
        rig.realdebrid.script("GET /oauth/v2/device/code", {{200, c.body}});
        auto code = start(rig, Provider::RealDebrid);
        const std::string got = code ? std::to_string(code->intervalSeconds) + " " +
                                           std::to_string(code->expiresAt - rig_now) + " " +
                                           code->verifyUrl + " " + code->qrUrl
                                     : failure(code);
        EXPECT_EQ(got, c.expected) << c.body;
    }
}

TEST(DebridSignIn, AllDebridPinUntilActivatedExpiredOrRefused) {
    auto& rig = test::fresh_rig();
    auto code = start(rig, Provider::AllDebrid);
    ASSERT_TRUE(code) << failure(code);
    // The PIN serves as both user code and device code. The separate check value has to be kept as
    // well, because each poll sends the two together.
    EXPECT_EQ(write_device_code(*code).dump(),
              R"({"provider":"alldebrid","userCode":"ADPIN","verifyUrl":"alldebrid.com/pin/",)"
              R"("qrUrl":"https://alldebrid.com/pin/?pin=ADPIN","deviceCode":"ADPIN",)"
              R"("check":"ADCHECK","intervalSeconds":5,"expiresAt":)" +
                  std::to_string(rig_now + 600000) + "}");

    struct Case {
        Scripted answer;
        Kind kind;
        std::string message;
    };
    // A readable error decides the outcome even under a 500. PIN_EXPIRED becomes the expired kind
    // with no message, other errors fail with the service's own text, and a blank text is replaced
    // by the general sentence. The 502 with an HTML body stays pending, so a passing gateway error
    // doesn't end the sign-in.
    const Case cases[] = {
        {{200, R"({"status":"success","data":{"activated":false,"expires_in":590}})"},
         Kind::pending,
         ""},
        {{200, R"({"status":"error","error":{"code":"PIN_EXPIRED","message":"Expired."}})"},
         Kind::expired,
         ""},
        {{500, R"({"status":"error","error":{"code":"PIN_INVALID","message":"Unknown PIN."}})"},
         Kind::failed,
         "Unknown PIN."},
        {{200, R"({"status":"error","error":{"code":"PIN_INVALID","message":"  "}})"},
         Kind::failed,
         "AllDebrid sign-in failed."},
        {{502, "<html>bad gateway</html>"}, Kind::pending, ""},
    };
    for (const auto& c : cases) {
        rig.alldebrid.script("POST /v4/pin/check", {c.answer});
        auto outcome = poll(rig, *code);
        EXPECT_EQ(outcome.kind, c.kind) << c.answer.body;
        EXPECT_EQ(outcome.message, c.message) << c.answer.body;
    }
    // None of these answers brought a key, so the account must not have been asked for.
    EXPECT_EQ(rig.alldebrid.count("GET /v4/user"), 0u);

    // Clearing the log makes the next PIN check entry 0. The fake's normal answers are then put
    // back in place of the 502 that the last row scripted.
    rig.alldebrid.clear_log();
    script_alldebrid(rig.alldebrid);
    EXPECT_EQ(poll(rig, *code).kind, Kind::done);
    auto log = rig.alldebrid.log();
    EXPECT_EQ(log[0].body, "pin=ADPIN&check=ADCHECK");
    EXPECT_EQ(log[1].authorization, "Bearer ADKEY");
    // An AllDebrid key has no client id, secret or refresh token, and its expiry is 0. The premium
    // end, 1798772645000, is 2027-01-01T03:04:05Z in milliseconds.
    Credential expected{"ADKEY", std::nullopt, std::nullopt, std::nullopt,
                        0,       "ada",        true,         1798772645000};
    EXPECT_EQ(rig.service->credential(Provider::AllDebrid), expected);
}

TEST(DebridSignIn, TorBoxDeviceTokenAnswers) {
    auto& rig = test::fresh_rig();
    auto code = start(rig, Provider::TorBox);
    ASSERT_TRUE(code) << failure(code);
    // The expiry is written out as a number here: 1924992600000 is 2031-01-01T00:10:00Z in
    // milliseconds.
    EXPECT_EQ(write_device_code(*code).dump(),
              R"({"provider":"torbox","userCode":"TB-CODE","verifyUrl":"tor.box/link",)"
              R"("qrUrl":"https://tor.box/link?code=TB-CODE","deviceCode":"TBDEVICE",)"
              R"("check":null,"intervalSeconds":5,"expiresAt":1924992600000})");
    EXPECT_EQ(rig.torbox.log().at(0).params["app"], "Vantrel");

    struct Case {
        Scripted answer;
        Kind kind;
        std::string message;
    };
    // A 410 means expired even when its text says pending. Otherwise the wording counts, whatever
    // its case and even under a 500: "Expired" ends the code, while "PENDING" and "Not authorized
    // yet" keep it alive. A success with a blank token is a failure, not a wait. An empty 500
    // fails too, unlike AllDebrid's 502 above, which stays pending.
    const Case cases[] = {
        {{410, R"({"success":false,"detail":"Still pending."})"}, Kind::expired, ""},
        {{400, R"({"success":false,"error":"BAD_TOKEN","detail":"Waiting."})"}, Kind::pending, ""},
        {{400, R"({"success":false,"detail":"The code has Expired."})"}, Kind::expired, ""},
        {{500, R"({"success":false,"detail":"Authorization PENDING."})"}, Kind::pending, ""},
        {{200, R"({"success":false,"error":"Not authorized yet"})"}, Kind::pending, ""},
        {{200, R"({"success":true,"data":{"access_token":" "}})"},
         Kind::failed,
         "TorBox sign-in failed."},
        {{500, ""}, Kind::failed, "TorBox sign-in failed."},
        {{500, R"({"success":false,"detail":"Rate limited."})"}, Kind::failed, "Rate limited."},
    };
    for (const auto& c : cases) {
        rig.torbox.script("POST /v1/api/user/auth/device/token", {c.answer});
        auto outcome = poll(rig, *code);
        EXPECT_EQ(outcome.kind, c.kind) << c.answer.status << " " << c.answer.body;
        EXPECT_EQ(outcome.message, c.message) << c.answer.body;
    }

    rig.torbox.clear_log();
    script_torbox(rig.torbox);
    EXPECT_EQ(poll(rig, *code).kind, Kind::done);
    auto log = rig.torbox.log();
    // Both sides are parsed so that spacing doesn't matter. TorBox takes a JSON body here, where
    // AllDebrid takes a form.
    EXPECT_EQ(Json::parse(log[0].body), Json::parse(R"({"device_code":"TBDEVICE"})"));
    EXPECT_EQ(log[1].authorization, "Bearer TBTOKEN");
    EXPECT_EQ(rig.service->credential(Provider::TorBox)->username, "ada@example.org");

    // A start whose expiry does not read lasts ten minutes.
    rig.torbox.script("GET /v1/api/user/auth/device/start",
                      {{200, R"({"data":{"device_code":"d","code":"c","expires_at":"soon"}})"}});
    auto later = start(rig, Provider::TorBox);
    ASSERT_TRUE(later) << failure(later);
    EXPECT_EQ(later->expiresAt, rig_now + 600000);
    // This start reply names no address, so the QR code falls back to the service's general link
    // page.
    EXPECT_EQ(later->qrUrl, "https://torbox.app/link");
}

TEST(DebridSignIn, PollsThatNeverReachTheService) {
    auto& rig = test::fresh_rig();
    // The expiry is one millisecond in the past, which is enough to end the code without asking
    // the service.
    DeviceCode code{"realdebrid", "u", "v", "q", "RDDEVICE", std::nullopt, 5, rig_now - 1};
    EXPECT_EQ(poll(rig, code).kind, Kind::expired);
    // The provider must be the lower-case id, not a name with capitals. The expiry moves to
    // rig_now in the next line so that the expired check can't answer first and hide this one.
    code.provider = "RealDebrid";
    code.expiresAt = rig_now;
    auto unknown = poll(rig, code);
    EXPECT_EQ(unknown.kind, Kind::failed);
    EXPECT_EQ(unknown.message, "Unknown service.");
    code.provider = "premiumize";
    EXPECT_EQ(poll(rig, code).message, "Premiumize signs in with an API key.");
    EXPECT_EQ(failure(start(rig, Provider::DebridLink)), "Debrid-Link signs in with an API key.");
    // All the refusals above, the two for services that use API keys included, happen before any
    // request is sent.
    EXPECT_EQ(rig.requests(), 0u);

    // At exactly its expiry a code is still polled.
    code.provider = "realdebrid";
    EXPECT_EQ(poll(rig, code).kind, Kind::done);
}

// The PIN check yields a key, but the account check that follows can't connect. The endpoint is
// changed between those two requests, so the order of the steps below matters.
TEST(DebridSignIn, TokensWithoutAReachableAccountCheckStayPending) {
    auto& rig = test::fresh_rig();
    DeviceCode code{"alldebrid", "ADPIN", "v", "q", "ADPIN", "ADCHECK", 5, rig_now + 60000};
    // The 300 ms delay holds the answer back long enough for the endpoint to be changed before the
    // poll goes on to its account check.
    rig.alldebrid.script(
        "POST /v4/pin/check",
        {{200, R"({"status":"success","data":{"apikey":"ADKEY","activated":true}})",
          std::chrono::milliseconds(300)}});
    auto polling = async::spawn(
        [&rig, code](async::CancelToken) { return poll_device_sign_in(rig.service, code); });
    // Waits until the fake has logged the PIN check. Changing the endpoint sooner could send that
    // first request to the dead address, and the test would no longer reach the account check.
    while (rig.alldebrid.log().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::setenv("VANTREL_ENDPOINT_ALLDEBRID", "http://127.0.0.1:1", 1);
    auto outcome = async::block_on(polling.join());
    ASSERT_TRUE(outcome);
    // An unreachable account check is not a failed sign-in. The poll stays pending so it can be
    // repeated, and the unchecked key is kept neither in the service nor in the store.
    EXPECT_EQ(outcome->kind, Kind::pending);
    EXPECT_EQ(rig.service->credential(Provider::AllDebrid), std::nullopt);
    EXPECT_FALSE(rig.stored().contains("alldebrid"));
}

TEST(DebridSignIn, KeysAreCheckedAndStoredPerService) {
    struct Case {
        Provider provider;
        std::string route;
        Credential expected;
    };
    // A pasted key fills only the access token, and its expiry is 0. Premiumize gives a customer
    // number, not a name, so a label is made from it, and its account is not premium here even
    // though it has an end date. Debrid-Link's end is counted from now: 86400000 ms is one day
    // ahead.
    const Case cases[] = {
        {Provider::RealDebrid,
         "GET /rest/1.0/user",
         {"KEY", {}, {}, {}, 0, "ada", true, parse_time_ms("2027-01-02T03:04:05Z")}},
        {Provider::AllDebrid, "GET /v4/user", {"KEY", {}, {}, {}, 0, "ada", true, 1798772645000}},
        {Provider::TorBox,
         "GET /v1/api/user/me",
         {"KEY", {}, {}, {}, 0, "ada@example.org", true, parse_time_ms("2027-01-02T03:04:05Z")}},
        {Provider::Premiumize,
         "GET /api/account/info",
         {"KEY", {}, {}, {}, 0, "Customer 1234567", false, 1798772645000}},
        {Provider::DebridLink,
         "GET /api/v2/account/infos",
         {"KEY", {}, {}, {}, 0, "ada", true, rig_now + 86400000}},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        rig.reset();
        // The blanks and the tab around the key must be gone both from the stored credential and
        // from the request checked below.
        EXPECT_EQ(connect(rig, c.provider, "  KEY \t"), "ok");
        EXPECT_EQ(rig.service->credential(c.provider), c.expected) << c.route;
        auto log = rig.fake(c.provider).log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].method + " " + log[0].path, c.route);
        // Premiumize takes the key as a request parameter and must get no Authorization header,
        // while the other services get it as a bearer token.
        if (c.provider == Provider::Premiumize) {
            EXPECT_EQ(log[0].params["apikey"], "KEY");
            EXPECT_EQ(log[0].authorization, "");
        } else {
            EXPECT_EQ(log[0].authorization, "Bearer KEY");
        }
        // The reset at the top of the loop empties the store, so a single entry shows that
        // connecting wrote this service and no other.
        EXPECT_EQ(rig.stored().size(), 1u);
    }
}

TEST(DebridSignIn, KeyChecksThatFail) {
    struct Case {
        Provider provider;
        std::string route;
        Scripted answer;
        std::string expected;
    };
    // A 200 can still be a refusal: AllDebrid's "data" without a user, success set to false, or a
    // status of "error". Premiumize's own "Not logged in." is replaced by the common key sentence.
    // A 503 is told apart from these, so an outage doesn't make the user doubt the key.
    const Case cases[] = {
        {Provider::RealDebrid,
         "GET /rest/1.0/user",
         {401, R"({"error":"bad_token"})"},
         "Real-Debrid didn't accept that key."},
        {Provider::AllDebrid,
         "GET /v4/user",
         {200, R"({"status":"success","data":{}})"},
         "AllDebrid didn't accept that key."},
        {Provider::TorBox,
         "GET /v1/api/user/me",
         {200, R"({"success":false,"data":{}})"},
         "TorBox didn't accept that key."},
        {Provider::Premiumize,
         "GET /api/account/info",
         {200, R"({"status":"error","message":"Not logged in."})"},
         "Premiumize didn't accept that key."},
        {Provider::DebridLink,
         "GET /api/v2/account/infos",
         {200, R"({"success":false})"},
         "Debrid-Link didn't accept that key."},
        {Provider::DebridLink,
         "GET /api/v2/account/infos",
         {503, ""},
         "Debrid-Link isn't answering right now (error 503). Try again in a moment."},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        rig.reset();
        rig.fake(c.provider).script(c.route, {c.answer});
        EXPECT_EQ(connect(rig, c.provider, "KEY"), c.expected);
        EXPECT_EQ(rig.service->credential(c.provider), std::nullopt);
    }

    rig.reset();
    // A key of nothing but blanks is the same as an empty one, and both are turned down before a
    // request is made.
    EXPECT_EQ(connect(rig, Provider::TorBox, " \t "), "Enter your API key.");
    EXPECT_EQ(connect(rig, Provider::TorBox, ""), "Enter your API key.");
    EXPECT_EQ(rig.requests(), 0u);
    ::setenv("VANTREL_ENDPOINT_TORBOX", "http://127.0.0.1:1", 1);
    // No reply at all gets a sentence about the connection, separate from the one for a service
    // that answers with an error status.
    EXPECT_EQ(connect(rig, Provider::TorBox, "KEY"),
              "Couldn't reach the service. Check the connection and try again.");
    EXPECT_FALSE(rig.stored().contains("torbox"));
}

TEST(DebridSignIn, AccountFieldsAtTheirEdges) {
    struct Case {
        Provider provider;
        std::string route;
        std::string body;
        std::optional<std::string> username;
        bool premium;
        std::int64_t premium_until;
    };
    // Missing fields are not errors: the name stays empty and the premium end is 0. Premiumize
    // sends seconds, so 1700000000 becomes 1700000000000. Debrid-Link is premium by account type 1
    // even with no time left, and its reply may lack "success". TorBox falls back to the user name
    // when there is no e-mail address. For AllDebrid a user object without a name is enough,
    // unlike the empty "data" refused above.
    const Case cases[] = {
        {Provider::Premiumize, "GET /api/account/info",
         R"({"status":"success","premium_until":1700000000})", std::nullopt, false, 1700000000000},
        {Provider::DebridLink, "GET /api/v2/account/infos",
         R"({"success":true,"value":{"pseudo":"ada","premiumLeft":0,"accountType":1}})", "ada",
         true, 0},
        {Provider::DebridLink, "GET /api/v2/account/infos", R"({"value":{"accountType":0}})",
         std::nullopt, false, 0},
        {Provider::TorBox, "GET /v1/api/user/me",
         R"({"data":{"username":"ada","plan":0,"premium_expires_at":null}})", "ada", false, 0},
        {Provider::AllDebrid, "GET /v4/user",
         R"({"status":"success","data":{"user":{"isPremium":false}}})", std::nullopt, false, 0},
        {Provider::RealDebrid, "GET /rest/1.0/user", R"({"username":"ada","type":"free"})", "ada",
         false, 0},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        rig.reset();
        rig.fake(c.provider).script(c.route, {{200, c.body}});
        // This has to stop the test on failure, because the stored credential is read below
        // without checking that there is one.
        ASSERT_EQ(connect(rig, c.provider, "KEY"), "ok") << c.body;
        auto stored = rig.service->credential(c.provider);
        EXPECT_EQ(stored->username, c.username) << c.body;
        EXPECT_EQ(stored->premium, c.premium) << c.body;
        EXPECT_EQ(stored->premiumUntil, c.premium_until) << c.body;
    }
}

} // namespace
} // namespace vt::debrid
