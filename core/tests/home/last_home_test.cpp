// The last home shown, kept for the next start: shown at once while the fresh one loads, each
// row until its own answer, and never to another profile.
#include "catalog/last_home.h"
#include "home_rig.h"
#include "store/save.h"
#include "support/turns.h"

#include <gtest/gtest.h>

namespace vt::home {
namespace {

const std::vector<Json> kPack = {manifest("org.one", Json::parse(R"([
    {"type":"movie","id":"top","name":"Popular"},
    {"type":"movie","id":"broken","name":"Broken"}])"))};

// Answers every catalogue with `titles` titles, after a turn unless the gate is open; "broken"
// fails.
void serve(test::FakeServer& addon, std::shared_ptr<test::Turns> turns, int titles) {
    addon.routes().Get(R"(/\d+/catalog/([^/]+)/([^/]+)\.json)",
                       [turns, titles](const httplib::Request& req, httplib::Response& res) {
                           turns->take();
                           const std::string id = req.matches[2];
                           if (id == "broken") {
                               res.status = 500;
                               return;
                           }
                           res.set_content(metas(id, titles), "application/json");
                       });
}

// One start's home on its own stores, on the add-on pack, to its end: its "home" values.
std::vector<Json> start(const std::filesystem::path& file, std::vector<Json> pack,
                        std::shared_ptr<test::Turns> turns, int titles,
                        const std::function<void(std::size_t)>& while_waiting = {}) {
    test::FakeServer addon;
    serve(addon, turns, titles);
    addon.start();
    HomeRig home(file);
    home.install(addon.base(), pack);
    const auto from = Capture::instance().posted().size();
    home.call("home.reload");
    if (while_waiting) while_waiting(from);
    turns->open();
    EXPECT_TRUE(wait_home(from, all_filled));
    EXPECT_TRUE(rebuild_ended(home.rows()));
    return home_events(from);
}

TEST(HomeLastHome, TheNextStartShowsItUntilEachRowHasItsOwnAnswer) {
    test::ScratchDir cache;
    const auto file = cache / "last_home.json";
    auto open = std::make_shared<test::Turns>();
    open->open();
    start(file, kPack, open, 3);
    // The filled rows are kept; the failed one, empty, is not.
    const auto saved = last_home::load(file, "default", false);
    ASSERT_TRUE(saved);
    ASSERT_EQ(row_keys(*saved), (std::vector<std::string>{"org.one:movie:top"}));
    EXPECT_EQ((*saved)[0]["items"].size(), 3u);

    // The next start, with one more catalogue and answers of 2 titles held back: the last home
    // comes first, then the new layout keeps its row's items while the other rows load.
    auto pack = kPack;
    pack[0]["catalogs"].push_back({{"type", "movie"}, {"id", "fresh"}});
    auto held = std::make_shared<test::Turns>();
    const auto events = start(file, pack, held, 2, [&](std::size_t from) {
        ASSERT_TRUE(wait_home(from, [](const Json& rows) { return rows.size() == 3; }));
        const auto shown = home_events(from);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[0], *saved) << "the last home, before any answer";
        EXPECT_EQ(shown[1][0], (*saved)[0]);
        EXPECT_EQ(shown[1][1]["loading"], true);
        EXPECT_EQ(shown[1][2]["loading"], true);
    });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()[0]["items"].size(), 2u) << "the row's own answer replaced it";
    EXPECT_EQ(events.back()[2]["items"].size(), 2u);
    const auto resaved = last_home::load(file, "default", false);
    ASSERT_TRUE(resaved);
    EXPECT_EQ(row_keys(*resaved),
              (std::vector<std::string>{"org.one:movie:top", "org.one:movie:fresh"}));
}

TEST(HomeLastHome, AFileOfAnotherProfileOrKindIsNeverShown) {
    const Json rows = Json::parse(
        R"([{"key":"org.one:movie:top","title":"Popular · Movies","addonName":"Pack org.one",)"
        R"("items":[{"id":"tt1","type":"movie","name":"Kept"}],"loading":false}])");
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> write;
    };
    const Case cases[] = {
        {"another profile's", [&](const auto& f) { last_home::save(f, "other", false, rows); }},
        {"before the profile was for kids",
         [&](const auto& f) { last_home::save(f, "default", true, rows); }},
        {"no JSON", [](const auto& f) { save::write_file(f, "{\"profile\":", {}); }},
        {"rows of no row",
         [](const auto& f) {
             last_home::save(f, "default", false, Json::parse(R"([1,{"key":2},{"key":"k"}])"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScratchDir cache;
        const auto file = cache / "last_home.json";
        c.write(file);
        auto held = std::make_shared<test::Turns>();
        start(file, kPack, held, 1, [](std::size_t from) {
            const auto first = wait_home(from, [](const Json&) { return true; });
            ASSERT_TRUE(first);
            ASSERT_EQ(first->size(), 2u);
            EXPECT_EQ((*first)[0]["loading"], true);
            EXPECT_EQ((*first)[0]["items"], Json::array());
        });
    }
}

} // namespace
} // namespace vt::home
