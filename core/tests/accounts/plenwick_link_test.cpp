// The device-code link against the fake account on the virtual clock: the code shown, the polls
// and their answers, the session stored and the first sync; its endings, a cancel and a second
// start; the token search and the registered name.
#include "plenwick_rig.h"

#include "platform/computer_name.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::accounts {
namespace {

using namespace std::chrono_literals;
using test::account;
using test::eventually;
using test::FakeAccount;
using test::kNow;
using test::Scripted;

// It names no expiresIn, no interval and no page, so a link started from it falls back on ten
// minutes of life, a poll every 5 s and the page in the rig's settings. The expected values in
// Endings rest on all three.
const std::string kCode = R"({"deviceCode":"DEVICE-1","userCode":"WXYZ-1234"})";

// Starts the link and waits until its code is shown (or it ended without one).
void start(test::PlenwickRig& rig) {
    start_plenwick_link(rig.sync);
    ASSERT_TRUE(eventually([&] { return rig.state().link || !rig.link_running(); }));
}

// Waits until the link task sleeps before its next poll, or has ended.
void settled(test::PlenwickRig& rig) {
    ASSERT_TRUE(eventually([&] { return rig.clock.sleepers() == 1 || !rig.link_running(); }));
}

// Lets one poll interval pass once the link task sleeps, and waits for that poll's answer to be
// taken in (the task sleeping again, or ended).
void next_poll(test::PlenwickRig& rig, std::chrono::milliseconds interval) {
    // Taken before the clock moves. If it were read afterwards, the new poll could already be in
    // it, and the wait for a higher count would run out.
    const std::size_t polls = account().count("/devices/poll");
    // A sleep is measured from the virtual time at which it begins. Moving the clock before the
    // task sleeps would leave the whole interval still to pass, and no poll would come.
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    rig.advance(interval);
    ASSERT_TRUE(eventually([&] { return account().count("/devices/poll") > polls; }));
    // Must follow the wait for the count: once the request has been seen the task has left its old
    // sleep, so a sleeper found now is in the next one and the answer has been taken in.
    ASSERT_TRUE(eventually([&] { return rig.clock.sleepers() == 1 || !rig.link_running(); }));
}

TEST(PlenwickLink, ShowsTheCodeThenSignsInAndPullsTheAccount) {
    test::PlenwickRig rig;
    account().put_record("settings/tmdbKey", R"("abc")", 42);
    // The answers are used in order, one for each poll. With 2 s between polls the grant comes at
    // kNow + 8000, and because the virtual clock stands still during the sync, that is also the
    // lastSync expected below.
    account().script("/devices/poll",
                     {FakeAccount::pending(), FakeAccount::pending_text(),
                      FakeAccount::unavailable(), FakeAccount::granted("TOKEN-1")});
    start(rig);
    EXPECT_EQ(rig.state_json()["link"],
              Json::parse(R"({"userCode":"WXYZ-1234","url":")" + account().base() +
                          R"(/account/link","expiresAt":)" + std::to_string(kNow + 600000) +
                          R"(,"error":null})"));
    EXPECT_FALSE(rig.state().signedIn);
    // The task sleeps one interval before its first poll, so showing the code costs no poll.
    EXPECT_EQ(account().count("/devices/poll"), 0u);

    // Pending, pending as text and a 503 go on polling; then the session.
    for (int i = 0; i < 3; ++i) {
        next_poll(rig, 2s);
        EXPECT_TRUE(rig.state().link) << i;
        EXPECT_FALSE(rig.state().signedIn) << i;
    }
    // The granting poll is awaited by its outcome: lastSync leaves 0 once the first sync has
    // ended, which is later than the moment signedIn turns true.
    rig.clock.await_sleepers(1);
    rig.advance(2s);
    ASSERT_TRUE(eventually([&] { return rig.state().lastSync != 0; }));

    const Json state = rig.state_json();
    EXPECT_EQ(state, Json::parse(R"({"signedIn":true,"name":"Ada","email":"ada@example.org",)"
                                 R"("lastSync":)" +
                                 std::to_string(kNow + 8000) +
                                 R"(,"syncing":false,"error":null,"link":null})"));
    EXPECT_EQ(store::get(*rig.records, "settings/tmdbKey"), Json("abc"));
    const Json stored = rig.stored();
    EXPECT_EQ(stored["plenwick_token"], "TOKEN-1");
    EXPECT_EQ(stored["plenwick_name"], "Ada");
    // The mark for a first pull is cleared once that pull has succeeded, so later syncs go
    // straight to the push.
    EXPECT_EQ(stored["plenwick_first_sync"], false);
    EXPECT_EQ(stored["plenwick_last_sync"], kNow + 8000);
    // The file now holds the session token, so its owner alone may read and write it.
    EXPECT_EQ(test::mode_of(rig.dir / "prefs.json"), 0600u);

    // The device routes go without the session, everything after it with.
    const auto log = account().log();
    // One start, four polls, one "/auth/me" and two "/sync" requests make eight. The indexes below
    // rely on that order: 0 is the start, 1 to 4 the polls, 5 the account's name, 6 and 7 the
    // sync.
    ASSERT_EQ(log.size(), 8u);
    EXPECT_EQ(log[0].route, "/devices/start");
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].body, R"({"name":"Vantrel on DESKTOP-1"})");
    EXPECT_EQ(log[1].body, R"({"deviceCode":"DEVICE-1"})");
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(log[i].authorization, "") << i;
    EXPECT_EQ(log[5].route, "/auth/me");
    // The first pull, then the push of nothing.
    for (std::size_t i : {6u, 7u}) {
        // A push without local changes goes out as a GET. The record just pulled does not count as
        // a local change, otherwise the second request would be a POST.
        EXPECT_EQ(log[i].route, "/sync");
        EXPECT_EQ(log[i].method, "GET");
    }
    for (std::size_t i = 5; i < 8; ++i)
        EXPECT_EQ(log[i].authorization, "Bearer TOKEN-1") << i;
}

