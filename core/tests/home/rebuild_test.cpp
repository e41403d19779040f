// The home rebuild against a local add-on: the "home" events it posts, the row cap with hidden
// rows, a failing catalogue, the layout commands, and the publication of the rows.
#include "home_rig.h"
#include "support/turns.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

namespace vt::home {
namespace {

// Four posts are expected for three rows: the list laid out with every row loading, then one more
// list for each answer. The broken catalogue counts too, since its failure also finishes its row.
TEST(HomeRebuild, RowsArriveAllLoadingThenOneByOne) {
    // Each answer waits until the row before it was posted: rows filled at nearly the same
    // moment are folded into one post, so their order of arrival is the test's to choose.
    auto turns = std::make_shared<test::Turns>();
    test::FakeServer addon;
    serve_catalogs(addon, [turns] { turns->take(); });
    addon.start();
    HomeRig home;
    home.install(addon.base(), {manifest("org.one", Json::parse(R"([
        {"type":"movie","id":"top","name":"Popular"},
        {"type":"series","id":"top"},
        {"type":"movie","id":"broken","name":"Broken"}])"))});
    // Taken after the install and before the reload, so posts of the setup are not counted among
    // the four.
    const auto from = Capture::instance().posted().size();
    ASSERT_EQ(home.call("home.reload"), Json(nullptr));

    // With one post seen, the first answer is let go; with two, the second; with three, the last.
    // That last answer's post is the fourth, which the wait for filled rows below picks up.
    for (std::size_t posted = 1; posted <= 3; ++posted) {
        ASSERT_TRUE(
            wait_home(from, [&](const Json&) { return home_events(from).size() >= posted; }))
            << posted << " posts";
        turns->allow();
    }
    auto filled = wait_home(from, all_filled);
    ASSERT_TRUE(filled);
    // The events are counted once the rebuild has ended, so a surplus post at its end would be
    // counted as well.
    ASSERT_TRUE(rebuild_ended(home.rows()));
    auto events = home_events(from);
    ASSERT_EQ(events.size(), 4u) << "one with every row loading, then one per row";
    // Compared as text, so the order of the members is pinned along with their values. The series
    // catalogue has no name: its title is made from the id, "top" giving "Top · Series".
    EXPECT_EQ(
        events[0].dump(),
        R"([{"key":"org.one:movie:top","title":"Popular · Movies","addonName":"Pack org.one",)"
        R"("items":[],"loading":true},)"
        R"({"key":"org.one:series:top","title":"Top · Series","addonName":"Pack org.one",)"
        R"("items":[],"loading":true},)"
        R"({"key":"org.one:movie:broken","title":"Broken · Movies","addonName":"Pack org.one",)"
        R"("items":[],"loading":true}])");
    // Two neighbouring lists may differ in exactly one row. Which row it is stays open, since the
    // turns fix the pace of the answers and not which catalogue is answered first.
    for (std::size_t i = 1; i < events.size(); ++i) {
        int changed = 0;
        for (std::size_t r = 0; r < 3; ++r)
            changed += events[i][r] != events[i - 1][r];
        EXPECT_EQ(changed, 1) << "event " << i;
    }
    EXPECT_EQ((*filled)[0]["items"].size(), 3u);
    EXPECT_EQ((*filled)[0]["items"][0].dump(),
              R"({"id":"tt3000","type":"movie","name":"top 0","genres":["Drama"]})");
    // A catalogue that fails keeps its row, empty and no longer loading, so the interface doesn't
    // wait for it for ever.
    EXPECT_EQ((*filled)[2]["items"], Json::array());
    EXPECT_EQ((*filled)[2]["loading"], false);
}

// Twenty catalogues less three hidden leave seventeen, of which fourteen are shown: c20, moved to
// the front, then thirteen from c01 to c16 without c02, c05 and c07. Were hidden rows counted
// against the cap, the list would end before c16.
TEST(HomeRebuild, FourteenRowsAreShownHiddenOnesNotCounted) {
    test::FakeServer addon;
    serve_catalogs(addon);
    addon.start();
    HomeRig home;
    Json catalogs = Json::array();
    for (int i = 1; i <= 20; ++i)
        catalogs.push_back({{"type", "movie"}, {"id", fmt::format("c{:02}", i)}});
    home.install(addon.base(), {manifest("p", catalogs)});
    // The order names c20 alone; the catalogues it leaves out follow in the manifest's order. The
    // blanks around the new name are there to be trimmed.
    ASSERT_EQ(home.call("home.setLayout", Json::parse(R"({"layout":{
        "order":["p:movie:c20"], "hidden":["p:movie:c02","p:movie:c05","p:movie:c07"],
        "names":{"p:movie:c20":" Last first "}}})")),
              Json(nullptr));
    const auto from = Capture::instance().posted().size();
    home.call("home.reload");
    // The first post will do, whatever its loading state: the rows are laid out whole before they
    // are filled, so their keys and titles can already be judged.
    auto laid = wait_home(from, [](const Json&) { return true; });
    ASSERT_TRUE(laid);
    EXPECT_EQ(row_keys(*laid),
              (std::vector<std::string>{"p:movie:c20", "p:movie:c01", "p:movie:c03", "p:movie:c04",
                                        "p:movie:c06", "p:movie:c08", "p:movie:c09", "p:movie:c10",
                                        "p:movie:c11", "p:movie:c12", "p:movie:c13", "p:movie:c14",
                                        "p:movie:c15", "p:movie:c16"}));
    EXPECT_EQ((*laid)[0]["title"], "Last first");

    // The settings page lists all twenty, hidden ones flagged.
    auto listed = home.call("home.rows");
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 20u);
    // The settings row gives both titles, the chosen one and the one the catalogue would have
    // without it, here "C20" made from the id.
    EXPECT_EQ((*listed)[0].dump(),
              R"({"key":"p:movie:c20","title":"Last first",)"
              R"("defaultTitle":"C20 · Movies","addonName":"Pack p","hidden":false})");
    // A hidden row keeps its place in this list: c20, c01, then c02.
    EXPECT_EQ((*listed)[2]["key"], "p:movie:c02");
    EXPECT_EQ((*listed)[2]["hidden"], true);
    // Lets the fetches finish before the rig and the server go out of scope.
    ASSERT_TRUE(wait_home(from, all_filled));
}

// With no network on a first start no manifest comes: the rebuild posts one finished, empty
// row for each add-on that didn't answer, so the home says so at once instead of waiting. With
// one add-on answering, its catalogues are the rows and the silent one adds none.
TEST(HomeRebuild, AddOnsThatDontAnswerAreNamedAtOnce) {
    // Counts on nothing listening at this loopback port, so that asking for the manifest fails
    // quickly.
    const std::string nowhere = "http://127.0.0.1:9/nowhere/manifest.json";
    {
        HomeRig home;
        // Saved straight into the profile's list with an address and no manifest, so the rebuild
        // has nothing to lay out rows from until the add-on answers.
        addons::save_list(home.records(), "default", {Json{{"url", nowhere}}});
        const auto from = Capture::instance().posted().size();
        ASSERT_EQ(home.call("home.reload"), Json(nullptr));
        // Passes over an empty list, should one be posted before the manifest request has failed.
        auto rows = wait_home(from, [](const Json& v) { return !v.empty(); });
        ASSERT_TRUE(rows);
        // The key holds the whole manifest address, which keeps the rows of two silent add-ons
        // apart, while the title shows just host and port. The row is finished from the start, as
        // no catalogue fetch will follow.
        EXPECT_EQ(rows->dump(), R"([{"key":"unanswered:)" + nowhere +
                                    R"(","title":"127.0.0.1:9","addonName":"127.0.0.1:9",)"
                                    R"("items":[],"loading":false}])");
    }
    test::FakeServer addon;
    serve_catalogs(addon);
    addon.start();
    HomeRig home;
    // The silent add-on comes first, so the one that has its manifest stored must get its row
    // although the entry before it failed.
    addons::save_list(
        home.records(), "default",
        {Json{{"url", nowhere}}, Json{{"url", addon.base() + "/0/manifest.json"},
                                      {"manifest", manifest("org.one", Json::parse(R"([
                                {"type":"movie","id":"top","name":"Popular"}])"))}}});
    const auto from = Capture::instance().posted().size();
    ASSERT_EQ(home.call("home.reload"), Json(nullptr));
    // Emptiness is tested apart, so a list without rows can't pass for a filled one.
    auto filled = wait_home(from, [](const Json& v) { return !v.empty() && all_filled(v); });
    ASSERT_TRUE(filled);
    EXPECT_EQ(row_keys(*filled), std::vector<std::string>{"org.one:movie:top"});
}

// Both rows have the key "twin:movie:top". A fill that looked its row up by key would reach the
// first one twice and leave the second loading, so it is the second whose items are checked.
TEST(HomeRebuild, TheSameCatalogueInstalledTwiceFillsBothRows) {
    test::FakeServer addon;
    serve_catalogs(addon);
    addon.start();
    HomeRig home;
    auto same = manifest("twin", Json::parse(R"([{"type":"movie","id":"top"}])"));
    home.install(addon.base(), {same, same});
    const auto from = Capture::instance().posted().size();
    home.call("home.reload");
    auto filled = wait_home(from, all_filled);
    ASSERT_TRUE(filled);
    ASSERT_EQ(filled->size(), 2u);
    EXPECT_EQ((*filled)[1]["items"].size(), 3u);
}

TEST(HomeRebuild, AKidsRowKeepsWhatTheFilterPassesOfItsFirstForty) {
    test::FakeServer addon;
    addon.routes().Get(R"(/\d+/catalog/movie/many\.json)",
                       [](const httplib::Request&, httplib::Response& res) {
                           // A hundred titles whose genre alternates: even numbers are Animation,
                           // odd ones Drama. The number is also in the id, so an id tells its
                           // place in the answer.
                           Json list = Json::array();
                           for (int i = 0; i < 100; ++i)
                               list.push_back({{"id", fmt::format("tt{:07}", i)},
                                               {"type", "movie"},
                                               {"name", std::to_string(i)},
                                               {"genres", {i % 2 ? "Drama" : "Animation"}}});
                           res.set_content(Json{{"metas", list}}.dump(), "application/json");
                       });
    addon.start();
    HomeRig home;
    home.install(addon.base(),
                 {manifest("org.one", Json::parse(R"([{"type":"movie","id":"many"}])"))});
    auto from = Capture::instance().posted().size();
    home.call("home.reload");
    auto all = wait_home(from, all_filled);
    ASSERT_TRUE(all);
    // Without a kids profile nothing is cut: the limit of forty belongs to the filter and not to
    // rows in general.
    EXPECT_EQ((*all)[0]["items"].size(), 100u);

    // No TMDB key: the genres judge, so the animated half of the first forty stays.
    ASSERT_TRUE(home.call("profiles.add", Json::parse(R"({"name":"Grown-up"})")));
    ASSERT_TRUE(home.call("profiles.setKids", Json::parse(R"({"id":"default","kids":true})")));
    // A new mark, or the wait below would be met at once by the earlier list with its hundred
    // titles.
    from = Capture::instance().posted().size();
    home.call("home.reload");
    auto kids = wait_home(from, all_filled);
    ASSERT_TRUE(kids);
    // Places 0 to 39 are looked at and the even ones pass: 0, 2, up to 38, which makes twenty.
    // Filtering all hundred would give fifty, and filling up to forty after the filter would give
    // forty.
    ASSERT_EQ((*kids)[0]["items"].size(), 20u);
    EXPECT_EQ((*kids)[0]["items"][19]["id"], "tt0000038");
}

TEST(HomeLayout, StoredWholeOfAnyKindReadBackAsAnObject) {
    HomeRig home;
    EXPECT_EQ(home.call("home.layout"), Json::object());
    const std::string key = "profiles/default/data/homeLayout";
    // What the command is given, what the record must then hold, and what "home.layout" must
    // answer. Missing arguments are stored as an empty object, while a list, null or a text is
    // stored as it came and turned into an object on reading.
    struct Case {
        const char* args;
        const char* stored;
        const char* read;
    };
    const Case cases[] = {
        {R"({"layout":{"order":["a:movie:top"]}})", R"({"order":["a:movie:top"]})",
         R"({"order":["a:movie:top"]})"},
        {R"({"layout":{}})", "{}", "{}"},
        {R"({})", "{}", "{}"},
        {R"({"layout":[1,2]})", "[1,2]", "{}"},
        {R"({"layout":null})", "null", "{}"},
        {R"({"layout":"text"})", R"("text")", "{}"},
    };
    // The cases share one rig, so each overwrites the value of the one before. The null case
    // therefore also shows that null is written as a value and doesn't leave the earlier list in
    // place.
    for (const auto& c : cases) {
        ASSERT_EQ(home.call("home.setLayout", Json::parse(c.args)), Json(nullptr)) << c.args;
        // Read from the store and not through "home.layout", which would hide a stored value that
        // isn't an object.
        auto stored = store::get(home.records(), key);
        ASSERT_TRUE(stored) << c.args;
        EXPECT_EQ(stored->dump(), c.stored) << c.args;
        EXPECT_EQ(home.call("home.layout")->dump(), c.read) << c.args;
    }
}

// Rows "r0".."r<n-1>", all loading, as a rebuild lays them out.
void lay_rows(Rows& rows, std::size_t n) {
    // These helpers touch the list under its lock, because the tests below publish from other
    // threads meanwhile.
    std::lock_guard lock(rows.lock);
    rows.list.clear();
    for (std::size_t i = 0; i < n; ++i) {
        HomeRow row{"r" + std::to_string(i), "Row", "Pack", {}, true, nullptr};
        // A row carries its JSON text beside its fields, and the two must agree: whoever changes a
        // field has to write the text anew, as fill_row does.
        row.text = std::make_shared<const std::string>(row_text(row, "[]"));
        rows.list.push_back(std::move(row));
    }
}

// Fills row i with one title, as a finished fetch does.
void fill_row(Rows& rows, std::size_t i) {
    // Expects i to be within the list, which isn't checked. It posts nothing: the caller publishes
    // afterwards, without the lock.
    std::lock_guard lock(rows.lock);
    HomeRow& row = rows.list[i];
    row.items = {media::MetaPreview{}};
    row.items[0].id = "tt" + std::to_string(i);
    row.loading = false;
    row.text = std::make_shared<const std::string>(json::dump(write_row(row)));
}

// Holds the first "home" post while `hold` is set, as an interface slow to take a message.
struct Held {
    // Guards both flags. The test sets hold before it publishes; the poster sets holding once it
    // is really inside the post, which is the moment the test waits for.
    std::mutex m;
    std::condition_variable cv;
    bool hold = false;
    bool holding = false;
};
// Global because held_post has no parameter through which it could be handed over.
Held held;

bool held_post(std::int64_t port, const vt_message* message) {
    if (std::string_view(message->text).starts_with(R"({"t":"e","n":"home")")) {
        std::unique_lock lock(held.m);
        // Once holding is set, later posts pass straight through. A second publication that posted
        // by itself would thus show up as an additional event and not hang.
        if (held.hold && !held.holding) {
            held.holding = true;
            held.cv.notify_all();
            // The wait gives the mutex back, so the test can see holding and later clear hold.
            // There is no time limit: the post stays here until the test lets it go.
            held.cv.wait(lock, [] { return !held.hold; });
        }
    }
    // Captured after the wait, with the mutex already released, so a held message enters the
    // record when it is let go.
    return Capture::post(port, message);
}

TEST(HomePublish, APublicationDuringAnotherOneIsFoldedIntoItNotQueuedBehindIt) {
    HomeRig home; // the captured port
    Rows& rows = home.rows();
    lay_rows(rows, 2);
    bridge::set_poster(&held_post);
    const auto from = Capture::instance().posted().size();
    {
        // Set before the thread starts, or its post could be through before there was anything to
        // hold it.
        std::lock_guard lock(held.m);
        held.hold = true;
    }
    std::thread first([&] { publish(rows); });
    {
        std::unique_lock lock(held.m);
        // From here on the first copy is made and stuck in the poster, so the fills below come too
        // late for it.
        ASSERT_TRUE(held.cv.wait_for(lock, 10s, [] { return held.holding; }));
    }
    fill_row(rows, 0);
    fill_row(rows, 1);
    // Neither waits for the held post: it isn't theirs to wait for.
    auto second = std::async(std::launch::async, [&] {
        // Two publications while a post is under way: they have to leave word that the rows
        // changed and return, and the thread that is posting makes one newer copy for both.
        publish(rows);
        publish(rows);
    });
    // The outcome is kept and judged later, because the held post must be let go and both threads
    // ended first, whichever way it turned out.
    const bool returned = second.wait_for(5s) == std::future_status::ready;
    {
        std::lock_guard lock(held.m);
        held.hold = false;
        held.holding = false;
    }
    held.cv.notify_all();
    first.join();
    second.wait();
    bridge::set_poster(&Capture::post);
    EXPECT_TRUE(returned) << "a publication waited for another one's post";

    auto events = home_events(from);
    // Three events would mean that the two later publications were each posted, and one that their
    // fills were lost.
    ASSERT_EQ(events.size(), 2u) << "the held copy, then one copy with both rows filled";
    EXPECT_EQ(events[0][0]["loading"], true);
    EXPECT_TRUE(all_filled(events[1]));
    EXPECT_EQ(events[1][1]["items"][0]["id"], "tt1");
}

TEST(HomePublish, RowsFilledAtOnceLeaveTheFullListLast) {
    HomeRig home;
    Rows& rows = home.rows();
    constexpr std::size_t kRows = 8;
    // Repeated because the threads meet differently each time; a single round might never bring
    // two publications together.
    for (int round = 0; round < 30; ++round) {
        lay_rows(rows, kRows);
        publish(rows);
        // Marked after the list with all rows loading was posted, so the events of a round come
        // from the fills.
        const auto from = Capture::instance().posted().size();
        std::vector<std::thread> fills;
        for (std::size_t i = 0; i < kRows; ++i)
            fills.emplace_back([&rows, i] {
                fill_row(rows, i);
                publish(rows);
            });
        for (auto& t : fills)
            t.join();
        auto events = home_events(from);
        // The number of posts isn't fixed, as fills close together share one. What must hold is
        // that the last list has all eight rows, even if the thread that filled the last row left
        // the posting to another.
        ASSERT_FALSE(events.empty()) << "round " << round;
        ASSERT_TRUE(all_filled(events.back())) << "round " << round;
        // Each copy is at least as full as the one before: none was overtaken.
        std::size_t before = 0;
        for (const auto& e : events) {
            std::size_t filled = 0;
            for (const auto& row : e)
                filled += row["loading"] == false;
            EXPECT_GE(filled, before) << "round " << round;
            before = filled;
        }
    }
}

TEST(HomePublish, AMessageStillHeldIsNeverWrittenOverOneLetGoIsWrittenAgain) {
    HomeRig home;
    Rows& rows = home.rows();
    lay_rows(rows, 3);
    const auto from = Capture::instance().posted().size();
    publish(rows);
    // Held besides the bridge, as by a reader still busy with it.
    const std::shared_ptr<const std::string> held = rows.sent;
    // A copy of the characters, to tell later whether the held message was written over in place.
    const std::string first = *held;
    std::vector<const std::string*> storage;
    for (std::size_t i = 0; i < 3; ++i) {
        fill_row(rows, i);
        publish(rows);
        // The addresses are compared and never read through, as a message may be gone by then.
        storage.push_back(rows.sent.get());
    }
    EXPECT_EQ(*held, first);
    // When the third message is written, the first is held here and the second is still the
    // bridge's, so it needs storage of its own.
    EXPECT_NE(storage[1], held.get());
    // The bridge let go of the second message when the third one replaced it.
    EXPECT_EQ(storage[2], storage[0]) << "a message's storage is made anew on every post";

    auto events = home_events(from);
    ASSERT_EQ(events.size(), 4u) << "every post reached the interface";
    // Event e has its first e rows filled: in event 0 all three are loading, in event 2 rows 0 and
    // 1 are filled and row 2 is loading.
    for (std::size_t e = 0; e < events.size(); ++e)
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_EQ(events[e][r]["loading"], r >= e) << "event " << e << ", row " << r;
}

} // namespace
} // namespace vt::home
