// The add-on collection sync against the fake Stremio API: the merge in every case that tells a
// removal from an addition, what a failure leaves, the answers the service should not give, a
// run that outlives its session, and the loop on the virtual clock.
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
using Urls = std::vector<std::string>;
using List = std::vector<Json>;

// "a" is https://a.example/manifest.json; a text with a scheme stands as it is.
std::string url(const std::string& x) {
    return x.find(':') != std::string::npos ? x : "https://" + x + ".example/manifest.json";
}

// A profile's entry as an install leaves it.
Json local(const std::string& x, bool streams = true) {
    // The names begin with "Local" here and with "Remote" in remote(), so a check can tell which
    // side's data an entry kept. There is no "source" field, which marks the entries made from the
    // account.
    return {{"url", url(x)},
            {"manifest", {{"id", "local." + x}, {"name", "Local " + x}}},
            {"manual", true},
            {"streamsEnabled", streams}};
}

// An account descriptor as the service keeps it.
Json remote(const std::string& x, const std::string& name = "") {
    return Json::parse(FakeStremio::descriptor(url(x), name.empty() ? "Remote " + x : name));
}

// Starting from an empty array makes an empty input come out as [] and not as null.
Json array_of(const std::vector<Json>& items) {
    Json out = Json::array();
    for (const auto& i : items)
        out.push_back(i);
    return out;
}

// Elements that are no objects are skipped, such as the junk text the merge test plants in the
// list. An object without the key still gives an empty text, so it shows up as a mismatch instead
// of vanishing.
Urls urls_of(const Json& list, const char* key) {
    Urls out;
    for (const auto& e : list)
        if (e.is_object()) out.push_back(e.value(key, ""));
    return out;
}

Urls urls(std::initializer_list<const char*> xs) {
    Urls out;
    for (auto x : xs)
        out.push_back(url(x));
    return out;
}

// The "addons" of every addonCollectionSet since the log was cleared.
std::vector<Json> pushes() {
    // The rig's constructor resets the fake, so within a test this covers the pushes since its rig
    // was made, oldest first.
    std::vector<Json> out;
    for (const auto& seen : stremio().log("addonCollectionSet"))
        out.push_back(Json::parse(seen.body)["addons"]);
    return out;
}