TEST(PlenwickLink, TheTokenMayStandDeeperInThePollAnswer) {
    test::PlenwickRig rig;
    // The fake must know the token beforehand, or the sync that follows the link would be refused
    // and lastSync would stay 0.
    account().accept("TOKEN-2", {"Bea", "bea@example.org"});
    account().script("/devices/poll", {{200, R"({"data":{"auth":{"token":"TOKEN-2"}}})"}});
    account().script("/auth/me", {{500, ""}});
    start(rig);
    next_poll(rig, 2s);
    ASSERT_TRUE(eventually([&] { return rig.state().lastSync != 0; }));
    EXPECT_EQ(rig.stored()["plenwick_token"], "TOKEN-2");
    // "/auth/me" failed: signed in without name and e-mail.
    EXPECT_TRUE(rig.state().signedIn);
    EXPECT_EQ(rig.state().name, std::nullopt);
    // The name may be missing or written as null; holds() takes both as no name.
    EXPECT_FALSE(test::holds(rig.stored(), "plenwick_name"));
}

TEST(PlenwickLink, SessionTokenSearch) {
    struct Case {
        const char* answer;
        std::optional<std::string> token;
    };
    // The cases fix the order of the search. A blank value is passed over, so "b" wins over two
    // spaces; a number becomes text; deviceToken comes before authToken. An object's own fields
    // come before nested ones, hence "outer", and session is searched before device, hence "se".
    // Text or an array in place of a nested object is not searched.
    const Case cases[] = {
        {R"({"token":"a"})", "a"},
        {R"({"access_token":"b","token":"  "})", "b"},
        {R"({"authToken":"c","deviceToken":"d"})", "d"},
        {R"({"token":42})", "42"},
        {R"({"session":{"accessToken":"s"}})", "s"},
        {R"({"data":{"auth":{"token":"n"}}})", "n"},
        {R"({"auth":{"token":"inner"},"sessionToken":"outer"})", "outer"},
        {R"({"device":{"token":"dv"},"session":{"token":"se"}})", "se"},
        {R"({"session":"text","data":[{"token":"x"}]})", std::nullopt},
        {R"({"ok":true})", std::nullopt},
        {R"(["token"])", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(session_token(Json::parse(c.answer)), c.token) << c.answer;
}

// How a link ends: each start answer and poll script with the link error it leaves, and how
// many polls were made.
TEST(PlenwickLink, Endings) {
    struct Case {
        const char* what;
        Scripted start;
        std::vector<Scripted> polls;
        Json link; // the state's link once the task ended
        std::size_t polls_made;
    };
    const std::string page = account().base() + "/account/";
    // Without a code there is still a link to carry the error: an empty userCode, an expiry of 0
    // and the page from the settings.
    const auto placeholder = [&](const std::string& error) {
        return Json{{"userCode", ""}, {"url", page}, {"expiresAt", 0}, {"error", error}};
    };
    const auto shown = [&](std::int64_t expires, const std::string& error) {
        return Json{
            {"userCode", "WXYZ-1234"}, {"url", page}, {"expiresAt", expires}, {"error", error}};
    };
    // Expiry is checked before a sleep, not between the sleep and its poll. With expiresIn 4 and
    // the 5 s interval, the task starts sleeping at 0 s, polls at 5 s, gets "pending" and then
    // finds the code expired: one poll. With expiresIn -5 the expiry is kNow itself, so the task
    // ends before any sleep: no poll.
    const Case cases[] = {
        {"a 404 ends with the routine's text",
         {200, kCode},
         {{404, ""}},
         shown(kNow + 600000, "Request failed (404)"),
         1},
        {"an error in the answer ends with it",
         {200, kCode},
         {FakeAccount::pending(), FakeAccount::refused("The code was declined.")},
         shown(kNow + 600000, "The code was declined."),
         2},
        {"an answer without pending, error or token",
         {200, kCode},
         {{200, R"({"ok":true})"}},
         shown(kNow + 600000, "Linking finished but no session was returned."),
         1},
        {"the code expires",
         {200, R"({"deviceCode":"D","userCode":"WXYZ-1234","expiresIn":4})"},
         {FakeAccount::pending()},
         shown(kNow + 4000, "That code expired. Start again for a new one."),
         1},
        {"a code that lives no time has expired",
         {200, R"({"deviceCode":"D","userCode":"WXYZ-1234",)"
               R"("expiresIn":-5,"interval":1})"},
         {FakeAccount::pending()},
         shown(kNow, "That code expired. Start again for a new one."),
         0},
        {"a failed start shows the placeholder",
         {500, R"({"error":"The service is busy."})"},
         {},
         placeholder("The service is busy."),
         0},
        {"a start without a code",
         {200, R"({"deviceCode":"D"})"},
         {},
         placeholder("The account service did not return a code."),
         0},
    };
    // Each case gets a rig of its own, whose constructor resets the shared fake account. The
    // scripts must therefore be set after the rig is made.
    for (const auto& c : cases) {
        test::PlenwickRig rig;
        account().script("/devices/start", {c.start});
        account().script("/devices/poll", c.polls);
        start(rig);
        // Polls every 5 s (no interval named) until the task ends.
        for (int i = 0; i < 4 && rig.link_running(); ++i) {
            // The task may end during this wait, so it is asked again whether it runs before the
            // clock moves. Four rounds are more than the two polls of the longest case.
            settled(rig);
            if (rig.link_running()) rig.advance(5s);
        }
        ASSERT_TRUE(eventually([&] { return !rig.link_running(); })) << c.what;
        EXPECT_EQ(rig.state_json()["link"], c.link) << c.what;
        EXPECT_EQ(account().count("/devices/poll"), c.polls_made) << c.what;
        EXPECT_FALSE(rig.state().signedIn) << c.what;
        // A link that fails saves nothing, so the preferences file is not even created.
        EXPECT_FALSE(std::filesystem::exists(rig.dir / "prefs.json")) << c.what;
    }
}

TEST(PlenwickLink, TheServiceCannotOverflowTheCodesTimes) {
    test::PlenwickRig rig;
    account().script("/devices/start",
                     {{200, R"({"deviceCode":"D","userCode":"U","expiresIn":9223372036854775807,)"
                            R"("interval":9000000000000000000})"}});
    start(rig);
    // The cap in milliseconds, counted with leap years: 316,224,000,000. Without a cap, turning
    // the largest 64-bit number of seconds into milliseconds would overflow.
    const std::int64_t ten_years = 10LL * 366 * 24 * 3600 * 1000;
    EXPECT_EQ(rig.state().link->expiresAt, kNow + ten_years);
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    rig.advance(std::chrono::hours(24 * 365));
    EXPECT_EQ(rig.clock.sleepers(), 1u); // the interval is ten years too
    // Only 5 ms are left below the largest value, and 100 s would add 100,000, so the result stops
    // at the maximum. A negative number of seconds adds nothing, as the next check shows.
    EXPECT_EQ(seconds_after(std::numeric_limits<std::int64_t>::max() - 5, 100),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(seconds_after(kNow, std::numeric_limits<std::int64_t>::min()), kNow);
}

TEST(PlenwickLink, TheIntervalIsAtLeastTwoSeconds) {
    test::PlenwickRig rig;
    account().script("/devices/start",
                     {{200, R"({"deviceCode":"D","userCode":"U","interval":1})"}});
    account().script("/devices/poll", {FakeAccount::pending()});
    start(rig);
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    rig.advance(1999ms);
    // The interval of 1 s was raised to 2 s: at 1999 ms the task is still in its first sleep, and
    // the one millisecond below completes it.
    EXPECT_EQ(rig.clock.sleepers(), 1u);
    next_poll(rig, 1ms);
    EXPECT_EQ(account().count("/devices/poll"), 1u);
}

TEST(PlenwickLink, CancelEndsThePollsAndClearsTheLink) {
    test::PlenwickRig rig;
    account().script("/devices/poll", {FakeAccount::pending()});
    start(rig);
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    cancel_plenwick_link(*rig.sync);
    // Read without waiting: the link is gone from the state, and the event posted, by the time the
    // cancel returns.
    EXPECT_EQ(rig.state_json()["link"], nullptr);
    EXPECT_EQ(rig.events().back()["link"], nullptr);
    // The cancel itself ends the sleep; no virtual time has passed. The minute let go by
    // afterwards would be enough for twelve polls at the default interval.
    ASSERT_TRUE(eventually([&] { return rig.clock.sleepers() == 0; }));
    rig.advance(60s);
    EXPECT_EQ(account().count("/devices/poll"), 0u);
    // With nothing running it still answers, and the link stays away.
    cancel_plenwick_link(*rig.sync);
    EXPECT_EQ(rig.state_json()["link"], nullptr);
}

TEST(PlenwickLink, ASecondStartAbandonsTheFirst) {
    test::PlenwickRig rig;
    account().script("/devices/start",
                     {{200, R"({"deviceCode":"OLD","userCode":"OLD-CODE"})", 300ms},
                      {200, R"({"deviceCode":"NEW","userCode":"NEW-CODE"})"}});
    account().script("/devices/poll", {FakeAccount::pending()});
    start_plenwick_link(rig.sync);
    // The first request must have arrived before the second start, since the script hands out its
    // answers in order of arrival. Otherwise the delayed OLD answer could go to the second link.
    ASSERT_TRUE(eventually([] { return account().count("/devices/start") == 1; }));
    start_plenwick_link(rig.sync);
    ASSERT_TRUE(eventually([&] { return rig.state().link.has_value(); }));
    EXPECT_EQ(rig.state().link->userCode, "NEW-CODE");
    // The first answer comes and is dropped; one task polls.
    ASSERT_TRUE(eventually([] { return account().answered("/devices/start") == 2; }));
    next_poll(rig, 5s);
    EXPECT_EQ(account().count("/devices/poll"), 1u);
    EXPECT_EQ(account().log().back().body, R"({"deviceCode":"NEW"})");
    // A single sleeper shows that the abandoned task did not begin a poll loop when its late
    // answer came.
    EXPECT_EQ(rig.clock.sleepers(), 1u);
    for (const auto& event : rig.events())
        EXPECT_NE(event["link"].value("userCode", ""), "OLD-CODE");
}

TEST(PlenwickLink, AFailedLinkLeavesTheEarlierSession) {
    test::PlenwickRig rig;
    rig.linked();
    // linked() has stored TOKEN-1 before this link begins. A refusal may change the link alone;
    // the stored session is replaced only when a poll brings a token.
    account().script("/devices/poll", {FakeAccount::refused("No.")});
    start(rig);
    next_poll(rig, 2s);
    ASSERT_TRUE(eventually([&] { return !rig.link_running(); }));
    EXPECT_TRUE(rig.state().signedIn);
    EXPECT_EQ(rig.state().link->error, "No.");
    EXPECT_EQ(rig.stored()["plenwick_token"], "TOKEN-1");
}

TEST(PlenwickLink, TheRegisteredName) {
    EXPECT_EQ(device_name("DESKTOP-1"), "Vantrel on DESKTOP-1");
    // The name is used as it is, without trimming, which gives two spaces after "on". Without a
    // name "Linux" takes its place.
    EXPECT_EQ(device_name(" spaced "), "Vantrel on  spaced ");
    EXPECT_EQ(device_name(std::nullopt), "Vantrel on Linux");
    // The real computer name, as the settings ask for it.
    ::setenv("COMPUTERNAME", "DESKTOP-1", 1);
    EXPECT_EQ(device_name(platform::computer_name()), "Vantrel on DESKTOP-1");
    ::setenv("COMPUTERNAME", "   ", 1);
    // A name of nothing but spaces is dropped by computer_name(), not by device_name(), which
    // would keep the spaces. The variable belongs to the whole process, so it is removed again
    // afterwards.
    EXPECT_NE(device_name(platform::computer_name()), "Vantrel on    ");
    ::unsetenv("COMPUTERNAME");
}

} // namespace
} // namespace vt::accounts
