// The cache checks of TorBox and Premiumize: batches of 100, the ten-minute availability cache
// with its negative answers, each service's reply rules and the time limit.
#include "debrid/cache_check.h"
#include "debrid_rig.h"
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace vt::debrid {
namespace {

using namespace std::chrono_literals;
using test::rig_now;
using Found = std::optional<std::set<std::string>>;

// Runs cache checks against fake services and compares both the set of cached hashes and the
// requests it took to get it. A check goes through a DebridResolver, which remembers answers by
// service and hash, so a second check may send nothing. An empty optional means that the check
// gave no answer, while an empty set means that none of the hashes is cached; the tests keep the
// two apart throughout. Age is moved through the rig's own time value, and the time limit through
// a manual clock.
constexpr const char* tb_route = "POST /v1/api/torrents/checkcached";
constexpr const char* pm_route = "POST /api/cache/check";

// The numbers from 1 to n as 40 lower-case hex digits, the length of a SHA-1 info hash, so no two
// are equal.
std::vector<std::string> hashes(std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(fmt::format("{:040x}", i + 1));
    return out;
}

// Builds a new resolver with a limit of 300 ms on the fresh rig and connects each service with the
// token "key". The rig is declared first because the resolver is built from its service.
struct Checking {
    test::DebridRig& rig = test::fresh_rig();
    std::shared_ptr<DebridResolver> resolver = build_resolver(rig.service, {300ms});

    Checking() {
        for (Provider p : all_providers)
            rig.service->store_credential(p, Credential{"key", {}, {}, {}, 0, {}, true, 0});
    }
    Found check(Provider p, std::vector<std::string> list) {
        return async::block_on(check_cache(resolver, p, std::move(list)));
    }
    std::vector<std::string> asked_torbox(std::size_t i) {
        return Json::parse(rig.torbox.log().at(i).body)
            .at("hashes")
            .get<std::vector<std::string>>();
    }
};

TEST(DebridCacheCheck, AsksInBatchesOfAHundredAndRemembersEveryAnswer) {
    Checking c;
    const auto list = hashes(250);
    // The same answer serves the three requests, although list[7] is asked for in the first batch.
    // The other 249 hashes are missing from it and are remembered as not cached.
    c.rig.torbox.script(
        tb_route, {{200, fmt::format(R"({{"success":true,"data":{{"{}":{{}}}}}})", list[7])}});
    EXPECT_EQ(c.check(Provider::TorBox, list), (std::set<std::string>{list[7]}));
    ASSERT_EQ(c.rig.torbox.log().size(), 3u);
    // 250 hashes go out as 100, 100 and 50, so the second batch starts at list[100].
    EXPECT_EQ(c.asked_torbox(0).size(), 100u);
    EXPECT_EQ(c.asked_torbox(1).front(), list[100]);
    EXPECT_EQ(c.asked_torbox(2).size(), 50u);
    const auto first = c.rig.torbox.log()[0]; // a copy: log() answers a snapshot
    EXPECT_EQ(first.params.at("format"), "object");
    EXPECT_EQ(first.params.at("list_files"), "false");
    EXPECT_EQ(first.authorization, "Bearer key");

    // Fresh below ten minutes, negative answers too; asked again at ten minutes.
    c.rig.torbox.clear_log();
    // One millisecond short of ten minutes, which is 600000.
    c.rig.now->store(rig_now + 599999);
    EXPECT_EQ(c.check(Provider::TorBox, list), (std::set<std::string>{list[7]}));
    EXPECT_EQ(c.rig.torbox.log().size(), 0u);
    // The hash is known for TorBox but not for Premiumize, so this check does send a request.
    EXPECT_EQ(c.check(Provider::Premiumize, {list[7]}), std::set<std::string>());
    EXPECT_EQ(c.rig.premiumize.count(pm_route), 1u);
    c.rig.now->store(rig_now + 600000);
    c.check(Provider::TorBox, {list[0], list[1]});
    EXPECT_EQ(c.asked_torbox(0), (std::vector<std::string>{list[0], list[1]}));
}

TEST(DebridCacheCheck, AFailedBatchEndsTheCallAndKeepsTheEarlierOnes) {
    Checking c;
    const auto list = hashes(250);
    // A null "data" is a valid answer that finds nothing. The 500 then ends the call, so the third
    // batch is not sent.
    c.rig.torbox.script(tb_route, {{200, R"({"success":true,"data":null})"}, {500, "{}"}});
    EXPECT_EQ(c.check(Provider::TorBox, list), std::nullopt);
    EXPECT_EQ(c.rig.torbox.log().size(), 2u);
    // list[99] closes the answered batch and is remembered as not cached; list[100] opens the
    // failed one and stays unknown, so a later check asks for it again.
    EXPECT_EQ(c.resolver->availability().marked(Provider::TorBox, list[99]), false);
    EXPECT_EQ(c.resolver->availability().marked(Provider::TorBox, list[100]), std::nullopt);

    c.rig.torbox.clear_log();
    // An empty list gives an empty set without a request, but only for a connected service: once
    // the account is removed the same list gives no answer. Real-Debrid gives none even with a
    // key.
    EXPECT_EQ(c.check(Provider::TorBox, {}), std::set<std::string>());
    EXPECT_EQ(c.check(Provider::RealDebrid, {list[0]}), std::nullopt);
    c.rig.service->store_credential(Provider::TorBox, std::nullopt);
    EXPECT_EQ(c.check(Provider::TorBox, {}), std::nullopt);
    EXPECT_EQ(c.rig.requests(), 0u);
}

TEST(DebridCacheCheck, ReadsEachServicesAnswer) {
    const auto list = hashes(3);
    std::string upper = list[1];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    struct Case {
        Provider provider;
        std::vector<std::string> asked;
        std::string answer;
        Found found;
    };
    // When one hash is asked for, TorBox's entry counts under whatever name it has; with several,
    // names are matched and the unasked "ff" is ignored. "success" may be text in either case, and
    // may be missing. Premiumize answers by position: "TRUE" counts for the first hash, the number
    // 1 does not count for the second, and the third, past the end of the list, is not cached.
    const Case cases[] = {
        {Provider::TorBox, {list[0]}, R"({"data":{"whatever":{}}})", std::set{list[0]}},
        {Provider::TorBox, list, R"({"success":"true","data":{")" + upper + R"(":{},"ff":{}}})",
         std::set{list[1]}},
        {Provider::TorBox, list, R"({"success":"FALSE","data":{}})", std::nullopt},
        {Provider::TorBox, list, R"([])", std::nullopt},
        {Provider::Premiumize, list, R"({"status":"success","response":["TRUE",1]})",
         std::set{list[0]}},
        {Provider::Premiumize, list, R"({"status":"success","response":[false,false,true]})",
         std::set{list[2]}},
        {Provider::Premiumize, list, R"({"status":"error","response":[true]})", std::nullopt},
        {Provider::Premiumize, list, R"({"status":"success"})", std::nullopt},
    };
    for (const auto& c : cases) {
        // A new resolver for each case, or an answer remembered from the case before would take
        // the place of the request.
        Checking check;
        check.rig.fake(c.provider)
            .script(c.provider == Provider::TorBox ? tb_route : pm_route, {{200, c.answer}});
        EXPECT_EQ(check.check(c.provider, c.asked), c.found) << c.answer;
    }

    Checking c;
    c.check(Provider::Premiumize, list);
    const auto sent = c.rig.premiumize.log().at(0);
    EXPECT_EQ(sent.params.at("apikey"), "key");
    // Premiumize gets the key as a form field, so no authorization header is sent.
    EXPECT_EQ(sent.authorization, "");
    EXPECT_EQ(sent.fields.size(), 4u); // apikey and three items[]
}

TEST(DebridCacheCheck, TheLimitDropsASlowCheck) {
    // Time stands still until the test advances it, so the limit cannot run out early on a slow
    // machine.
    async::ManualClock clock;
    async::ScopedClock use(clock);
    Checking c;
    auto slow_answer = std::make_shared<test::Turns>();
    c.rig.torbox.script(tb_route, {{200, R"({"data":{}})"}});
    c.rig.torbox.hold(tb_route, slow_answer);
    auto slow = async::spawn([r = c.resolver](async::CancelToken) {
        return check_cache_limited(hashes(1), r, Provider::TorBox);
    });
    // Both waits come before the advance: the request has to be at the server, and the limit has
    // to be asleep already, since a sleep begun after the advance would count its 300 ms from the
    // later time.
    ASSERT_TRUE(slow_answer->await_waiting(1));
    ASSERT_TRUE(clock.await_sleepers(1)); // the limit's
    clock.advance(300ms);
    auto dropped = async::block_on(slow.join());
    // The task itself ended normally and still names its service; the answer inside is what the
    // limit left empty.
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->provider, Provider::TorBox);
    EXPECT_EQ(dropped->answer, std::nullopt);
    slow_answer->open(); // the dropped request's server thread answers and ends
    ASSERT_TRUE(slow_answer->await_taken(1));

    c.rig.premiumize.script(pm_route, {{200, R"({"status":"success","response":[true]})"}});
    auto quick = async::block_on(
        c.resolver->check_cached(Provider::Premiumize, hashes(1), async::CancelToken()));
    EXPECT_EQ(quick, std::set{hashes(1)[0]});
}

} // namespace
} // namespace vt::debrid
