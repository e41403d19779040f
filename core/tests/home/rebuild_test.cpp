// The home rebuild against a local add-on: the "home" events it posts, the row cap with hidden
// rows, a failing catalogue, the layout commands, and two quick rebuilds, the first of which
// must not write into the rows of the one that replaced it.
#include "addons/installed.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "home/commands.h"
#include "profiles/current.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/capture.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <httplib.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

namespace vt::home {
namespace {

using namespace std::chrono_literals;
using test::Capture;

// {"id","name","catalogs"}: a manifest as the installed entry stores it.
Json manifest(const std::string& id, Json catalogs) {
    return {{"id", id},           {"name", "Pack " + id},
            {"version", "1.0.0"}, {"resources", {"catalog"}},
            {"types", {"movie"}}, {"catalogs", std::move(catalogs)}};
}

// Every "home" value posted since message `from`.
std::vector<Json> home_events(std::size_t from) {
    std::vector<Json> out;
    auto texts = Capture::instance().texts();
    for (std::size_t i = from; i < texts.size(); ++i) {
        Json message = Json::parse(texts[i]);
        if (message["t"] == "e" && message["n"] == "home") out.push_back(message["v"]);
    }
    return out;
}

bool all_filled(const Json& rows) {
    for (const auto& row : rows)
        if (row["loading"] == true) return false;
    return true;
}

// Waits up to 10 s for a "home" value since `from` that satisfies wanted.
std::optional<Json> wait_home(std::size_t from, const std::function<bool(const Json&)>& wanted) {
    for (int i = 0; i < 500; ++i) {
        for (const auto& v : home_events(from))
            if (wanted(v)) return v;
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

std::vector<std::string> row_keys(const Json& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row["key"]);
    return out;
}

// The home area on stores of its own, its "home" events captured.
class HomeRig {
  public:
    HomeRig() {
        bridge::set_poster(&Capture::post);
        bridge::set_port(7);
        bridge::clear_last_events();
        services_ = {records_, prefs_, std::make_shared<addons::ManifestCache>(),
                     std::make_shared<Rows>(), http::build_client()};
        auto table = std::make_shared<dispatch::CommandTable>();
        register_commands(*table, services_);
        profiles::register_commands(*table, {*records_, *prefs_});
        table_ = table;
    }
    // The add-ons of the default profile, manifests stored with them.
    void install(const std::string& base, const std::vector<Json>& manifests) {
        std::vector<Json> list;
        for (std::size_t i = 0; i < manifests.size(); ++i)
            list.push_back({{"url", base + "/" + std::to_string(i) + "/manifest.json"},
                            {"manifest", manifests[i]}});
        addons::save_list(*records_, "default", list);
    }
    Outcome call(const std::string& name, Json args = Json::object()) {
        dispatch::Request req{++id_, name, std::move(args), "default"};
        return async::block_on(dispatch::dispatch(table_, std::move(req)));
    }
    Rows& rows() { return *services_.rows; }
    store::RecordStore& records() { return *records_; }

  private:
    test::ScratchDir dir_;
    std::shared_ptr<store::PrefsStore> prefs_ = store::load_prefs(dir_ / "prefs.json");
    std::shared_ptr<store::RecordStore> records_ = store::open(dir_ / "records.json");
    Services services_;
    std::shared_ptr<const dispatch::CommandTable> table_;
    std::int64_t id_ = 0;
};

// A catalog answer of n titles named after the catalogue, genres as given.
std::string metas(const std::string& catalog, int n, const char* genre = "Drama") {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back({{"id", fmt::format("tt{}{:03}", catalog.size(), i)},
                        {"type", "movie"},
                        {"name", catalog + " " + std::to_string(i)},
                        {"genres", {genre}}});
    return Json{{"metas", list}}.dump();
}

// Answers /<n>/catalog/<type>/<id>.json with three titles; "broken" fails. Each answer waits
// for before() first, when given.
void serve_catalogs(test::FakeServer& addon, std::function<void()> before = {}) {
    addon.routes().Get(R"(/\d+/catalog/([^/]+)/([^/]+)\.json)",
                       [before](const httplib::Request& req, httplib::Response& res) {
                           if (before) before();
                           const std::string id = req.matches[2];
                           if (id == "broken") {
                               res.status = 500;
                               return;
                           }
                           res.set_content(metas(id, 3), "application/json");
                       });
}

// Lets the catalogue answers through one at a time, when the test says so.
struct Turns {
    std::mutex m;
    std::condition_variable cv;
    int allowed = 0;

    void take() {
        std::unique_lock lock(m);
        cv.wait_for(lock, 10s, [&] { return allowed > 0; });
        --allowed;
    }
    void allow_one() {
        std::lock_guard lock(m);
        ++allowed;
        cv.notify_all();
    }
};

TEST(HomeRebuild, RowsArriveAllLoadingThenOneByOne) {
    // Each answer waits until the row before it was posted: rows filled at nearly the same
    // moment are folded into one post, so their order of arrival is the test's to choose.
    auto turns = std::make_shared<Turns>();
    test::FakeServer addon;
    serve_catalogs(addon, [turns] { turns->take(); });
    addon.start();
    HomeRig home;
    home.install(addon.base(), {manifest("org.one", Json::parse(R"([
        {"type":"movie","id":"top","name":"Popular"},
        {"type":"series","id":"top"},
        {"type":"movie","id":"broken","name":"Broken"}])"))});
    const auto from = Capture::instance().posted().size();
    ASSERT_EQ(home.call("home.reload"), Json(nullptr));

    for (std::size_t posted = 1; posted <= 3; ++posted) {
        ASSERT_TRUE(
            wait_home(from, [&](const Json&) { return home_events(from).size() >= posted; }))
            << posted << " posts";
        turns->allow_one();
    }
    auto filled = wait_home(from, all_filled);
    ASSERT_TRUE(filled);
    std::this_thread::sleep_for(100ms);
    auto events = home_events(from);
    ASSERT_EQ(events.size(), 4u) << "one with every row loading, then one per row";
    EXPECT_EQ(
        events[0].dump(),
        R"([{"key":"org.one:movie:top","title":"Popular · Movies","addonName":"Pack org.one",)"
        R"("items":[],"loading":true},)"
        R"({"key":"org.one:series:top","title":"Top · Series","addonName":"Pack org.one",)"
        R"("items":[],"loading":true},)"
        R"({"key":"org.one:movie:broken","title":"Broken · Movies","addonName":"Pack org.one",)"
        R"("items":[],"loading":true}])");
    for (std::size_t i = 1; i < events.size(); ++i) {
        int changed = 0;
        for (std::size_t r = 0; r < 3; ++r)
            changed += events[i][r] != events[i - 1][r];
        EXPECT_EQ(changed, 1) << "event " << i;
    }
    EXPECT_EQ((*filled)[0]["items"].size(), 3u);
    EXPECT_EQ((*filled)[0]["items"][0].dump(),
              R"({"id":"tt3000","type":"movie","name":"top 0","genres":["Drama"]})");
    EXPECT_EQ((*filled)[2]["items"], Json::array());
    EXPECT_EQ((*filled)[2]["loading"], false);
}

TEST(HomeRebuild, FourteenRowsAreShownHiddenOnesNotCounted) {
    test::FakeServer addon;
    serve_catalogs(addon);
    addon.start();
    HomeRig home;
    Json catalogs = Json::array();
    for (int i = 1; i <= 20; ++i)
        catalogs.push_back({{"type", "movie"}, {"id", fmt::format("c{:02}", i)}});
    home.install(addon.base(), {manifest("p", catalogs)});
    ASSERT_EQ(home.call("home.setLayout", Json::parse(R"({"layout":{
        "order":["p:movie:c20"], "hidden":["p:movie:c02","p:movie:c05","p:movie:c07"],
        "names":{"p:movie:c20":" Last first "}}})")),
              Json(nullptr));
    const auto from = Capture::instance().posted().size();
    home.call("home.reload");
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
    EXPECT_EQ((*listed)[0].dump(),
              R"({"key":"p:movie:c20","title":"Last first",)"
              R"("defaultTitle":"C20 · Movies","addonName":"Pack p","hidden":false})");
    EXPECT_EQ((*listed)[2]["key"], "p:movie:c02");
    EXPECT_EQ((*listed)[2]["hidden"], true);
    ASSERT_TRUE(wait_home(from, all_filled));
}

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
    EXPECT_EQ((*all)[0]["items"].size(), 100u);

    // No TMDB key: the genres judge, so the animated half of the first forty stays.
    ASSERT_TRUE(home.call("profiles.add", Json::parse(R"({"name":"Grown-up"})")));
    ASSERT_TRUE(home.call("profiles.setKids", Json::parse(R"({"id":"default","kids":true})")));
    from = Capture::instance().posted().size();
    home.call("home.reload");
    auto kids = wait_home(from, all_filled);
    ASSERT_TRUE(kids);
    ASSERT_EQ((*kids)[0]["items"].size(), 20u);
    EXPECT_EQ((*kids)[0]["items"][19]["id"], "tt0000038");
}

TEST(HomeLayout, StoredWholeOfAnyKindReadBackAsAnObject) {
    HomeRig home;
    EXPECT_EQ(home.call("home.layout"), Json::object());
    const std::string key = "profiles/default/data/homeLayout";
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
    for (const auto& c : cases) {
        ASSERT_EQ(home.call("home.setLayout", Json::parse(c.args)), Json(nullptr)) << c.args;
        auto stored = store::get(home.records(), key);
        ASSERT_TRUE(stored) << c.args;
        EXPECT_EQ(stored->dump(), c.stored) << c.args;
        EXPECT_EQ(home.call("home.layout")->dump(), c.read) << c.args;
    }
}

// The first request of the catalogue waits until released; later ones answer at once.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int asked = 0;
    bool open = false;
    bool answered = false;
};

TEST(HomeRebuild, AnAbortedRebuildNeverWritesIntoTheNewerOnesRows) {
    auto gate = std::make_shared<Gate>();
    test::FakeServer addon;
    addon.routes().Get(R"(/\d+/catalog/movie/top\.json)",
                       [gate](const httplib::Request&, httplib::Response& res) {
                           std::unique_lock lock(gate->m);
                           bool first = ++gate->asked == 1;
                           gate->cv.notify_all();
                           if (first) gate->cv.wait_for(lock, 10s, [&] { return gate->open; });
                           // The first rebuild's answer differs from the later ones.
                           res.set_content(metas("top", first ? 5 : 2), "application/json");
                           if (first) gate->answered = true;
                           gate->cv.notify_all();
                       });
    addon.start();
    HomeRig home;
    home.install(addon.base(),
                 {manifest("org.one", Json::parse(R"([{"type":"movie","id":"top"}])"))});

    const auto from = Capture::instance().posted().size();
    home.call("home.reload");
    {
        std::unique_lock lock(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(lock, 10s, [&] { return gate->asked == 1; }));
    }
    home.call("home.reload");
    auto second =
        wait_home(from, [](const Json& v) { return v.size() == 1 && v[0]["loading"] == false; });
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0]["items"].size(), 2u);