// Each case sets up the three inputs of the merge, which are the last snapshot, the profile's list
// and the account's collection, then makes one run and checks what was stored, pushed and shown. A
// URL found on one side only was removed from the other if the snapshot has it, and is new if the
// snapshot doesn't.
TEST(StremioSync, TheMergeTellsARemovalFromAnAddition) {
    struct Case {
        const char* what;
        std::optional<Urls> snapshot;
        std::optional<std::vector<Json>> local; // none: the default list, never stored
        std::vector<Json> remote;
        // Without a value the record must equal the one from before the run, whether that was a
        // list or no record at all.
        std::optional<Urls> stored; // none: nothing stored
        std::optional<Urls> pushed; // none: no push
        std::string message;
        // Gets the stored list and the pushed collection for checks beyond the URLs. With no
        // record the list is an empty array, and with no push the second argument is null, so a
        // check may index only what its case produces.
        std::function<void(const Json& list, const Json& push)> also;
    };
    const std::string cinemeta = addons::cinemeta_manifest_url();
    // Take the second case: the snapshot has a, b, c, the profile a, c, and the account a, b, c,
    // d. b is in the snapshot but gone from the profile, so it was removed here and leaves the
    // account. d is on the account but not in the snapshot, so it was added there and joins the
    // profile. Both sides end as a, c, d, with the profile's order first.
    const Case cases[] = {
        {"no snapshot: the profile's first, then the account's others",
         std::nullopt,
         List{local("a"), local("b")},
         {remote("b"), remote("c")},
         urls({"a", "b", "c"}),
         urls({"a", "b", "c"}),
         "3 addons in sync",
         [](const Json& list, const Json& push) {
             // Kept entries as stored; the new one made from the account's descriptor.
             EXPECT_EQ(list[0], local("a"));
             // b is on both sides, and each side keeps its own data: the profile its entry, the
             // account its descriptor, as the push check further down shows.
             EXPECT_EQ(list[1], local("b"));
             // An add-on taken over from the account isn't marked as manual and carries its
             // source, unlike one installed here.
             EXPECT_EQ(list[2].dump(), Json({{"url", url("c")},
                                             {"manifest", remote("c")["manifest"]},
                                             {"manual", false},
                                             {"streamsEnabled", true},
                                             {"source", "stremio"}})
                                           .dump());
             // The account's descriptors unchanged; a's made from its entry.
             EXPECT_EQ(push[0].dump(), Json({{"transportUrl", url("a")},
                                             {"transportName", "http"},
                                             {"manifest", local("a")["manifest"]},
                                             {"flags", Json::object()}})
                                           .dump());
             EXPECT_EQ(push[1], remote("b"));
             EXPECT_EQ(push[2], remote("c"));
         }},
        {"b removed here, d added there",
         urls({"a", "b", "c"}),
         List{local("a"), local("c")},
         {remote("a"), remote("b"), remote("c"), remote("d")},
         urls({"a", "c", "d"}),
         urls({"a", "c", "d"}),
         "3 addons in sync",
         {}},
        {"b removed there: no push, and one add-on still reads \"addons\"",
         urls({"a", "b"}),
         List{local("a"), local("b")},
         {remote("a")},
         urls({"a"}),
         std::nullopt,
         "1 addons in sync",
         {}},
        {"the account in another order gets the profile's",
         urls({"a", "b"}),
         List{local("a"), local("b")},
         {remote("b"), remote("a")},
         std::nullopt,
         urls({"a", "b"}),
         "2 addons in sync",
         {}},
        {"the default list that stays as it is stays unstored",
         std::nullopt,
         std::nullopt,
         {remote(cinemeta, "Cinemeta")},
         std::nullopt,
         std::nullopt,
         "1 addons in sync",
         {}},
        {"the default list that gains one is stored whole",
         std::nullopt,
         std::nullopt,
         {remote("x")},
         Urls{cinemeta, url("x")},
         Urls{cinemeta, url("x")},
         "2 addons in sync",
         [&](const Json& list, const Json& push) {
             EXPECT_EQ(list[0], addons::default_list()[0].object);
             // An entry without a manifest goes as its URL and short name.
             EXPECT_EQ(
                 push[0]["manifest"].dump(),
                 Json({{"id", cinemeta}, {"name", cinemeta.substr(8, cinemeta.find('/', 8) - 8)}})
                     .dump());
         }},
        {"local addresses and other schemes stay out of the profile and on the account",
         std::nullopt,
         List{local("a"), local("b")},
         {remote("http://127.0.0.1:7000/manifest.json"), remote("a"),
          remote("http://localhost:7000/manifest.json"),
          remote("stremio://c.example/manifest.json"), remote("ftp://d.example/manifest.json")},
         std::nullopt,
         Urls{url("a"), url("b"), "http://127.0.0.1:7000/manifest.json",
              "http://localhost:7000/manifest.json", "stremio://c.example/manifest.json",
              "ftp://d.example/manifest.json"},
         "2 addons in sync",
         {}},
        {"a local address on both sides is pushed once",
         std::nullopt,
         List{local("a"), local("http://127.0.0.1:11470/manifest.json")},
         {remote("http://127.0.0.1:11470/manifest.json"), remote("a")},
         std::nullopt,
         Urls{url("a"), "http://127.0.0.1:11470/manifest.json"},
         "2 addons in sync",
         [](const Json&, const Json& push) {
             // The address is known to both sides, and the copy pushed is the account's own
             // descriptor, not one made from the profile's entry.
             EXPECT_EQ(push[1], remote("http://127.0.0.1:11470/manifest.json"));
         }},
        {"a local address in the snapshot and on the account stays",
         urls({"a", "http://127.0.0.1:11470/manifest.json"}),
         List{local("a"), local("http://127.0.0.1:11470/manifest.json")},
         {remote("a"), remote("http://127.0.0.1:11470/manifest.json")},
         std::nullopt,
         Urls{url("a"), "http://127.0.0.1:11470/manifest.json"},
         "2 addons in sync",
         {}},
        {"letter case and a trailing slash make other add-ons",
         std::nullopt,
         List{local("a")},
         {remote("https://A.example/manifest.json"), remote("https://a.example/manifest.json/")},
         Urls{url("a"), "https://A.example/manifest.json", "https://a.example/manifest.json/"},
         Urls{url("a"), "https://A.example/manifest.json", "https://a.example/manifest.json/"},
         "3 addons in sync",
         {}},
        {"a URL twice keeps its first place and its last data",
         std::nullopt,
         List{local("a"), local("b"), local("a", false)},
         {remote("c", "first"), remote("b"), remote("c", "last")},
         urls({"a", "b", "c"}),
         urls({"a", "b", "c"}),
         "3 addons in sync",
         [](const Json& list, const Json& push) {
             // a is in the profile twice, first with streams on and last with them off. It keeps
             // place 0 but takes the later setting.
             EXPECT_EQ(list[0]["streamsEnabled"], false);
             // The account's two c descriptors join in the same way, so the later name reaches
             // both the profile and the push.
             EXPECT_EQ(list[2]["manifest"]["name"], "last");
             EXPECT_EQ(push[2], remote("c", "last"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new rig for each case resets the fake and starts from new stores, so no case sees the
        // list, log or collection of the one before.
        test::StremioRig rig;
        rig.signed_in();
        // Without a snapshot in the case nothing is written, which is how a profile looks before
        // its first run.
        if (c.snapshot)
            store::update_prefs(*rig.prefs, [&](store::PrefsData& d) {
                d.stremio_snapshots["default"] = *c.snapshot;
            });
        // A case without a list leaves the record out, so the run falls back on the default list.
        if (c.local) {
            std::vector<Json> list(c.local->begin(), c.local->end());
            // An element that is no entry is no add-on: a stored new list leaves it out.
            list.push_back(Json("https://junk.example/manifest.json"));
            addons::save_list(*rig.records, "default", std::move(list));
        }
        // The collection is set after the rig is made, since the rig's constructor resets the
        // fake.
        stremio().set_collection(array_of(c.remote).dump());
        // Taken after the set-up and before the run. It has no value when the profile still lives
        // on the unstored default list.
        const auto before = rig.list();

        rig.run();
        EXPECT_EQ(rig.state().error, std::nullopt);
        EXPECT_EQ(rig.state().message, c.message);
        EXPECT_EQ(rig.state().busy, false);
        EXPECT_EQ(rig.state().lastSync, kStremioNow);

        const auto after = rig.list();
        if (c.stored) {
            ASSERT_TRUE(after);
            EXPECT_EQ(urls_of(*after, "url"), *c.stored);
        } else {
            // The whole record is compared, so the junk element must still be there too: a list
            // the merge doesn't change isn't rewritten just to drop it.
            EXPECT_EQ(after, before);
        }
        const auto pushed = pushes();
        if (c.pushed) {
            // One run makes at most one push, and it carries the whole collection, not the
            // differences.
            ASSERT_EQ(pushed.size(), 1u);
            EXPECT_EQ(urls_of(pushed[0], "transportUrl"), *c.pushed);
            // The fake keeps what it was sent, so the account now has the same URLs in the same
            // order.
            EXPECT_EQ(urls_of(Json::parse(stremio().collection()), "transportUrl"), *c.pushed);
            const Json body = Json::parse(stremio().log("addonCollectionSet")[0].body);
            EXPECT_EQ(body["type"], "AddonCollectionSet");
            EXPECT_EQ(body["authKey"], "KEY-A");
        } else {
            EXPECT_TRUE(pushed.empty());
        }
        if (c.also) c.also(after ? *after : Json::array(), pushed.empty() ? Json() : pushed[0]);

        // The snapshot is the merged list; the get asked for an update.
        const Json saved = rig.stored();
        // When no list was stored, the merged one is the list from before, and urls_of leaves the
        // junk element out.
        const Urls merged = c.stored ? *c.stored : urls_of(before ? *before : Json::array(), "url");
        // With the default list left unstored, merged is empty here although the run worked on one
        // add-on, so the snapshot can't be compared with it. The changed flag still comes out true
        // in that case, since having no snapshot differs even from an empty one.
        if (c.stored || c.local) {
            EXPECT_EQ(saved["stremio_snapshots"]["default"], Json(merged));
        }
        // A run that changed something stores its time; one that changed nothing wrote nothing.
        const bool changed = c.stored || c.pushed || c.snapshot != std::optional<Urls>(merged);
        // A new store has 0 as its sync time, so 0 means that the run left the field alone.
        EXPECT_EQ(saved["stremio_last_sync"], changed ? kStremioNow : 0);
        EXPECT_EQ(Json::parse(stremio().log("addonCollectionGet")[0].body).dump(),
                  R"({"type":"AddonCollectionGet","authKey":"KEY-A","update":true})");
    }
}

// A run with nothing to change writes neither store and pushes nothing; its time is in the
// status alone. The next run that changes something stores its time with the snapshot.
TEST(StremioSync, NothingToChangeWritesNothing) {
    test::StremioRig rig;
    rig.signed_in();
    // The snapshot, the profile and the account agree on a and b, in the same order. The 7 can't
    // be taken for a run's time, so finding it later shows that the field wasn't written.
    store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
        d.stremio_snapshots["default"] = urls({"a", "b"});
        d.stremio_last_sync = 7;
    });
    addons::save_list(*rig.records, "default", {local("a"), local("b")});
    stremio().set_collection(array_of({remote("a"), remote("b")}).dump());
    // Both counters are read after the set-up, whose own writes would otherwise be counted as the
    // run's.
    const auto prefs_saves = rig.prefs->generation.load();
    const auto record_saves = rig.records->generation.load();

    rig.run();
    EXPECT_EQ(rig.state().message, "2 addons in sync");
    EXPECT_EQ(rig.state().lastSync, kStremioNow);
    EXPECT_EQ(rig.prefs->generation.load(), prefs_saves);
    EXPECT_EQ(rig.records->generation.load(), record_saves);
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(rig.stored()["stremio_last_sync"], 7);

    // The same rig goes on, so the snapshot is still a and b. That makes c an addition on the
    // account, and the run has something to store.
    stremio().set_collection(array_of({remote("a"), remote("b"), remote("c")}).dump());
    rig.run();
    EXPECT_EQ(rig.state().message, "3 addons in sync");
    EXPECT_EQ(rig.stored()["stremio_snapshots"]["default"], Json(urls({"a", "b", "c"})));
    EXPECT_EQ(rig.stored()["stremio_last_sync"], kStremioNow);
}

// An answer that lacks the list must not be read as an empty one. With a and b in the snapshot, an
// empty account would mean that both were removed there, and the merge would clear the profile.
TEST(StremioSync, AnAnswerWithoutAddonsChangesNothing) {
    test::StremioRig rig;
    rig.signed_in();
    store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
        d.stremio_snapshots["default"] = urls({"a", "b"});
    });
    addons::save_list(*rig.records, "default", {local("a"), local("b")});
    stremio().script("addonCollectionGet", {FakeStremio::without_addons()});

    rig.run();
    EXPECT_EQ(rig.state().error, "Stremio is unavailable.");
    EXPECT_EQ(rig.state().busy, false);
    EXPECT_EQ(rig.state().connected, true);
    EXPECT_EQ(urls_of(*rig.list(), "url"), urls({"a", "b"}));
    EXPECT_TRUE(pushes().empty());
    EXPECT_EQ(rig.stored()["stremio_snapshots"]["default"], Json(urls({"a", "b"})));
    EXPECT_EQ(rig.stored()["stremio_last_sync"], 0);
}

