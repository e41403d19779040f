// The debrid commands of a started core, each service answered by its fake: every service
// connects by key and the three device services by code; "prefs.json" and the "debrid" state
// show the accounts, and no posted message carries a secret.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/fake_debrid.h"
#include "support/started_core.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;

Json reply(const std::string& name, const Json& args) {
    return test::submit_reply(name, args);
}

// Returns the reply's value, or null if the command gives none. A failure is recorded with the
// whole reply but doesn't stop the test.
Json ok(const std::string& name, const Json& args) {
    Json r = reply(name, args);
    EXPECT_EQ(r["ok"], true) << name << ": " << r.dump();
    return r.value("v", Json());
}

// Returns the error text, or "ok" if the command unexpectedly succeeded, so a mismatch prints
// something readable. A reply without an "ok" field counts as a success.
std::string failed(const std::string& name, const Json& args) {
    Json r = reply(name, args);
    return r.value("ok", true) ? "ok" : r.value("e", "");
}

// The newest "debrid" event, waiting up to 10 s for one that satisfies wanted.
std::optional<Json> debrid_event(const std::function<bool(const Json&)>& wanted) {
    for (int i = 0; i < 200; ++i) {
        auto texts = Capture::instance().texts();
        // Each round rereads everything captured so far, newest first. An event posted before the
        // call therefore also matches, and the condition has to tell the wanted state from earlier
        // ones.
        for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
            Json message = Json::parse(*it);
            if (message["t"] == "e" && message["n"] == "debrid" && wanted(message["v"]))
                return message["v"];
        }
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

// A service is listed whether or not it is connected; the "account" field is what marks a
// connected one.
std::size_t accounts_in(const Json& providers) {
    std::size_t n = 0;
    for (const auto& p : providers)
        n += p.contains("account");
    return n;
}

TEST(DebridCore, EveryServiceConnectsAndTheStateShowsNoSecret) {
    test::FakeDebrid rd, ad, tb, pm, dl;
    test::script_realdebrid(rd);
    test::script_alldebrid(ad);
    test::script_torbox(tb);
    test::script_premiumize(pm);
    test::script_debridlink(dl);
    test::ScratchDir dir;
    // Set before the core starts, so that its first "debrid" event is captured too.
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(dir / "data", dir / "cache", "0.3.12",
                     {{"REALDEBRID", rd.base()},
                      {"ALLDEBRID", ad.base()},
                      {"TORBOX", tb.base()},
                      {"PREMIUMIZE", pm.base()},
                      {"DEBRIDLINK", dl.base()}});

    // The state lists all five services from the start, before any account exists.
    auto first = debrid_event([](const Json& v) { return v.size() == 5; });
    ASSERT_TRUE(first);
    EXPECT_EQ(accounts_in(*first), 0u);

    // Ids are compared exactly, so "Torbox" is unknown while "torbox" works. For a missing code
    // only the failure is checked, not its wording.
    EXPECT_EQ(failed("debrid.connectKey", {{"key", "K"}}), "missing provider");
    EXPECT_EQ(failed("debrid.remove", {{"provider", "Torbox"}}), "unknown service");
    EXPECT_NE(failed("debrid.pollCode", Json::object()), "ok");
    EXPECT_EQ(failed("debrid.startCode", {{"provider", "premiumize"}}),
              "Premiumize signs in with an API key.");

    // This is also the order in which the state must list the services, checked at the end.
    const std::string ids[] = {"realdebrid", "alldebrid", "torbox", "premiumize", "debridlink"};
    // The spaces around the key must be trimmed before storing. The word SECRET in it lets the
    // last loop find a leaked key in any message.
    for (const auto& id : ids)
        EXPECT_EQ(ok("debrid.connectKey", {{"provider", id}, {"key", " SECRET-KEY-" + id + " "}}),
                  Json());
    ASSERT_TRUE(debrid_event([](const Json& v) { return accounts_in(v) == 5; }));

    // The three device services again, now by code.
    for (const auto& id : {ids[0], ids[1], ids[2]}) {
        // Removing first makes the code sign-in start without an account. It also moves the
        // service to the end of the stored accounts, which the order check below relies on.
        EXPECT_EQ(ok("debrid.remove", {{"provider", id}}), Json());
        // The object from startCode goes back to pollCode as it is; the caller doesn't need to
        // understand its fields. A wrong one ends the test here, since polling it would prove
        // nothing.
        const Json code = ok("debrid.startCode", {{"provider", id}});
        ASSERT_EQ(code["provider"], id) << code.dump();
        EXPECT_EQ(ok("debrid.pollCode", {{"code", code}}).dump(), R"({"status":"done"})") << id;
    }

    // Reads the file itself, not the core's memory, so this covers what a restart would find.
    const Json prefs = Json::parse(test::slurp(dir / "data" / "prefs.json"));
    const Json& stored = prefs["debrid_accounts"];
    std::vector<std::string> order;
    for (const auto& [id, credential] : stored.items()) {
        order.push_back(id);
        std::vector<std::string> keys;
        for (const auto& [key, value] : credential.items())
            keys.push_back(key);
        // The same fields in the same order for each account, also for key sign-ins that have no
        // client or refresh data.
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"token", "clientId", "clientSecret", "refreshToken",
                                            "expiresAt", "username", "premium", "premiumUntil"}));
    }
    // Premiumize and Debrid-Link kept their places from the key round. The three removed services
    // follow in the order in which they signed in again.
    EXPECT_EQ(order, (std::vector<std::string>{"premiumize", "debridlink", "realdebrid",
                                               "alldebrid", "torbox"}));
    EXPECT_EQ(stored["realdebrid"]["refreshToken"], "RDREFRESH");
    EXPECT_EQ(stored["premiumize"]["token"], "SECRET-KEY-premiumize");
    // The file holds tokens in plain text, so only its owner may read or write it.
    EXPECT_EQ(test::mode_of(dir / "data" / "prefs.json"), 0600u);

    // Index 0 is Real-Debrid, whose user name shows that the account details have arrived as well.
    auto last = debrid_event(
        [](const Json& v) { return accounts_in(v) == 5 && v[0]["account"]["username"] == "ada"; });
    ASSERT_TRUE(last);
    std::vector<std::string> listed;
    // The state keeps its fixed order even though the file now has another one.
    for (const auto& p : *last)
        listed.push_back(p["id"]);
    EXPECT_EQ(listed, (std::vector<std::string>(std::begin(ids), std::end(ids))));
    // Device codes go to the interface by design; tokens, keys and client data never do.
    for (const auto& text : Capture::instance().texts())
        for (const char* secret :
             {"SECRET", "RDACCESS", "RDREFRESH", "RDCLIENT", "ADKEY", "TBTOKEN"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;

    // The started core also runs an update check. The test waits for it to end before it takes the
    // poster away.
    ASSERT_TRUE(test::first_update_check_ended());
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