    // Now the first rebuild's answer arrives: it must go nowhere.
    {
        std::unique_lock lock(gate->m);
        gate->open = true;
        gate->cv.notify_all();
        ASSERT_TRUE(gate->cv.wait_for(lock, 10s, [&] { return gate->answered; }));
    }
    std::this_thread::sleep_for(300ms);
    auto events = home_events(from);
    EXPECT_EQ(events.back()[0]["items"].size(), 2u);
    std::lock_guard lock(home.rows().lock);
    ASSERT_EQ(home.rows().list.size(), 1u);
    EXPECT_EQ(home.rows().list[0].items.size(), 2u);
    EXPECT_EQ(home.rows().generation, 2u);
}

// Rows "r0".."r<n-1>", all loading, as a rebuild lays them out.
void lay_rows(Rows& rows, std::size_t n) {
    std::lock_guard lock(rows.lock);
    rows.list.clear();
    for (std::size_t i = 0; i < n; ++i) {
        HomeRow row{"r" + std::to_string(i), "Row", "Pack", {}, true, nullptr};
        row.text = std::make_shared<const std::string>(row_text(row, "[]"));
        rows.list.push_back(std::move(row));
    }
}

// Fills row i with one title, as a finished fetch does.
void fill_row(Rows& rows, std::size_t i) {
    std::lock_guard lock(rows.lock);
    HomeRow& row = rows.list[i];
    row.items = {media::MetaPreview{}};
    row.items[0].id = "tt" + std::to_string(i);
    row.loading = false;
    row.text = std::make_shared<const std::string>(json::dump(write_row(row)));
}