// Fails one of a run's two requests in each case. A refused session is forgotten, any other
// failure keeps it, and in no case does the sync time move.
TEST(StremioSync, FailuresLeaveTheSnapshotAndSay) {
    struct Case {
        const char* what;
        // The request that gets the failing answer; the other one is served by the fake as usual.
        const char* method;
        test::Scripted answer;
        std::string error;
        bool signed_out;
    };
    const Case cases[] = {
        {"a refused session at the get", "addonCollectionGet", FakeStremio::session_gone(),
         "Session does not exist", true},
        {"a 401 at the push",
         "addonCollectionSet",
         {401, R"({"error":"Unauthorized"})"},
         "Unauthorized",
         true},
        {"a blank answer", "addonCollectionGet", FakeStremio::blank(), "Stremio is unavailable.",
         false},
        {"a list for an answer", "addonCollectionGet", FakeStremio::array(),
         "Stremio is unavailable.", false},
        {"an error object without a message",
         "addonCollectionSet",
         {200, R"({"error":{"code":7}})"},
         "Stremio request failed.",
         false},
        {"a status alone", "addonCollectionGet", FakeStremio::server_error(),
         "Request failed (500)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::StremioRig rig;
        rig.signed_in();
        store::update_prefs(*rig.prefs, [](store::PrefsData& d) {
            // With a in the snapshot, a and b here, and a and c on the account, the merge gives a,
            // b, c. That differs from both sides, so the run has a list to store and a push to
            // make, and a failure at either request has something to spoil.
            d.stremio_snapshots["default"] = urls({"a"});
            d.stremio_last_sync = 5;
        });
        addons::save_list(*rig.records, "default", {local("a"), local("b")});
        stremio().set_collection(array_of({remote("a"), remote("c")}).dump());
        stremio().script(c.method, {c.answer});

        rig.run();
        const auto s = rig.state();
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.busy, false);
        EXPECT_EQ(s.connected, !c.signed_out);
        EXPECT_EQ(s.message, std::nullopt);
        const Json saved = rig.stored();
        EXPECT_EQ(saved["stremio_last_sync"], 5);
        if (c.signed_out) {
            // The key and the e-mail go together, so the status doesn't name an account that is no
            // longer signed in.
            EXPECT_TRUE(saved["stremio_auth"].is_null());
            EXPECT_TRUE(saved["stremio_email"].is_null());
            EXPECT_EQ(s.email, std::nullopt);
        } else {
            EXPECT_EQ(saved["stremio_auth"], "KEY-A");
            // The snapshot must stay at a when the push fails. Had it become a, b, c while the
            // account still held a and c, the next run would take b for an add-on removed there
            // and delete it from the profile.
            EXPECT_EQ(saved["stremio_snapshots"]["default"], Json(urls({"a"})));
        }
        // A failed push leaves the merged list stored: the next run pushes again.
        const Urls list = urls_of(*rig.list(), "url");
        EXPECT_EQ(list, std::string(c.method) == "addonCollectionSet" ? urls({"a", "b", "c"})
                                                                      : urls({"a", "b"}));
    }
}

