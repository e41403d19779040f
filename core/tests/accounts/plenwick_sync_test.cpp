// The record sync against the fake account: the first pull and the push, what a failure leaves,
// a refused session, the stale-token race, the loops on the virtual clock, sign-out and the rows.
#include "plenwick_rig.h"

#include "accounts/commands.h"
#include "dispatch/command_table.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt::accounts {
namespace {

using namespace std::chrono_literals;
using test::account;
using test::eventually;
using test::FakeAccount;
using test::kNow;

// An episode's progress and a library title stand for the two ways a first pull settles a
// conflict: newer local progress is kept, while a title is taken from the account.
const std::string kWatch = "profiles/default/progress/tt0903747:1:3";
const std::string kTitle = "profiles/default/library/tt0903747";

Json body_of(const FakeAccount::Seen& seen) {
    return Json::parse(seen.body);
}

// For a push, whose body carries a "changes" array. The keys are sorted so that a test does not
// depend on the order in which the changes were sent.
std::vector<std::string> pushed_keys(const FakeAccount::Seen& seen) {
    std::vector<std::string> keys;
    const Json body = body_of(seen);
    for (const auto& change : body["changes"])
        keys.push_back(change["key"]);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Syncs may run on other threads, so the set is read under the lock that guards the content.
std::size_t dirty_count(store::RecordStore& records) {
    std::lock_guard guard(records.content_lock);
    return records.content.dirty.size();
}

TEST(PlenwickSync, WithoutASessionNothingHappens) {
    test::PlenwickRig rig;
    // Leaves a change waiting to be sent, so the empty log below shows that the missing session
    // stopped the sync and not a lack of work.
    store::put(*rig.records, kTitle, Json{{"name", "Breaking Bad"}});
    rig.run_sync();
    EXPECT_TRUE(account().log().empty());
    EXPECT_TRUE(rig.events().empty());

    // The four rows answer null at once; none of them reaches the account without a session.
    auto table = std::make_shared<dispatch::CommandTable>();
    register_commands(*table, {rig.sync});
    // startLink comes last because its task goes on after the answer; cancelLink or signOut behind
    // it would take away the link that is awaited below.
    for (const char* name :
         {"plenwick.sync", "plenwick.cancelLink", "plenwick.signOut", "plenwick.startLink"}) {
        auto out = async::block_on(dispatch::dispatch(table, {1, name, Json::object(), "default"}));
        ASSERT_TRUE(out) << name;
        EXPECT_EQ(*out, nullptr) << name;
    }
    ASSERT_TRUE(eventually([&] { return rig.state().link.has_value(); }));
    cancel_plenwick_link(*rig.sync);
    // The link just started may talk to the device routes, which need no session. A "/sync" or
    // "/auth/logout" here would mean that a row had gone out without one.
    for (const auto& seen : account().log())
        EXPECT_TRUE(seen.route.starts_with("/devices/")) << seen.route;
}

TEST(PlenwickSync, TheFirstPullKeepsANewerLocalWatchAndTakesTheRest) {
    test::PlenwickRig rig;
    // The true marks the session as not yet pulled, so the sync begins with a pull that merges
    // instead of a push.
    rig.linked("TOKEN-1", true);
    // The account: S1E3 at 30 % and the title as another computer saved them, five seconds ago.
    account().put_record(kWatch, R"({"position":900000,"duration":3000000})", kNow - 5000);
    account().put_record(kTitle, R"({"name":"Breaking Bad, as the account has it"})", kNow - 5000);
    account().put_record("settings/tmdbKey", R"("abc")", kNow - 5000);
    // Here, before the link: S1E3 finished, the title saved again and a film watched.
    const std::string film = "profiles/default/progress/tt0111161";
    // All three saves are later than the account's records, so age alone does not decide. The
    // progress stays at 3000000 instead of going back to 900000, the title gives way to the
    // account's although it is newer, and the film, unknown to the account, stays.
    store::put(*rig.records, kWatch, Json{{"position", 3000000}, {"duration", 3000000}});
    store::put(*rig.records, kTitle, Json{{"name", "Breaking Bad, as saved here"}});
    store::put(*rig.records, film, Json{{"position", 10}, {"duration", 100}});

    rig.run_sync();
    EXPECT_EQ(rig.state().error, std::nullopt);
    EXPECT_EQ(store::get(*rig.records, kWatch),
              Json({{"position", 3000000}, {"duration", 3000000}}));
    EXPECT_EQ(store::get(*rig.records, kTitle),
              Json({{"name", "Breaking Bad, as the account has it"}}));
    EXPECT_EQ(store::get(*rig.records, "settings/tmdbKey"), Json("abc"));
    // The title's change was dropped when the account's version was taken; the other two were
    // cleared by the push.
    EXPECT_EQ(dirty_count(*rig.records), 0u);

    // The pull first, then the push of what stayed local, in the same sync.
    const auto log = account().log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[1].method, "POST");
    // The title is missing here: pushing it would overwrite the account's version with the one
    // that just lost.
    EXPECT_EQ(pushed_keys(log[1]), (std::vector<std::string>{film, kWatch}));
    EXPECT_EQ(Json::parse(account().records().at(kWatch))["value"]["position"], 3000000);
    EXPECT_EQ(rig.stored()["plenwick_first_sync"], false);
}

TEST(PlenwickSync, WhatAFailureLeavesAndSays) {
    struct Case {
        const char* what;
        std::optional<test::Scripted> answer; // none: nothing listens
        std::string error;
    };
    // The message comes from the first source that has one: the text under "error", then the
    // "message" inside an "error" object, then the bare status. If there was no answer at all, the
    // host and port are named.
    const Case cases[] = {
        {"no answer", std::nullopt, "Can't reach 127.0.0.1:1. Check the connection."},
        {"the service's message", test::Scripted{500, R"({"error":"The database is down."})"},
         "The database is down."},
        {"a nested message", test::Scripted{503, R"({"error":{"message":"Maintenance."}})"},
         "Maintenance."},
        {"a status alone", test::Scripted{502, ""}, "Request failed (502)"},
    };
    for (const auto& c : cases) {
        test::PlenwickRig rig;
        // With the first pull still due, the failing request is that pull, so the push is not
        // reached and the change stays unsent.
        rig.linked("TOKEN-1", true);
        if (c.answer)
            account().script("/sync", {*c.answer});
        else
            rig.remake(accounts::PlenwickSettings{"http://127.0.0.1:1/account/api.php", "",
                                                  [] { return kNow; },
                                                  [] { return std::nullopt; }});
        store::put(*rig.records, kTitle, Json{{"name", "Breaking Bad"}});
        rig.run_sync();
        EXPECT_EQ(rig.state().error, c.error) << c.what;
        EXPECT_FALSE(rig.state().syncing) << c.what;
        EXPECT_TRUE(rig.state().signedIn) << c.what;
        // Failed syncs do not count: lastSync stays at 0, while the session is kept, unlike after
        // a refusal.
        EXPECT_EQ(rig.state().lastSync, 0) << c.what;
        // The pull is tried again next time, with the same change still to send.
        EXPECT_EQ(rig.stored()["plenwick_first_sync"], true) << c.what;
        EXPECT_EQ(dirty_count(*rig.records), 1u) << c.what;
    }
    // A body that is not JSON, after a good pull.
    test::PlenwickRig rig;
    // Here the first pull counts as done, so the unreadable answer is the one to the push.
    rig.linked();
    account().script("/sync", {{200, "<html>down</html>"}});
    rig.run_sync();
    EXPECT_TRUE(rig.state().error->starts_with("Unexpected reply: ")) << *rig.state().error;
}

TEST(PlenwickSync, ARefusedSessionEndsAndStaysEnded) {
    test::PlenwickRig rig;
    // Must come before linked(), which makes the PlenwickSync again from the stored preferences;
    // that is how the value gets into the state.
    store::update_prefs(*rig.prefs, [](store::PrefsData& d) { d.plenwick_last_sync = kNow - 1; });
    rig.linked();
    account().refuse_sync(true);
    rig.run_sync();
    const Json stored = rig.stored();
    EXPECT_FALSE(test::holds(stored, "plenwick_token"));
    EXPECT_FALSE(test::holds(stored, "plenwick_name"));
    EXPECT_FALSE(test::holds(stored, "plenwick_email"));
    // The end of a session takes the token, name and e-mail but keeps the time of the last sync,
    // in the file as well as in the state. A sign-out differs: there the state goes back to 0.
    EXPECT_EQ(stored["plenwick_last_sync"], kNow - 1);
    EXPECT_EQ(rig.state_json(),
              Json::parse(R"({"signedIn":false,"name":null,"email":null,"lastSync":)" +
                          std::to_string(kNow - 1) +
                          R"(,"syncing":false,"error":"Your session ended. Link this computer )"
                          R"(again to keep syncing.","link":null})"));
    EXPECT_EQ(rig.events().back(), rig.state_json());
    const auto events = rig.events().size();
    // Without a token this sync returns at once. The request count stays at 1 and no event is
    // posted, so the message about the ended session remains.
    rig.run_sync();
    EXPECT_EQ(account().count("/sync"), 1u);
    EXPECT_EQ(rig.events().size(), events);
}

