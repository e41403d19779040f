// The two request executors against the fakes: Trakt's headers, methods and answers, its token
// renewal a day ahead under one lock, and SIMKL's.
#include "trakt_simkl_rig.h"

#include <gtest/gtest.h>

#include <future>

namespace vt::test {
namespace {

using accounts::Scrobbler;
using namespace std::chrono_literals;

Json trakt_entry(ScrobblerRig& rig, const std::string& who = "default") {
    return rig.stored("trakt")[who];
}

TEST(TraktRequest, HeadersMethodsAndAnswers) {
    ScrobblerRig rig;
    auto [access, refresh] = rig.trakt_account("default", rig.now() + 30 * kDay);
    trakt_fake().canned("/sync/last_activities", {200, R"({"all":"2024-01-01T00:00:00Z"})", {}});
    trakt_fake().canned("/sync/nothing", {204, "", {}});
    trakt_fake().canned("/sync/text", {200, "not json", {}});
    trakt_fake().canned("/sync/refused", {401, R"({"error":"invalid_token"})", {}});
    trakt_fake().canned("/scrobble/stop", {201, R"({"action":"scrobble"})", {}});

    struct Case {
        const char* method;
        const char* path;
        std::optional<Json> body;
        const char* sent_method;
        const char* outcome;
    };
    const Case cases[] = {
        {"GET", "/sync/last_activities", std::nullopt, "GET",
         R"(ok: {"all":"2024-01-01T00:00:00Z"})"},
        {"post", "/sync/last_activities", std::nullopt, "GET",
         R"(ok: {"all":"2024-01-01T00:00:00Z"})"},
        {"GET", "/sync/nothing", Json{{"a", 1}}, "GET", "ok: null"},
        {"DELETE", "/sync/nothing", std::nullopt, "DELETE", "ok: null"},
        {"GET", "/sync/text", std::nullopt, "GET", "ok: null"},
        {"GET", "/missing", std::nullopt, "GET", "Trakt answered 404"},
        {"GET", "/sync/refused", std::nullopt, "GET", "Trakt answered 401"},
        {"POST", "/scrobble/stop", Json{{"progress", 90}}, "POST", R"(ok: {"action":"scrobble"})"},
    };
    for (const auto& c : cases) {
        trakt_fake().clear_log();
        auto got = rig.trakt_request(c.method, c.path, c.body);
        EXPECT_EQ(got ? "ok: " + json::dump(*got) : got.error(), c.outcome) << c.path;
        auto log = trakt_fake().log();
        ASSERT_EQ(log.size(), 1u) << c.path;
        EXPECT_EQ(log[0].method, c.sent_method) << c.path;
        // cpp-httplib reads no body of a GET; the length it was sent with shows it went.
        if (c.body && log[0].method == "GET") {
            EXPECT_EQ(log[0].header("Content-Length"), std::to_string(json::dump(*c.body).size()));
        } else {
            EXPECT_EQ(log[0].body, c.body ? json::dump(*c.body) : "") << c.path;
        }
        EXPECT_EQ(log[0].header("trakt-api-version"), "2");
        EXPECT_EQ(log[0].header("trakt-api-key"), FakeTrakt::kClientId);
        EXPECT_EQ(log[0].header("Authorization"), "Bearer " + access);
        if (c.body) {
            EXPECT_EQ(log[0].header("Content-Type"), "application/json");
        }
    }
    // A 401 to an ordinary request keeps the account; the pushes' task posts items.
    EXPECT_EQ(trakt_entry(rig)["access"], access);
    trakt_fake().clear_log();
    async::block_on(accounts::trakt::post_items_task("default", {{"movie", "tt0111161"}}, rig.s,
                                                     "/sync/history"));
    ASSERT_EQ(trakt_fake().count("/sync/history"), 1u);
    EXPECT_EQ(trakt_fake().log()[0].body,
              R"({"movies":[{"ids":{"imdb":"tt0111161"}}],"shows":[]})");
    EXPECT_EQ(rig.trakt_request("GET", "/x", std::nullopt, "nobody").error(),
              "Not signed in to Trakt");
}

TEST(TraktRequest, RenewsADayAhead) {
    ScrobblerRig rig;
    trakt_fake().canned("/ping", {200, "{}", {}});
    struct Case {
        const char* what;
        std::optional<std::int64_t> expires_in_ms; // from now; none: no "expires"
        bool renews;
    };
    const Case cases[] = {
        {"a day and a millisecond", kDay + 1, false},
        {"exactly a day", kDay, true},
        {"already past", -kDay, true},
        {"no expires", std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::optional<std::int64_t> expires;
        if (c.expires_in_ms) expires = rig.now() + *c.expires_in_ms;
        auto [access, refresh] = rig.trakt_account("default", expires);
        trakt_fake().clear_log();
        ASSERT_TRUE(rig.trakt_request("GET", "/ping")) << c.what;
        EXPECT_EQ(trakt_fake().count("/oauth/token"), c.renews ? 1u : 0u) << c.what;
        const Json entry = trakt_entry(rig);
        if (!c.renews) {
            EXPECT_EQ(trakt_fake().log().back().header("Authorization"), "Bearer " + access);
            continue;
        }
        // The renewal goes without the API's headers, its keys in order; the request then
        // carries the new token, and the new pair and expiry are stored.
        const auto renewal = trakt_fake().log()[0];
        EXPECT_EQ(renewal.body, R"({"refresh_token":")" + refresh + R"(","client_id":")" +
                                    FakeTrakt::kClientId + R"(","grant_type":"refresh_token"})");
        EXPECT_EQ(renewal.header("Authorization"), "");
        EXPECT_EQ(renewal.header("trakt-api-key"), "");
        EXPECT_EQ(trakt_fake().log().back().header("Authorization"),
                  "Bearer " + trakt_fake().last_access());
        EXPECT_EQ(entry["access"], trakt_fake().last_access());
        EXPECT_EQ(entry["refresh"], trakt_fake().last_refresh());
        EXPECT_EQ(entry["expires"], rig.now() + 7'776'000'000);
    }
}

TEST(TraktRequest, RenewalAnswersThatKeepOrDropTheAccount) {
    ScrobblerRig rig;
    trakt_fake().canned("/ping", {200, "{}", {}});
    struct Case {
        const char* what;
        Scripted answer;
        bool kept;
        bool tokens_kept;
    };
    const Case cases[] = {
        {"refused 400", {400, R"({"error":"invalid_grant"})", {}}, false, false},
        {"refused 401", {401, "", {}}, false, false},
        {"server trouble", {503, "", {}}, true, true},
        {"no object", {200, "[]", {}}, true, true},
        {"no token in a 2xx",
         {200, R"({"refresh_token":"new-r","expires_in":100})", {}},
         true,
         true},
        {"null token", {200, R"({"access_token":null,"refresh_token":"new-r"})", {}}, true, true},
        // A renewal without a refresh token keeps the one that still works.
        {"token alone", {200, R"({"access_token":"new-a"})", {}}, true, false},
    };
    for (const auto& c : cases) {
        auto [access, refresh] = rig.trakt_account("default", std::nullopt);
        accounts::store_account(*rig.s, Scrobbler::trakt, "other", Json{{"access", "x"}});
        trakt_fake().script("/oauth/token", {c.answer});
        trakt_fake().clear_log();
        auto got = rig.trakt_request("GET", "/ping");
        // A refusal signs out; any other answer without a token is the service not answering.
        const std::string expected = c.answer.body == R"({"access_token":"new-a"})" ? ""
                                     : c.kept ? "Trakt isn't answering right now"
                                              : "Not signed in to Trakt";
        EXPECT_EQ(got ? "" : got.error(), expected) << c.what;
        const Json entry = trakt_entry(rig);
        EXPECT_EQ(entry.is_object(), c.kept) << c.what;
        EXPECT_EQ(rig.stored("trakt")["other"]["access"], "x") << c.what;
        if (c.kept && c.tokens_kept) {
            EXPECT_EQ(entry["access"], access) << c.what;
            EXPECT_EQ(entry["refresh"], refresh) << c.what;
            EXPECT_FALSE(entry.contains("expires")) << c.what;
        }
        if (!c.kept) {
            EXPECT_EQ(rig.last("trakt")["connected"], false) << c.what;
            // Signed out: the next request sends nothing.
            trakt_fake().clear_log();
            EXPECT_EQ(rig.trakt_request("GET", "/ping").error(), "Not signed in to Trakt");
            EXPECT_TRUE(trakt_fake().log().empty());
        }
    }
    // The last case: the new access token with the old refresh token and a week's life.
    const Json entry = trakt_entry(rig);
    EXPECT_EQ(entry["access"], "new-a");
    EXPECT_EQ(entry["expires"], rig.now() + 604'800'000);
    trakt_fake().script("/oauth/token", {});

    // Lives from the service that would overflow or go backwards.
    struct Life {
        const char* expires_in;
        std::int64_t expires;
    };
    const Life lives[] = {
        {"9223372036854775807", rig.now() + 10LL * 366 * kDay},
        {"-5", rig.now()},
        {"1e300", rig.now() + 10LL * 366 * kDay},
    };
    for (const auto& l : lives) {
        rig.trakt_account("default", std::nullopt);
        trakt_fake().script(
            "/oauth/token",
            {{200, std::string(R"({"access_token":"a","expires_in":)") + l.expires_in + "}", {}}});
        ASSERT_TRUE(rig.trakt_request("GET", "/ping")) << l.expires_in;
        EXPECT_EQ(trakt_entry(rig)["expires"], l.expires) << l.expires_in;
    }
}

// Four requests of an account due for renewal, sent at once: one holds the renewal (held by
// turns), three wait for the refresh lock behind it. None when that state wasn't reached.
std::vector<std::future<Outcome>> four_due_at_once(ScrobblerRig& rig, Turns& turns) {
    rig.trakt_account("default", rig.now() + 1000);
    trakt_fake().clear_log();
    std::vector<std::future<Outcome>> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(
            std::async(std::launch::async, [&rig] { return rig.trakt_request("GET", "/ping"); }));
    if (!turns.await_waiting(1) ||
        !eventually([&] { return rig.s->refresh_lock.waiting() == 3; })) {
        turns.open();
        for (auto& r : running)
            r.wait();
        running.clear();
    }
    return running;
}

TEST(TraktRequest, FourAtOnceRenewOnce) {
    ScrobblerRig rig;
    trakt_fake().canned("/ping", {200, "{}", {}});
    // The renewal is held until the other three found the token due and wait for the lock.
    auto renewal = std::make_shared<Turns>();
    trakt_fake().hold("/oauth/token", renewal);
    auto running = four_due_at_once(rig, *renewal);
    ASSERT_EQ(running.size(), 4u);
    renewal->open();
    for (auto& r : running)
        EXPECT_TRUE(r.get());
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 1u);
    for (const auto& seen : trakt_fake().log())
        if (seen.path == "/ping") {
            EXPECT_EQ(seen.header("Authorization"), "Bearer " + trakt_fake().last_access());
        }