TEST(StremioSync, ARunThatOutlivesItsSessionWritesNothing) {
    // Signed out while the get was on its way: the old key still works at the service, but
    // nothing of the run may land after the sign-out.
    {
        test::StremioRig rig;
        rig.signed_in("KEY-A");
        // With a here, b on the account and no snapshot, a run that went through would store a and
        // b and push them, so each check below would notice it.
        addons::save_list(*rig.records, "default", {local("a")});
        stremio().set_collection(array_of({remote("b")}).dump());
        // Holding the answer stops the run halfway, after it has sent its key and before it can
        // merge.
        stremio().hold("addonCollectionGet");
        // The task holds its own share of the sync, so the object lives as long as the run does.
        auto run =
            async::spawn([sync = rig.sync](async::CancelToken) { return run_stremio_sync(sync); });
        // Signing out before the request is on its way would test a run that finds no session, not
        // one that loses it.
        ASSERT_TRUE(eventually([] { return stremio().log("addonCollectionGet").size() == 1; }));
        disconnect_stremio(rig.sync);
        // The sign-out ends the key at the service. Accepting it again before that has happened
        // would be undone by the late logout.
        ASSERT_TRUE(eventually([] { return stremio().answered("logout") == 1; }));
        // With the key valid again the get succeeds, so nothing but the run's own look at the
        // session can keep its result out.
        stremio().accept("KEY-A");
        stremio().release("addonCollectionGet");
        // The checks need the old run to be over; before that, an unchanged store would prove
        // nothing.
        ASSERT_TRUE(async::block_on(run.join()));

        EXPECT_EQ(urls_of(*rig.list(), "url"), urls({"a"}));
        EXPECT_TRUE(pushes().empty());
        const Json saved = rig.stored();
        EXPECT_TRUE(saved["stremio_snapshots"].empty());
        EXPECT_EQ(saved["stremio_last_sync"], 0);
        const auto s = rig.state();
        EXPECT_EQ(s.connected, false);
        EXPECT_EQ(s.message, std::nullopt);
        EXPECT_EQ(s.busy, false);
        // Even the time of the run, which the status shows after an ordinary one, must not appear.
        EXPECT_EQ(s.lastSync, 0);
    }
    // Signed in anew while the old run waited: its refusal must not forget the new session,
    // and the new sign-in's own run goes through.
    {
        test::StremioRig rig;
        rig.signed_in("KEY-OLD");
        stremio().set_collection(array_of({remote("b")}).dump());
        // The hold catches the old run's get and also that of the run the new sign-in starts.
        stremio().hold("addonCollectionGet");
        auto run =
            async::spawn([sync = rig.sync](async::CancelToken) { return run_stremio_sync(sync); });
        ASSERT_TRUE(eventually([] { return stremio().log("addonCollectionGet").size() == 1; }));
        // The sign-in has to run as a task of its own: it ends only with its sync run, whose get
        // is held as well, so blocking on it here would never reach the release.
        auto login = async::spawn([sync = rig.sync](async::CancelToken) {
            return stremio_login(sync, FakeStremio::kEmail, FakeStremio::kPassword);
        });
        // Both the status and the store are checked, since the old session must be fully replaced
        // before its key is dropped.
        ASSERT_TRUE(eventually(
            [&] { return rig.state().connected && rig.stored()["stremio_auth"] == "KEY-1"; }));
        // The service has ended the old session by now.
        stremio().drop("KEY-OLD");
        // From here the old run gets a refusal for KEY-OLD while the new one is served with KEY-1.
        stremio().release("addonCollectionGet");
        ASSERT_TRUE(async::block_on(run.join()));
        ASSERT_TRUE(async::block_on(login.join()));

        const Json saved = rig.stored();
        // A refusal normally clears the stored session. This one belongs to a key that is no
        // longer the stored one, so KEY-1 has to survive it.
        EXPECT_EQ(saved["stremio_auth"], "KEY-1");
        const auto s = rig.state();
        EXPECT_EQ(s.connected, true);
        EXPECT_EQ(s.email, FakeStremio::kEmail);
        EXPECT_EQ(s.error, std::nullopt);
        // The two are the default list's one add-on and b from the account, counted by the new
        // session's run.
        EXPECT_EQ(s.message, "2 addons in sync");
        EXPECT_EQ(saved["stremio_snapshots"]["default"],
                  Json(Urls{addons::cinemeta_manifest_url(), url("b")}));
    }
}

