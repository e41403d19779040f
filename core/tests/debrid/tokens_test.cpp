// The current token: when it is renewed, what a renewal stores, that a burst renews once, that
// a renewal without a token rests, and that the refresh lock is free again on every way out.
#include "debrid/cloud.h"
#include "debrid/sign_in.h"
#include "debrid_rig.h"
#include "http/renewal.h"
#include "runtime/clock.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

namespace vt::debrid {
namespace {

using namespace std::chrono_literals;
using test::rig_now;

constexpr const char* token_route = "POST /oauth/v2/token";

Credential device_sign_in(std::int64_t expires_at) {
    return {"OLD", "RDCLIENT", "RDSECRET", "OLDREFRESH", expires_at, "ada", true, 42};
}

// The token, or why there is none.
std::string described(const TokenResult& got) {
    if (got) return *got;
    switch (got.error()) {
    case NoToken::signed_out:
        return "(signed out)";
    case NoToken::refused:
        return "(refused)";
    case NoToken::not_answering:
        return "(not answering)";
    }
    return "?";
}

std::string token(test::DebridRig& rig, Provider p = Provider::RealDebrid) {
    return described(async::block_on(fresh_token(rig.service, p)));
}

awaitable<bool> lock_once(std::shared_ptr<DebridService> s) {
    auto guard = co_await s->refresh_lock().lock();
    co_return true;
}

// Whether the refresh lock can be taken within a few seconds.
bool lock_is_free(test::DebridRig& rig) {
    auto s = rig.service;
    auto task = async::spawn([s](async::CancelToken) { return lock_once(s); });
    return async::block_on(async::timeout(3s, task)).value_or(false);
}

TEST(DebridTokens, RenewedWhenDueWithinAMinute) {
    struct Case {
        std::int64_t expires_in_ms;
        bool has_refresh;
        bool renews;
    };
    const Case cases[] = {
        {30000, true, true},  {120000, true, false}, {60000, true, true},
        {60001, true, false}, {-5000, false, false}, {0, true, true},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        rig.reset();
        Credential stored = device_sign_in(rig_now + c.expires_in_ms);
        if (!c.has_refresh) stored.refreshToken.reset();
        rig.service->store_credential(Provider::RealDebrid, stored);
        EXPECT_EQ(token(rig), c.renews ? "RDACCESS" : "OLD") << c.expires_in_ms;
        EXPECT_EQ(rig.realdebrid.count(token_route), c.renews ? 1u : 0u) << c.expires_in_ms;
    }

    rig.reset();
    EXPECT_EQ(token(rig, Provider::TorBox), "(signed out)");
    EXPECT_EQ(rig.requests(), 0u);
}

TEST(DebridTokens, ARenewalKeepsWhatTheAnswerLeavesOut) {
    struct Case {
        std::string answer;
        std::string refresh;
        std::int64_t expires_at;
    };
    const Case cases[] = {
        {R"({"access_token":"NEW","expires_in":600,"refresh_token":"NEWREFRESH"})", "NEWREFRESH",
         rig_now + 600000},
        {R"({"access_token":"NEW","expires_in":"120"})", "OLDREFRESH", rig_now + 120000},
        {R"({"access_token":"NEW"})", "OLDREFRESH", rig_now + 3600000},
    };
    auto& rig = test::fresh_rig();
    for (const auto& c : cases) {
        rig.reset();
        rig.service->store_credential(Provider::RealDebrid, device_sign_in(rig_now));
        rig.realdebrid.script(token_route, {{200, c.answer}});
        EXPECT_EQ(token(rig), "NEW");
        Credential expected = device_sign_in(c.expires_at);
        expected.token = "NEW";
        expected.refreshToken = c.refresh;
        EXPECT_EQ(rig.service->credential(Provider::RealDebrid), expected) << c.answer;
        EXPECT_EQ(rig.stored()["realdebrid"]["token"], "NEW");
        EXPECT_EQ(rig.realdebrid.log().at(0).body,
                  "client_id=RDCLIENT&client_secret=RDSECRET&code=OLDREFRESH&grant_type="
                  "http%3A%2F%2Foauth.net%2Fgrant_type%2Fdevice%2F1.0");
    }
}

// A renewal without a token leaves the account as it was and rests for a minute: the stored
// token is answered while it still works, and once it has expired the request says why.
TEST(DebridTokens, AFailedRenewalRestsAndAnswersTheStoredTokenWhileItWorks) {
    auto& rig = test::fresh_rig();
    Credential stored = device_sign_in(rig_now + 30'000);
    stored.clientId.reset();
    rig.service->store_credential(Provider::RealDebrid, stored);
    rig.realdebrid.script(token_route, {{400, R"({"error":"invalid_grant","error_code":9})"},
                                        {200, R"({"access_token":5})"}});
    EXPECT_EQ(token(rig), "OLD");
    EXPECT_EQ(rig.service->credential(Provider::RealDebrid), stored);
    EXPECT_TRUE(rig.realdebrid.log().at(0).body.starts_with("client_id=&client_secret=RDSECRET"));
    // Resting: the stored token while it works, then the refusal; no request.
    *rig.now += 20'000;
    EXPECT_EQ(token(rig), "OLD");
    *rig.now += 20'000;
    EXPECT_EQ(token(rig), "(refused)");
    EXPECT_EQ(rig.realdebrid.count(token_route), 1u);
    // The rest is over: renewed.
    *rig.now += 20'000;
    EXPECT_EQ(token(rig), "5");
    EXPECT_EQ(rig.realdebrid.count(token_route), 2u);

    // No answer at all: the service isn't answering.
    ::setenv("VANTREL_ENDPOINT_REALDEBRID", "http://127.0.0.1:1", 1);
    stored.refreshToken = "CLOSEDREFRESH";
    stored.expiresAt = *rig.now;
    rig.service->store_credential(Provider::RealDebrid, stored);
    EXPECT_EQ(token(rig), "(not answering)");
    EXPECT_EQ(no_token_text(Provider::RealDebrid, NoToken::not_answering),
              "Real-Debrid isn't answering right now");
    EXPECT_TRUE(lock_is_free(rig));
}

// The token endpoint takes the renewal and never answers. Four listings of the expired account,
// sent at once, cost one renewal and one wait: the first gives up after the renewal's wait, the
// three queued behind it answer at once, and none lists with the expired token.
TEST(DebridTokens, AHangingRenewalCostsTheBurstOneRequestAndOneWait) {
    auto& rig = test::fresh_rig();
    async::ManualClock clock;
    async::ScopedClock in_use(clock);
    rig.service->store_credential(Provider::RealDebrid, device_sign_in(rig_now - 1000));
    auto hang = std::make_shared<test::Turns>();
    rig.realdebrid.hold(token_route, hang);
    auto resolver = build_resolver(rig.service);
    using Listed = tl::expected<std::vector<cloud::CloudItem>, std::string>;
    std::vector<async::TaskHandle<Listed>> listings;
    for (int i = 0; i < 4; ++i)
        listings.push_back(async::spawn([resolver](async::CancelToken cancel) {
            return cloud::list_service(resolver, Provider::RealDebrid, cancel);
        }));
    ASSERT_TRUE(hang->await_waiting(1));
    ASSERT_TRUE(test::eventually([&] { return rig.service->refresh_lock().waiting() == 3; }));
    ASSERT_TRUE(clock.await_sleep_ending(clock.now() + http::kRenewalWait));
    clock.advance(http::kRenewalWait);
    for (auto& listing : listings) {
        auto listed = async::block_on(listing.join());
        ASSERT_TRUE(listed);
        EXPECT_EQ(*listed ? "listed" : listed->error(), "Real-Debrid isn't answering right now");
    }
    EXPECT_EQ(rig.realdebrid.count(token_route), 1u);
    EXPECT_EQ(rig.realdebrid.count("GET /rest/1.0/torrents"), 0u);

    // Back, but resting for a minute.
    hang->open();
    rig.realdebrid.clear_holds();
    EXPECT_FALSE(async::block_on(cloud::list_service(resolver, Provider::RealDebrid)));
    EXPECT_EQ(rig.realdebrid.count(token_route), 1u);
    *rig.now += http::kRenewalRestMs;
    EXPECT_TRUE(async::block_on(cloud::list_service(resolver, Provider::RealDebrid)));
    EXPECT_EQ(rig.realdebrid.count(token_route), 2u);
}

TEST(DebridTokens, ABurstOfCallersRenewsOnce) {
    auto& rig = test::fresh_rig();
    rig.service->store_credential(Provider::RealDebrid, device_sign_in(rig_now + 1000));
    rig.realdebrid.script(token_route, {{200, R"({"access_token":"NEW","expires_in":3600})"}});
    // The renewal answers once the other callers all wait for it.
    auto renewal = std::make_shared<test::Turns>();
    rig.realdebrid.hold(token_route, renewal);
    std::vector<async::TaskHandle<TokenResult>> callers;
    for (int i = 0; i < 50; ++i)
        callers.push_back(async::spawn([s = rig.service](async::CancelToken) {
            return fresh_token(s, Provider::RealDebrid);
        }));
    ASSERT_TRUE(renewal->await_waiting(1));
    ASSERT_TRUE(test::eventually([&] { return rig.service->refresh_lock().waiting() == 49; }));
    renewal->open();
    for (auto& caller : callers) {
        auto answered = async::block_on(caller.join());
        ASSERT_TRUE(answered);
        EXPECT_EQ(*answered, "NEW");
    }
    EXPECT_EQ(rig.realdebrid.count(token_route), 1u);
}

// The refresh lock is one for every account: a caller queued behind another account's renewal
// still finds its own due once that one is stored, so it takes its turn and renews its own.
TEST(DebridTokens, ACallerQueuedBehindAnotherAccountsRenewalRenewsItsOwn) {
    auto& rig = test::fresh_rig();
    rig.service->store_credential(Provider::RealDebrid, device_sign_in(rig_now));
    Credential other = device_sign_in(rig_now);
    other.token = "OTHER";
    other.refreshToken = "OTHERREFRESH";
    rig.service->store_credential(Provider::TorBox, other);
    rig.realdebrid.script(
        token_route, {{200, R"({"access_token":"RDNEW"})"}, {200, R"({"access_token":"TBNEW"})"}});
    auto first = std::make_shared<test::Turns>();
    rig.realdebrid.hold(token_route, first);
    auto real_debrid = async::spawn(
        [s = rig.service](async::CancelToken) { return fresh_token(s, Provider::RealDebrid); });
    ASSERT_TRUE(first->await_waiting(1));
    auto torbox = async::spawn(
        [s = rig.service](async::CancelToken) { return fresh_token(s, Provider::TorBox); });
    ASSERT_TRUE(test::eventually([&] { return rig.service->refresh_lock().waiting() == 1; }));
    first->open();
    auto renewed = async::block_on(real_debrid.join());
    auto queued = async::block_on(torbox.join());
    ASSERT_TRUE(renewed && queued);
    EXPECT_EQ(described(*renewed), "RDNEW");
    EXPECT_EQ(described(*queued), "TBNEW");
    EXPECT_EQ(rig.realdebrid.count(token_route), 2u);
    EXPECT_TRUE(rig.realdebrid.log().at(1).body.find("code=OTHERREFRESH") != std::string::npos);
}

TEST(DebridTokens, AnAccountRemovedDuringTheWaitHasNoToken) {
    auto& rig = test::fresh_rig();
    rig.service->store_credential(Provider::RealDebrid, device_sign_in(rig_now));
    auto held = async::block_on(rig.service->refresh_lock().lock());
    auto caller = async::spawn(
        [s = rig.service](async::CancelToken) { return fresh_token(s, Provider::RealDebrid); });
    ASSERT_TRUE(test::eventually([&] { return rig.service->refresh_lock().waiting() == 1; }));
    rig.service->store_credential(Provider::RealDebrid, std::nullopt);
    held.unlock();
    auto answered = async::block_on(caller.join());
    ASSERT_TRUE(answered);
    EXPECT_EQ(described(*answered), "(signed out)");
    EXPECT_EQ(rig.requests(), 0u);
}

// An abort while waiting for the lock, or for the renewal's answer, leaves the lock free.
TEST(DebridTokens, AnAbortedRenewalFreesTheLock) {
    auto& rig = test::fresh_rig();
    rig.service->store_credential(Provider::RealDebrid, device_sign_in(rig_now));
    auto held = async::block_on(rig.service->refresh_lock().lock());
    auto waiting = async::spawn([s = rig.service](async::CancelToken cancel) {
        return fresh_token(s, Provider::RealDebrid, cancel);
    });
    ASSERT_TRUE(test::eventually([&] { return rig.service->refresh_lock().waiting() == 1; }));
    waiting.abort();
    ASSERT_TRUE(test::eventually([&] { return rig.service->refresh_lock().waiting() == 0; }));
    held.unlock();
    EXPECT_TRUE(lock_is_free(rig));

    // The renewal's answer waits until the caller has gone.
    rig.realdebrid.script(token_route, {{200, R"({"access_token":"LATE"})"}});
    auto late = std::make_shared<test::Turns>();
    rig.realdebrid.hold(token_route, late);
    auto asking = async::spawn([s = rig.service](async::CancelToken cancel) {
        return fresh_token(s, Provider::RealDebrid, cancel);
    });
    ASSERT_TRUE(late->await_waiting(1));
    asking.abort();
    EXPECT_TRUE(lock_is_free(rig));
    late->open();
    EXPECT_EQ(rig.service->credential(Provider::RealDebrid)->token, "OLD");
}

} // namespace
} // namespace vt::debrid