    // A renewed token that lives a day or less is due again at once: each waiting request
    // renews it once more, one after another.
    trakt_fake().token_life(86'400);
    auto renewals = std::make_shared<Turns>();
    trakt_fake().hold("/oauth/token", renewals);
    rig.trakt_account("default", rig.now());
    trakt_fake().clear_log();
    running.clear();
    for (int i = 0; i < 3; ++i)
        running.push_back(
            std::async(std::launch::async, [&rig] { return rig.trakt_request("GET", "/ping"); }));
    ASSERT_TRUE(renewals->await_waiting(1));
    ASSERT_TRUE(eventually([&] { return rig.s->refresh_lock.waiting() == 2; }));
    renewals->open();
    for (auto& r : running)
        EXPECT_TRUE(r.get());
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 3u);
    trakt_fake().hold("/oauth/token", nullptr);
    trakt_fake().token_life(7'776'000);
}

// A renewal that gets no token is sent once a burst: the requests queued behind it fail at once
// with the service not answering, and none is sent again for a minute (or the answer's
// Retry-After) of the virtual clock.
TEST(TraktRequest, ARenewalWithoutATokenRests) {
    ScrobblerRig rig;
    const std::string not_answering = "Trakt isn't answering right now";
    trakt_fake().canned("/ping", {200, "{}", {}});
    auto renewal = std::make_shared<Turns>();
    trakt_fake().hold("/oauth/token", renewal);
    trakt_fake().script("/oauth/token", {{503, "", {}}});
    auto running = four_due_at_once(rig, *renewal);
    ASSERT_EQ(running.size(), 4u);
    renewal->open();
    for (auto& r : running) {
        auto got = r.get();
        EXPECT_EQ(got ? "" : got.error(), not_answering);
    }
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 1u);
    EXPECT_EQ(trakt_fake().count("/ping"), 0u);
    EXPECT_TRUE(trakt_entry(rig).is_object());