// Runs one sync on a thread of its own.
std::thread sync_on_thread(test::PlenwickRig& rig) {
    // run_sync() blocks until the sync is over, so overlapping syncs need threads. The rig is held
    // by reference, and the thread must be joined before the rig goes.
    return std::thread([&rig] { rig.run_sync(); });
}

TEST(PlenwickSync, AQueuedSyncSpeaksForTheNewSessionNotTheOldOne) {
    test::PlenwickRig rig;
    rig.linked("TOKEN-1");
    // Sync A is under way with TOKEN-1; sync B waits its turn.
    account().hold("/sync");
    std::thread a = sync_on_thread(rig);
    // A's request must have arrived with TOKEN-1 before B starts; otherwise B could get the lock
    // first and the roles would be swapped.
    ASSERT_TRUE(eventually([] { return account().count("/sync") == 1; }));
    std::thread b = sync_on_thread(rig);
    ASSERT_TRUE(eventually([&] { return rig.sync->sync_lock.waiting() == 1; }));

    // Meanwhile the user signs out and links again, as TOKEN-2.
    sign_out_plenwick(rig.sync);
    // The logout is awaited before A's answer is let go, because it is what makes the fake refuse
    // TOKEN-1.
    ASSERT_TRUE(eventually([] { return account().answered("/auth/logout") == 1; }));
    account().accept("TOKEN-2", {"Bea", "bea@example.org"});
    account().script("/devices/poll", {FakeAccount::granted("TOKEN-2")});
    start_plenwick_link(rig.sync);
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    rig.advance(2s);
    // The new session is in place while "/sync" is still held, so A's refusal arrives when the
    // stored token is already a different one.
    ASSERT_TRUE(eventually([&] { return rig.state().signedIn; }));
    ASSERT_EQ(rig.stored()["plenwick_token"], "TOKEN-2");

    // A's answer now refuses TOKEN-1: that ends nothing of the new session.
    account().release("/sync");
    a.join();
    b.join();
    // The link task also runs the new session's first sync. The log is complete, and can be
    // counted, once that task has ended.
    ASSERT_TRUE(eventually([&] { return !rig.link_running(); }));
    EXPECT_EQ(rig.stored()["plenwick_token"], "TOKEN-2");
    const auto state = rig.state();
    EXPECT_TRUE(state.signedIn);
    EXPECT_EQ(state.name, "Bea");
    // A's refusal leaves no message either: "Your session ended" would be wrong for TOKEN-2.
    EXPECT_EQ(state.error, std::nullopt);
    std::size_t old_token = 0, new_token = 0;
    for (const auto& seen : account().log()) {
        if (seen.route != "/sync") continue;
        (seen.authorization == "Bearer TOKEN-1" ? old_token : new_token)++;
        if (seen.authorization != "Bearer TOKEN-1") {
            EXPECT_EQ(seen.authorization, "Bearer TOKEN-2");
        }
    }
    // A had sent its one request before the sign-out. B was queued under the old session but takes
    // the token when its turn comes, so nothing more goes out with TOKEN-1.
    EXPECT_EQ(old_token, 1u);
    EXPECT_EQ(new_token, 3u); // B: the first pull and the push; the link's sync: the push
}