// Holds the first "home" post while `hold` is set, as an interface slow to take a message.
struct Held {
    std::mutex m;
    std::condition_variable cv;
    bool hold = false;
    bool holding = false;
};
Held held;

bool held_post(std::int64_t port, const vt_message* message) {
    if (std::string_view(message->text).starts_with(R"({"t":"e","n":"home")")) {
        std::unique_lock lock(held.m);
        if (held.hold && !held.holding) {
            held.holding = true;
            held.cv.notify_all();
            held.cv.wait(lock, [] { return !held.hold; });
        }
    }
    return Capture::post(port, message);
}

TEST(HomePublish, APublicationDuringAnotherOneIsFoldedIntoItNotQueuedBehindIt) {
    HomeRig home; // the captured port
    Rows& rows = home.rows();
    lay_rows(rows, 2);
    bridge::set_poster(&held_post);
    const auto from = Capture::instance().posted().size();
    {
        std::lock_guard lock(held.m);
        held.hold = true;
    }
    std::thread first([&] { publish(rows); });
    {
        std::unique_lock lock(held.m);
        ASSERT_TRUE(held.cv.wait_for(lock, 10s, [] { return held.holding; }));
    }
    fill_row(rows, 0);
    fill_row(rows, 1);
    // Neither waits for the held post: it isn't theirs to wait for.
    auto second = std::async(std::launch::async, [&] {
        publish(rows);
        publish(rows);
    });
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
    ASSERT_EQ(events.size(), 2u) << "the held copy, then one copy with both rows filled";
    EXPECT_EQ(events[0][0]["loading"], true);
    EXPECT_TRUE(all_filled(events[1]));
    EXPECT_EQ(events[1][1]["items"][0]["id"], "tt1");
}

TEST(HomePublish, RowsFilledAtOnceLeaveTheFullListLast) {
    HomeRig home;
    Rows& rows = home.rows();
    constexpr std::size_t kRows = 8;
    for (int round = 0; round < 30; ++round) {
        lay_rows(rows, kRows);
        publish(rows);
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
    const std::string first = *held;
    std::vector<const std::string*> storage;
    for (std::size_t i = 0; i < 3; ++i) {
        fill_row(rows, i);
        publish(rows);
        storage.push_back(rows.sent.get());
    }
    EXPECT_EQ(*held, first);
    EXPECT_NE(storage[1], held.get());
    // The bridge let go of the second message when the third one replaced it.
    EXPECT_EQ(storage[2], storage[0]) << "a message's storage is made anew on every post";

    auto events = home_events(from);
    ASSERT_EQ(events.size(), 4u) << "every post reached the interface";
    for (std::size_t e = 0; e < events.size(); ++e)
        for (std::size_t r = 0; r < 3; ++r)
            EXPECT_EQ(events[e][r]["loading"], r >= e) << "event " << e << ", row " << r;
}

} // namespace
} // namespace vt::home
