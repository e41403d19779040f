// A started core whose debrid services answer at the edges: a renewal that comes back after the
// account was removed or replaced, numbers past any date, sign-in answers without an account,
// an episode that has no link of its own, and a play abandoned while a new torrent was added.
#include "debrid/resolve.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "startup/core_app.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_debrid.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;

// Sends commands to one started core as its user interface would and looks at four places for the
// outcome: the reply, the posted "debrid" event, the stored file and the requests that the fakes
// logged. The core is started once for the process, so services() returns the shared object to its
// first state at the start of a test. A test then scripts the answers it needs over the defaults,
// signs in, and runs the command under test. Where timing matters, a delayed answer holds a
// request open while the test removes an account or aborts a play.
constexpr const char* token_route = "POST /oauth/v2/token";

// Replies are looked up by id, so ids go on counting across the tests of the process. The call
// does not wait for the reply, which lets a test act while the command is still running.
std::int64_t submit(const std::string& name, const Json& args) {
    static std::int64_t id = 0;
    dispatch::submit(++id, name.c_str(), args.dump().c_str());
    return id;
}

// An empty text means that no reply came within the limit. That is recorded as a failure and null
// is returned, so the caller goes on without parsing an empty string.
Json answer_of(std::int64_t id, std::chrono::milliseconds limit = 10s) {
    const std::string text = Capture::instance().reply(id, limit);
    EXPECT_FALSE(text.empty()) << "no reply to " << id;
    return text.empty() ? Json() : Json::parse(text);
}

Json reply(const std::string& name, const Json& args) {
    return answer_of(submit(name, args));
}

Json ok(const std::string& name, const Json& args) {
    Json r = reply(name, args);
    EXPECT_EQ(r["ok"], true) << name << ": " << r.dump();
    return r.value("v", Json());
}

// The one started core of this process, every debrid service pointed at its fake.
struct Services {
    // The fakes are scripted and the poster is set before the core starts, so its first request
    // and its first event already find them. The two services that have no fake get closed_address
    // in place of their public address.
    Services() {
        test::script_realdebrid(rd);
        test::script_torbox(tb);
        test::script_premiumize(pm);
        bridge::set_poster(&Capture::post);
        bridge::set_port(5);
        test::start_core(dir / "data", dir / "cache", "0.3.12",
                         {{"REALDEBRID", rd.base()},
                          {"TORBOX", tb.base()},
                          {"PREMIUMIZE", pm.base()},
                          {"ALLDEBRID", test::closed_address},
                          {"DEBRIDLINK", test::closed_address}});
    }
    // Every account removed and the fakes as new.
    void reset() {
        // Accounts are removed through the core, because it holds them in memory as well as in the
        // file. Clearing the logs comes last, so a test counts requests from zero.
        for (const char* id : {"realdebrid", "torbox", "premiumize"})
            ok("debrid.remove", {{"provider", id}});
        test::script_realdebrid(rd);
        test::script_torbox(tb);
        test::script_premiumize(pm);
        rd.clear_log();
        tb.clear_log();
        pm.clear_log();
    }
    Json stored() const {
        // Read from disk on each call. If the member is missing the result is null, on which
        // contains() is false.
        return Json::parse(test::slurp(dir / "data" / "prefs.json"))["debrid_accounts"];
    }

    test::ScratchDir dir;
    test::FakeDebrid rd, tb, pm;
};

Services& services() {
    static Services* s = new Services(); // never destroyed: its fakes serve until exit
    s->reset();
    return *s;
}

// The newest "debrid" event's entry for the service.
Json provider_state(const std::string& id) {
    // Replies and other events share this list, so it is walked from the end and anything but a
    // "debrid" event is skipped. Null comes back if no event names the service.
    auto texts = Capture::instance().texts();
    for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
        Json message = Json::parse(*it);
        if (message["t"] != "e" || message["n"] != "debrid") continue;
        for (const auto& p : message["v"])
            if (p["id"] == id) return p;
    }
    return Json();
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    for (auto waited = 0ms; waited < limit; waited += 10ms) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the final sleep, so a condition met during that sleep still counts.
    return done();
}

