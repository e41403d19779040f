// Game descriptions through "retro.describe" against the fake MediaWiki query API: the order of
// the three queries, the ranked search pages, the pages passed over, and the cache.
#include "http/client.h"
#include "retro/descriptions.h"
#include "retro_rig.h"
#include "support/fake_retro_web.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using test::retro_events;
using test::slurp;
using Page = test::FakeEncyclopedia::Page;

// The text has the word "game" in it, which a page needs in order to be taken as being about a
// game.
const std::string kMarioText =
    "Super Mario World is a 1990 platform game developed and published by Nintendo.";

// Each test gets three library games: two with known systems and one whose system isn't in the
// table. The games' files don't exist, as descriptions need just the title and the system.
class RetroDescriptions : public testing::Test {
  protected:
    void SetUp() override {
        ::setenv("VANTREL_ENDPOINT_WIKIPEDIA", wiki_.base().c_str(), 1);
        state_ = rig_.load();
        state_->hand_client(http::Client());
        // The lock is held to the end of SetUp, while the library is replaced as a whole.
        std::lock_guard guard(state_->lock);
        state_->library = {
            Game{.id = "mario", .title = "Super Mario World", .system = "snes", .path = "/r/m.sfc"},
            Game{.id = "tetris", .title = "Tetris", .system = "gb", .path = "/r/t.gb"},
            Game{.id = "odd", .title = "Odd", .system = "nope", .path = "/r/o.bin"}};
    }
    void TearDown() override { ::unsetenv("VANTREL_ENDPOINT_WIKIPEDIA"); }
    Outcome describe(const std::string& id) { return rig_.call("retro.describe", {{"id", id}}); }

    test::FakeEncyclopedia wiki_;
    test::RetroRig rig_;
    std::shared_ptr<RetroState> state_;
};

TEST_F(RetroDescriptions, TheTitleLookupsComeFirstAndAFoundTextIsKept) {
    // The blanks and the line break around the text must be gone from the answer, the cache file
    // and the event.
    wiki_.add_article({"Super Mario World", "  " + kMarioText + "\n"});
    EXPECT_EQ(describe("mario"), Json(kMarioText));
    // The title with "(video game)" is asked for first and the bare title second. The second finds
    // the page, so the search isn't made.
    EXPECT_EQ(wiki_.queries(),
              (std::vector<std::string>{"Super Mario World (video game)", "Super Mario World"}));
    EXPECT_EQ(slurp(rig_.retro() / "descriptions.json"), Json({{"mario", kMarioText}}).dump());
    const auto posted = retro_events();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]["games"][0]["description"], kMarioText);

    // The cache answers, also with the network down.
    wiki_.fail_with(503);
    EXPECT_EQ(describe("mario"), Json(kMarioText));
    EXPECT_EQ(wiki_.queries().size(), 2u);
    // An answer from the cache changes nothing, so the library isn't posted again.
    EXPECT_EQ(retro_events().size(), 1u);
}

TEST_F(RetroDescriptions, PagesThatArentAboutTheGameArePassedOver) {
    // This text does mention a game, but "may refer to:" marks it as a list of meanings, so it is
    // passed over.
    wiki_.add_article({"Tetris (video game)",
                       "Tetris may refer to:\nTetris (1985 video game), the original game."});
    // The title fits exactly, but the text lacks the word "game".
    wiki_.add_article({"Tetris", "Tetris is a 2023 biographical film about the puzzle's rights."});
    // Ranked by "index": the answer lists them worst first.
    wiki_.add_search(
        "Tetris Game Boy video game",
        {{"Pac-Man", "Pac-Man is a 1980 maze game."},
         {"Tetris (Game Boy video game)", "Tetris is a 1989 puzzle GAME for the Game Boy."},
         {"Tetris DX", "Tetris DX is a 1998 puzzle game."}});
    // Pac-Man ranks first and fails on its title. The Game Boy page comes next and is taken, since
    // "GAME" counts in any case; Tetris DX would do as well but ranks lower.
    EXPECT_EQ(describe("tetris"), Json("Tetris is a 1989 puzzle GAME for the Game Boy."));
    EXPECT_EQ(wiki_.queries(), (std::vector<std::string>{"Tetris (video game)", "Tetris",
                                                         "Tetris Game Boy video game"}));
}