// Tries both ways into a run, the direct call and the command row. Neither may send a request,
// post an event or touch the list, and the row still answers with null and not with an error.
TEST(StremioSync, WithoutASessionNothingHappens) {
    test::StremioRig rig;
    addons::save_list(*rig.records, "default", {local("a")});
    rig.run();
    auto table = std::make_shared<dispatch::CommandTable>();
    register_commands(*table, {nullptr, rig.sync});
    auto out =
        async::block_on(dispatch::dispatch(table, {1, "stremio.sync", Json::object(), "default"}));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, nullptr);
    // The row may leave work behind when it answers, so the pause gives a stray request time to
    // arrive before the log is read.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(stremio().log().empty());
    // Not even a busy event is posted, so a profile that never signed in sees no flicker in its
    // status.
    EXPECT_TRUE(rig.events().empty());
    EXPECT_EQ(urls_of(*rig.list(), "url"), urls({"a"}));
}

TEST(StremioSync, TheLoopRunsAtOnceThenEveryFifteenMinutes) {
    test::StremioRig rig;
    rig.signed_in();
    start_stremio_loop(rig.sync, rig.stop);
    ASSERT_TRUE(eventually([] { return stremio().answered("addonCollectionGet") == 1; }));
    // The clock may move only once the loop sleeps on it. If it moved earlier, the sleep would be
    // counted from the later time and the next pass would come too late for the checks.
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    // Stops one second short of the period, so a loop that wakes early would show a second get.
    rig.clock.advance(kStremioPeriod - 1s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(stremio().answered("addonCollectionGet"), 1u);
    // This second completes the period exactly, and the pass has to come now.
    rig.clock.advance(1s);
    ASSERT_TRUE(eventually([] { return stremio().answered("addonCollectionGet") == 2; }));
    // The time is in milliseconds: 15 minutes are 15 * 60 * 1000 = 900,000 past the start.
    ASSERT_TRUE(eventually([&] { return rig.state().lastSync == kStremioNow + 900'000; }));

    // Signed out, a pass only sleeps.
    ASSERT_TRUE(rig.clock.await_sleepers(1));
    disconnect_stremio(rig.sync);
    rig.clock.advance(kStremioPeriod);
    // A sleep that ends one full period from now can only be the one after the signed-out pass, so
    // that pass is over when the requests are counted.
    ASSERT_TRUE(rig.clock.await_sleep_ending(rig.clock.now() + kStremioPeriod));
    EXPECT_EQ(stremio().log("addonCollectionGet").size(), 2u);
}

} // namespace
} // namespace vt::accounts