// A Real-Debrid sign-in by code whose token is due for renewal at once; the renewal answers
// after renewal_delay.
void sign_in_due(Services& s, std::chrono::milliseconds renewal_delay) {
    // The first answer serves the sign-in and the second the renewal. A lifetime of 30 seconds is
    // short enough for the next use of the token to renew it, and the second answer has no refresh
    // token, so a renewed account could be told from a new one.
    s.rd.script(token_route,
                {{200, R"({"access_token":"AT1","expires_in":30,"refresh_token":"RT1"})"},
                 {200, R"({"access_token":"AT-renewed","expires_in":3600})", renewal_delay}});
    const Json code = ok("debrid.startCode", {{"provider", "realdebrid"}});
    ASSERT_EQ(ok("debrid.pollCode", {{"code", code}}).dump(), R"({"status":"done"})");
    ASSERT_EQ(s.stored()["realdebrid"]["token"], "AT1");
}

TEST(DebridAnswersCore, ARenewalInFlightLosesToARemoveAndToANewSignIn) {
    auto& s = services();
    sign_in_due(s, 3s);
    const auto listing = submit("cloud.list", Json::object());
    // Two token requests are the sign-in and the renewal, so the renewal has now been sent. Its
    // answer takes 3 seconds and the pause below uses 1, which leaves the remove well inside the
    // gap.
    ASSERT_TRUE(wait_until([&] { return s.rd.count(token_route) == 2; }));
    std::this_thread::sleep_for(1s);
    ok("debrid.remove", {{"provider", "realdebrid"}});
    // The listing has to finish before the file is read, or the late renewal could still write
    // after the check. Whether it succeeded does not matter here.
    answer_of(listing);
    EXPECT_FALSE(s.stored().contains("realdebrid")) << s.stored().dump();
    EXPECT_FALSE(provider_state("realdebrid").contains("account"));

    s.reset();
    sign_in_due(s, 3s);
    const auto again = submit("cloud.list", Json::object());
    ASSERT_TRUE(wait_until([&] { return s.rd.count(token_route) == 2; }));
    std::this_thread::sleep_for(1s);
    ok("debrid.connectKey", {{"provider", "realdebrid"}, {"key", "BOBKEY"}});
    answer_of(again);
    const Json stored = s.stored()["realdebrid"];
    EXPECT_EQ(stored["token"], "BOBKEY");
    // A null refresh token shows that the new account replaced the old one as a whole, with no RT1
    // left behind.
    EXPECT_EQ(stored["refreshToken"], nullptr);
    // The key account's token went out with the listing after the sign-in, never the renewed one.
    for (const auto& logged : s.rd.log())
        EXPECT_NE(logged.authorization, "Bearer AT-renewed") << logged.path;
}

TEST(DebridAnswersCore, NumbersPastAnyDateStopAtTheEndOfTime) {
    auto& s = services();
    // A code that lasts "for ever" is still good once approved.
    s.rd.script("GET /oauth/v2/device/code",
                {{200, R"({"device_code":"RDDEVICE","user_code":"ABCD1234","interval":5,
                   "expires_in":1e30,"verification_url":"https://real-debrid.com/device"})"}});
    // A token that lasts "for ever" is never renewed.
    s.rd.script(token_route,
                {{200, R"({"access_token":"AT1","expires_in":1e30,"refresh_token":"RT1"})"}});
    const Json code = ok("debrid.startCode", {{"provider", "realdebrid"}});
    EXPECT_EQ(ok("debrid.pollCode", {{"code", code}}).dump(), R"({"status":"done"})");
    // 1e30 seconds is far beyond the 64-bit range of about 9.2e18 milliseconds, so the expiry
    // stops at the largest value instead of wrapping into the past.
    EXPECT_EQ(s.stored()["realdebrid"]["expiresAt"], std::numeric_limits<std::int64_t>::max());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reply("cloud.list", Json::object())["ok"], true);
    // The one request is the sign-in itself; three listings added no renewal.
    EXPECT_EQ(s.rd.count(token_route), 1u);

    // 1e16 fits in 64 bits as seconds, but as milliseconds it is 1e19 and does not. The limit
    // therefore has to hold for the conversion as well as for the number that was read.
    s.pm.script("GET /api/account/info",
                {{200, R"({"status":"success","customer_id":"5","premium_until":1e16})"}});
    ok("debrid.connectKey", {{"provider", "premiumize"}, {"key", "PMKEY"}});
    const Json account = provider_state("premiumize")["account"];
    EXPECT_EQ(account["premium"], true) << account.dump();
    EXPECT_EQ(account["premiumUntil"], std::numeric_limits<std::int64_t>::max());
}