TEST_F(RetroDescriptions, NothingFoundIsNullAndAskedAgain) {
    EXPECT_EQ(describe("odd"), Json(nullptr)); // a system not in the table: two blanks
    EXPECT_EQ(wiki_.queries(),
              (std::vector<std::string>{"Odd (video game)", "Odd", "Odd  video game"}));
    wiki_.fail_with(500);
    EXPECT_EQ(describe("odd"), Json(nullptr));
    // Three more queries: the earlier null wasn't cached, and a server error doesn't stop the
    // remaining queries or reach the caller as an error.
    EXPECT_EQ(wiki_.queries().size(), 6u);
    EXPECT_FALSE(fs::exists(rig_.retro() / "descriptions.json"));
    EXPECT_TRUE(retro_events().empty());

    // An id that isn't in the library gives null without any query, as the count below shows.
    EXPECT_EQ(describe("not-in-the-library"), Json(nullptr));
    EXPECT_EQ(wiki_.queries().size(), 6u);
    EXPECT_EQ(rig_.call("retro.describe"), tl::unexpected(std::string("missing id")));
}

TEST(RetroDescriptionAnswers, PickTheFirstQualifyingPageByRank) {
    // Wraps the pages in the shape of a query answer, so that the cases give just the part that
    // varies.
    const auto answer = [](const char* pages) {
        return Json{{"query", {{"pages", Json::parse(pages)}}}};
    };
    // A title fits when either key holds the other: "Super Mario World 2" fits "Super Mario
    // World", and "Mario" fits "Super Mario". An empty page title doesn't fit a game that has a
    // key. The "may refer to" test minds case, unlike the one for "game".
    struct Case {
        Json answer;
        const char* title;
        std::optional<std::string> text;
    } cases[] = {
        {answer(R"({"2": {"index": 2, "title": "Game", "extract": "second game"},
                    "1": {"index": 1, "title": "Game", "extract": "first game"}})"),
         "Game", "first game"},
        {answer(R"({"1": {"title": "Game", "extract": "A Game"},
                    "2": {"title": "Game", "extract": "B game"}})"),
         "Game", "A Game"}, // equal ranks keep the answer's order
        {answer(R"({"1": {"title": "Super Mario World 2", "extract": "a game"}})"),
         "Super Mario World", "a game"}, // the page's key holds the game's
        {answer(R"({"1": {"title": "Mario", "extract": "a game"}})"), "Super Mario", "a game"},
        {answer(R"({"1": {"title": "", "extract": "a game"}})"), "Super Mario", std::nullopt},
        {answer(R"({"1": {"extract": "a game"}})"), "Super Mario", std::nullopt},
        {answer(R"({"1": {"extract": "a game"}})"), "(Untitled)", "a game"}, // both keys empty
        {answer(R"({"1": {"title": "Game", "extract": 7}})"), "Game", std::nullopt},
        {answer(R"({"1": {"title": "Game", "extract": "Game may refer to: a game"}})"), "Game",
         std::nullopt},
        {answer(R"({"1": {"title": "Game", "extract": "Game May Refer To: a game"}})"), "Game",
         "Game May Refer To: a game"},
        {answer(R"([])"), "Game", std::nullopt},
        {Json{{"query", 1}}, "Game", std::nullopt},
        {Json::array(), "Game", std::nullopt},
    };
    // Answers of the wrong shape, such as a number for "query" or an array at the top, must give
    // no text rather than throw.
    for (const auto& c : cases)
        EXPECT_EQ(description_from_answer(c.answer, c.title), c.text) << c.answer.dump();
}

} // namespace
} // namespace vt::retro