    // Resting: nothing is sent, even with the service back.
    trakt_fake().hold("/oauth/token", nullptr);
    trakt_fake().script("/oauth/token", {});
    rig.clock.advance(59s);
    EXPECT_EQ(rig.trakt_request("GET", "/ping").error(), not_answering);
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 1u);
    rig.clock.advance(1s);
    EXPECT_TRUE(rig.trakt_request("GET", "/ping"));
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 2u);

    // A 429's Retry-After sets the rest.
    rig.trakt_account("default", rig.now() + 1000);
    trakt_fake().script("/oauth/token", {{429, "", {}}});
    trakt_fake().answer_headers("/oauth/token", {{"Retry-After", "120"}});
    EXPECT_EQ(rig.trakt_request("GET", "/ping").error(), not_answering);
    trakt_fake().script("/oauth/token", {});
    trakt_fake().answer_headers("/oauth/token", {});
    rig.clock.advance(61s);
    EXPECT_EQ(rig.trakt_request("GET", "/ping").error(), not_answering);
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 3u);
    rig.clock.advance(60s);
    EXPECT_TRUE(rig.trakt_request("GET", "/ping"));
    EXPECT_EQ(trakt_fake().count("/oauth/token"), 4u);
}

// A write made while a renewal is on the way lands on the renewed account, and the renewed
// tokens survive writes that follow it: no spent refresh token is ever put back.
TEST(TraktRequest, RenewalRaceKeepsTheRotatedTokens) {
    ScrobblerRig rig;
    trakt_fake().canned("/ping", {200, "{}", {}});
    auto answer = std::make_shared<Turns>();
    trakt_fake().hold("/oauth/token", answer);
    rig.trakt_account("default", std::nullopt);
    auto renewing =
        std::async(std::launch::async, [&rig] { return rig.trakt_request("GET", "/ping"); });
    ASSERT_TRUE(answer->await_waiting(1));
    // The sync's "lastSync", stored while the renewal waits for its answer.
    accounts::update_account(*rig.s, Scrobbler::trakt, "default", [](std::optional<Json>& entry) {
        (*entry)["lastSync"] = 42;
        return true;
    });
    answer->allow();
    ASSERT_TRUE(renewing.get());
    Json entry = trakt_entry(rig);
    EXPECT_EQ(entry["lastSync"], 42);
    EXPECT_EQ(entry["refresh"], trakt_fake().last_refresh());
    trakt_fake().hold("/oauth/token", nullptr);
    // The next renewal uses the rotated token and Trakt takes it.
    accounts::update_account(*rig.s, Scrobbler::trakt, "default", [](std::optional<Json>& entry) {
        entry->erase("expires");
        return true;
    });
    ASSERT_TRUE(rig.trakt_request("GET", "/ping"));
    EXPECT_EQ(trakt_entry(rig)["lastSync"], 42);

    // A sign-in that replaces the account during a renewal keeps its own tokens, and a refusal
    // of the old refresh token doesn't remove the new account.
    rig.trakt_account("default", std::nullopt);
    auto refusal = std::make_shared<Turns>();
    trakt_fake().hold("/oauth/token", refusal);
    trakt_fake().script("/oauth/token", {{401, "", {}}});
    renewing = std::async(std::launch::async, [&rig] { return rig.trakt_request("GET", "/ping"); });
    ASSERT_TRUE(refusal->await_waiting(1));
    auto fresh = rig.trakt_account("default", rig.now() + 30 * kDay);
    refusal->allow();
    EXPECT_EQ(renewing.get().error(), "Not signed in to Trakt");
    EXPECT_EQ(trakt_entry(rig)["access"], fresh.first);
}