TEST(DebridAnswersCore, ASignInNeedsAnAccountAndKeepsAShortName) {
    auto& s = services();
    // The answer reports success, but its data is a string and not an account, so the key is
    // refused and nothing is stored.
    s.tb.script("GET /v1/api/user/me", {{200, R"({"success":true,"data":"x"})"}});
    Json refused = reply("debrid.connectKey", {{"provider", "torbox"}, {"key", "TBKEY"}});
    EXPECT_EQ(refused["e"], "TorBox didn't accept that key.") << refused.dump();
    EXPECT_FALSE(s.stored().contains("torbox"));

    std::string long_name;
    for (int i = 0; i < 100000; ++i)
        long_name += "\xc3\xa9"; // é
    s.rd.script("GET /rest/1.0/user",
                {{200, Json{{"username", long_name}, {"type", "premium"}}.dump()}});
    ok("debrid.connectKey", {{"provider", "realdebrid"}, {"key", "RDKEY"}});
    std::string shown = provider_state("realdebrid")["account"]["username"];
    // The name is 200000 bytes long and is cut to 400. With two bytes to a character that is 200
    // whole ones, so the cut leaves valid UTF-8.
    EXPECT_EQ(shown, long_name.substr(0, 400));
    EXPECT_EQ(s.stored()["realdebrid"]["username"], shown);
}

debrid::TorrentStream episode_stream(const char* hash) {
    return {hash, 1, {}, {}, {}};
}

TEST(DebridAnswersCore, AnEpisodeWithoutALinkOfItsOwnIsNotCached) {
    auto& s = services();
    ok("debrid.connectKey", {{"provider", "realdebrid"}, {"key", "RDKEY"}});
    // Both episodes selected, one link: the link is the first episode's.
    s.rd.script("GET /rest/1.0/torrents/info/RDT1", {{200, R"({"id":"RDT1","status":"downloaded",
                   "files":[{"id":1,"path":"/Show.S01E01.mkv","bytes":1000,"selected":1},
                            {"id":2,"path":"/Show.S01E02.mkv","bytes":1200,"selected":1}],
                   "links":["https://real-debrid.com/d/L1"]})"}});
    auto app = startup::current();
    ASSERT_TRUE(app && app->resolver);
    auto link = async::block_on(debrid::resolve_torrent(
        1, 2, app->resolver, episode_stream("1111111111111111111111111111111111111111")));
    // With two selected files and one link, the link cannot be matched to the second episode. The
    // play fails before a link is unlocked, and the torrent it had added is deleted again.
    ASSERT_FALSE(link) << link->url;
    EXPECT_EQ(s.rd.count("POST /rest/1.0/unrestrict/link"), 0u);
    EXPECT_EQ(s.rd.count("DELETE /rest/1.0/torrents/delete/RDT1"), 1u);
}

TEST(DebridAnswersCore, AnAbandonedPlayStillDeletesTheTorrentItAdded) {
    auto& s = services();
    ok("debrid.connectKey", {{"provider", "realdebrid"}, {"key", "RDKEY"}});
    s.rd.script("GET /rest/1.0/torrents/info/RDT1",
                {{200, R"({"id":"RDT1","status":"magnet_conversion","files":[]})", 2s}});
    auto app = startup::current();
    ASSERT_TRUE(app && app->resolver);
    // The task holds its own reference to the resolver and hands its cancel token on, which is how
    // the abort reaches the resolve while it waits.
    auto play = async::spawn([resolver = app->resolver](async::CancelToken cancel) {
        return debrid::resolve_torrent(
            1, 2, resolver, episode_stream("2222222222222222222222222222222222222222"), cancel);
    });
    // The details of RDT1 are asked for after the torrent was added, so from here on there is
    // something to delete. The answer takes 2 seconds, which keeps the play in that request when
    // it is aborted.
    ASSERT_TRUE(wait_until([&] { return s.rd.count("GET /rest/1.0/torrents/info/RDT1") > 0; }));
    play.abort();
    EXPECT_FALSE(async::block_on(play.join()));
    // The delete may reach the service after the join has returned, so it is waited for.
    EXPECT_TRUE(
        wait_until([&] { return s.rd.count("DELETE /rest/1.0/torrents/delete/RDT1") == 1; }));
    ASSERT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