TEST(PlenwickSync, TheLoopsRunAtStartEveryMinuteAndAfterABurstSettles) {
    test::PlenwickRig rig;
    rig.linked();
    const auto t0 = rig.clock.now();
    start_plenwick_loops(rig.sync, rig.stop);
    ASSERT_TRUE(eventually([&] { return rig.state().lastSync == kNow; }))
        << rig.state_json().dump() << account().log().size();
    // The minute is counted from the start of the loops. Waiting for this sleep makes sure the
    // first round is over before the clock moves.
    ASSERT_TRUE(rig.clock.await_sleep_ending(t0 + 60s));
    EXPECT_EQ(account().count("/sync"), 1u);

    // Two changes a second apart: one sync, two seconds after the second.
    store::put(*rig.records, kTitle, Json{{"name", "Breaking Bad"}});
    ASSERT_TRUE(rig.clock.await_sleep_ending(t0 + 2s));
    rig.advance(1s);
    store::put(*rig.records, kWatch, Json{{"position", 1}, {"duration", 2}});
    // The second change has moved the end of the quiet time from t0 + 2 s to t0 + 3 s. The clock
    // may move only after that new sleep has begun.
    ASSERT_TRUE(rig.clock.await_sleep_ending(t0 + 3s));
    // Reaches t0 + 2 s, where the first change alone would have set off a sync; the next second
    // reaches t0 + 3 s and starts the one sync, hence kNow + 3000.
    rig.advance(1s);
    rig.advance(1s);
    ASSERT_TRUE(eventually([&] { return account().count("/sync") == 2 && !rig.state().syncing; }));
    ASSERT_TRUE(eventually([&] { return rig.state().lastSync != kNow; }));
    EXPECT_EQ(rig.state().lastSync, kNow + 3000);
    const auto push = account().log().back();
    EXPECT_EQ(push.method, "POST");
    EXPECT_EQ(pushed_keys(push), (std::vector<std::string>{kTitle, kWatch}));
    EXPECT_EQ(dirty_count(*rig.records), 0u);

    // The merged answer wakes no further sync; the minute comes round.
    rig.advance(56s);
    EXPECT_EQ(account().count("/sync"), 2u);
    rig.advance(1s);
    ASSERT_TRUE(eventually([&] { return rig.state().lastSync == kNow + 60000; }));
    EXPECT_EQ(account().count("/sync"), 3u);
    // Nothing has changed since the push, so this round is a plain GET.
    EXPECT_EQ(account().log().back().method, "GET");
}