TEST(SimklRequest, HeadersAnswersAndRefusals) {
    ScrobblerRig rig;
    rig.simkl_account("default", "simkl-1");
    rig.simkl_account("other", "simkl-other");
    simkl_fake().canned("/sync/history", {201, R"({"added":{"movies":1}})", {}});
    simkl_fake().canned("/sync/text", {200, "<html>", {}});
    simkl_fake().canned("/sync/down", {503, "", {}});
    struct Case {
        const char* method;
        const char* path;
        std::optional<Json> body;
        const char* sent;
        const char* outcome;
    };
    const Case cases[] = {
        {"POST", "/sync/history", Json{{"movies", Json::array()}}, "POST",
         R"(ok: {"added":{"movies":1}})"},
        {"post", "/sync/history", std::nullopt, "GET", R"(ok: {"added":{"movies":1}})"},
        {"GET", "/sync/text", std::nullopt, "GET", "ok: null"},
        {"GET", "/sync/down", std::nullopt, "GET", "SIMKL answered 503"},
    };
    for (const auto& c : cases) {
        simkl_fake().clear_log();
        auto got = rig.simkl_request(c.method, c.path, c.body);
        EXPECT_EQ(got ? "ok: " + json::dump(*got) : got.error(), c.outcome) << c.path;
        auto seen = simkl_fake().log().at(0);
        EXPECT_EQ(seen.method, c.sent);
        EXPECT_EQ(seen.header("simkl-api-key"), FakeSimkl::kClientId);
        EXPECT_EQ(seen.header("Authorization"), "Bearer simkl-1");
        EXPECT_EQ(seen.body, c.body ? json::dump(*c.body) : "");
    }
    // A 401 removes this profile's account only.
    simkl_fake().canned("/sync/all-items", {401, "", {}});
    EXPECT_EQ(rig.simkl_request("GET", "/sync/all-items").error(), "SIMKL answered 401");
    EXPECT_FALSE(rig.stored("simkl").contains("default"));
    EXPECT_EQ(rig.stored("simkl")["other"]["access"], "simkl-other");
    EXPECT_EQ(rig.last("simkl")["connected"], false);
    EXPECT_EQ(rig.simkl_request("GET", "/sync/all-items").error(), "Not signed in to SIMKL");

    // A 401 to a request sent with an old token leaves the account signed in since.
    auto refused = std::make_shared<Turns>();
    simkl_fake().hold("/sync/all-items", refused);
    rig.simkl_account("default", "simkl-old");
    auto old = std::async(std::launch::async,
                          [&rig] { return rig.simkl_request("GET", "/sync/all-items"); });
    ASSERT_TRUE(refused->await_waiting(1));
    rig.simkl_account("default", "simkl-new");
    refused->allow();
    EXPECT_EQ(old.get().error(), "SIMKL answered 401");
    EXPECT_EQ(rig.stored("simkl")["default"]["access"], "simkl-new");
}

} // namespace
} // namespace vt::test