TEST(PlenwickSync, SignOutWithASession) {
    test::PlenwickRig rig;
    store::update_prefs(*rig.prefs, [](store::PrefsData& d) { d.plenwick_last_sync = kNow - 1; });
    rig.linked("TOKEN-1", true);
    account().script("/auth/logout", {{500, R"({"error":"No."})"}});
    sign_out_plenwick(rig.sync);
    const Json cleared = Json::parse(R"({"signedIn":false,"name":null,"email":null,"lastSync":0,)"
                                     R"("syncing":false,"error":null,"link":null})");
    // Checked without waiting: the sign-out clears the state before the account has answered the
    // logout.
    EXPECT_EQ(rig.state_json(), cleared);
    EXPECT_EQ(rig.events().back(), cleared);
    const Json stored = rig.stored();
    EXPECT_FALSE(test::holds(stored, "plenwick_token"));
    EXPECT_FALSE(test::holds(stored, "plenwick_name"));
    EXPECT_EQ(stored["plenwick_first_sync"], false);
    // The stored time survives although the state shows 0, and the pending first pull is cancelled
    // along with the session.
    EXPECT_EQ(stored["plenwick_last_sync"], kNow - 1);
    // The logout went out with the session; its failure shows nothing.
    ASSERT_TRUE(eventually([] { return account().answered("/auth/logout") == 1; }));
    const auto logout = account().log().back();
    EXPECT_EQ(logout.method, "POST");
    // The token is already gone from the preferences at this point, so the logout has to carry a
    // copy taken before the clearing.
    EXPECT_EQ(logout.authorization, "Bearer TOKEN-1");
    EXPECT_EQ(logout.body, "{}");
    EXPECT_EQ(rig.state_json(), cleared);
}

TEST(PlenwickSync, SignOutWithoutASession) {
    test::PlenwickRig rig;
    sign_out_plenwick(rig.sync);
    // The state is announced even when there was nothing to end, but no logout is sent, as there
    // is no token to send it with.
    ASSERT_EQ(rig.events().size(), 1u);
    EXPECT_EQ(rig.events()[0]["signedIn"], false);
    EXPECT_FALSE(test::holds(rig.stored(), "plenwick_token"));
    EXPECT_TRUE(account().log().empty());
}

} // namespace
} // namespace vt::accounts
