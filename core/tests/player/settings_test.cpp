// The player settings and the subtitle choices through their command rows, on a real
// "prefs.json" in a private folder, with the posted events captured.
#include "player/commands.h"
#include "player/settings.h"

#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "runtime/async.h"
#include "store/prefs_store.h"
#include "support/capture.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <optional>

namespace vt {
namespace {

using test::Capture;

// Every key's default, in the order "player.settings" answers them.
constexpr const char* kDefaults =
    R"({"subtitleSize":44,"subtitleColor":"#FFFFFF","subtitleBackground":0.0,)"
    R"("subtitlePosition":48,"subtitleBold":true,"subtitleLanguage":"eng",)"
    R"("subtitleStart":"remember","skipIntro":"button","upNext":true,"upNextSeconds":10,)"
    R"("nightMode":false,"discord":true,"audioLanguage":"eng","hideSpoilers":false,)"
    R"("episodeAlerts":true,"uiZoom":1.0,"externalPlayer":"","externalPlayerPath":"",)"
    R"("streamInfo":false,"contentWarnings":true,"matchRefreshRate":false,)"
    R"("hoverPreviews":true,"hoverTrailers":false,"theme":"dusk","trueBlack":false,)"
    R"("downloadFolder":"","autoSubSync":false,"torrentDirect":false,"cachedOnly":false,)"
    R"("autoplay":true})";

// Every change goes through the command rows, and results are read in three places: the answers,
// the posted events and the file on disk. A test that writes the file itself must call open
// afterwards, since the store read it when it was loaded.
class PlayerSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge::set_poster(&Capture::post);
        bridge::set_port(1);
        // The bridge and Capture outlive a single test. Without these two resets, events from an
        // earlier test could be counted here or affect what is posted.
        bridge::clear_last_events();
        Capture::instance().clear();
        open();
    }

    // The store as a fresh start finds the folder, with the player rows on it.
    void open() {
        // The rows get the store itself and not the shared pointer, so prefs_ must live as long as
        // table_ is used. Both are replaced together here, and prefs_ is declared first so that it
        // is destroyed last.
        prefs_ = store::load_prefs(dir_ / "prefs.json");
        auto table = std::make_shared<dispatch::CommandTable>();
        player::register_commands(*table, {*prefs_});
        table_ = table;
    }

    Outcome call(const std::string& name, Json args) {
        return async::block_on(
            dispatch::dispatch(table_, dispatch::Request{1, name, std::move(args), "default"}));
    }
    // "ok" or the failure text.
    std::string set(const std::string& key, const std::optional<Json>& value) {
        // Without a value the key is left out of the arguments altogether, while a JSON null is
        // sent as an explicit null.
        Json args = {{"key", key}};
        if (value) args["value"] = *value;
        auto r = call("player.set", args);
        return r ? "ok" : r.error();
    }
    // Returned as text so that comparisons cover the order of the keys and the way numbers are
    // written, not just the values.
    std::string settings_text() {
        auto r = call("player.settings", Json::object());
        EXPECT_TRUE(r.has_value());
        return r ? json::dump(*r) : "";
    }
    // Picks the settings events out of everything captured, in the order they were posted.
    std::vector<std::string> posted_settings() {
        std::vector<std::string> out;
        for (auto& text : Capture::instance().texts()) {
            Json message = Json::parse(text);
            if (message["n"] == "playerSettings") out.push_back(json::dump(message["v"]));
        }
        return out;
    }
    // Read from disk at each call, so the checks see what was really saved and not what the store
    // holds in memory.
    Json file() { return Json::parse(test::slurp(dir_ / "prefs.json")); }

    test::ScratchDir dir_;
    std::shared_ptr<store::PrefsStore> prefs_;
    std::shared_ptr<const dispatch::CommandTable> table_;
};

TEST_F(PlayerSettings, AFreshFileAnswersTheDefaultsInTableOrder) {
    EXPECT_EQ(settings_text(), kDefaults);
    // A "player" entry of another kind counts as empty.
    for (const char* saved : {"null", "[1,2]", "\"theme\""}) {
        test::spit(dir_ / "prefs.json", std::string(R"({"player":)") + saved + "}");
        open();
        // saved_settings gives the raw stored entry, whatever its kind, while the command merges
        // it over the defaults.
        EXPECT_EQ(json::dump(player::player_settings::saved_settings(*prefs_)), saved);
        EXPECT_EQ(settings_text(), kDefaults) << saved;
    }
}

TEST_F(PlayerSettings, SetValidatesEveryKeyByItsRule) {
    // An empty value sends no "value" at all, which is a different case from JSON null.
    struct Case {
        const char* key;
        std::optional<Json> value;
        bool passes;
    };
    // The limits are inclusive: 20 and 96 pass for subtitleSize and 19 fails. Number settings take
    // whole and fractional numbers but no text, and flags take true or false but not 0 or 1. Named
    // choices are case-sensitive, so "Ocean" fails where "ocean" passes. audioLanguage takes
    // "original" or a code of two or three letters: "de" and "deu" pass, "d" and "germ" fail.
    // subtitleColor takes any text.
    const Case cases[] = {
        {"subtitleSize", 20, true},
        {"subtitleSize", 44.5, true},
        {"subtitleSize", 96, true},
        {"subtitleSize", 19, false},
        {"subtitleSize", "44", false},
        {"subtitleColor", "not a colour", true},
        {"subtitleColor", 1, false},
        {"subtitleBackground", 1, true},
        {"subtitleBackground", 1.01, false},
        {"subtitlePosition", 0, true},
        {"subtitlePosition", 401, false},
        {"subtitleBold", false, true},
        {"subtitleBold", "false", false},
        {"subtitleLanguage", "", true},
        {"subtitleLanguage", nullptr, false},
        {"subtitleStart", "off", true},
        {"subtitleStart", "Off", false},
        {"skipIntro", "auto", true},
        {"skipIntro", "always", false},
        {"upNext", false, true},
        {"upNext", 0, false},
        {"upNextSeconds", 3, true},
        {"upNextSeconds", 60.5, false},
        {"nightMode", true, true},
        {"nightMode", Json::array({true}), false},
        {"discord", false, true},
        {"discord", Json::object(), false},
        {"audioLanguage", "original", true},
        {"audioLanguage", "de", true},
        {"audioLanguage", "deu", true},
        {"audioLanguage", "", false},
        {"audioLanguage", "germ", false},
        {"audioLanguage", "d", false},
        {"hideSpoilers", true, true},
        {"hideSpoilers", 1, false},
        {"episodeAlerts", false, true},
        {"episodeAlerts", "no", false},
        {"uiZoom", 0.7, true},
        {"uiZoom", 1.8, true},
        {"uiZoom", 1, true},
        {"uiZoom", 0.69, false},
        {"uiZoom", "1.0", false},
        {"externalPlayer", "", true},
        {"externalPlayer", "mpc", true},
        {"externalPlayer", "VLC", false},
        {"externalPlayerPath", "/usr/bin/mpv", true},
        {"externalPlayerPath", false, false},
        {"streamInfo", true, true},
        {"streamInfo", nullptr, false},
        {"contentWarnings", false, true},
        {"contentWarnings", "true", false},
        {"matchRefreshRate", true, true},
        {"matchRefreshRate", 1.0, false},
        {"hoverPreviews", false, true},
        {"hoverPreviews", "", false},
        {"hoverTrailers", true, true},
        {"hoverTrailers", Json::array(), false},
        {"theme", "ocean", true},
        {"theme", "pink", false},
        {"theme", "Ocean", false},
        {"trueBlack", true, true},
        {"trueBlack", 0, false},
        {"downloadFolder", "/media/films", true},
        {"downloadFolder", 3, false},
        {"autoSubSync", true, true},
        {"autoSubSync", "on", false},
        {"torrentDirect", false, true},
        {"torrentDirect", 1, false},
        {"cachedOnly", true, true},
        {"cachedOnly", nullptr, false},
        {"autoplay", false, true},
        {"autoplay", std::nullopt, false}, // no value is null
        {"volume", 50, false},             // no setting
        {"_alerted", Json::array(), false},
    };
    // The cases share one store without a reset, so each is judged by the settings just before and
    // just after it.
    for (const auto& c : cases) {
        const std::string shown = c.value ? json::dump(*c.value) : "(none)";
        SCOPED_TRACE(std::string(c.key) + " = " + shown);
        const Json before = Json::parse(settings_text());
        const std::string outcome = set(c.key, c.value);
        const Json after = Json::parse(settings_text());
        if (c.passes) {
            EXPECT_EQ(outcome, "ok");
            // Compared as text because the JSON numbers 1 and 1.0 are equal as values. A uiZoom
            // set to 1 must come back as 1, just as it was given.
            EXPECT_EQ(json::dump(after[c.key]), json::dump(*c.value));
        } else {
            // The message quotes the value as JSON, for example upNext can't be set to 0. A
            // missing value is shown as null.
            EXPECT_EQ(outcome, std::string(c.key) + " can't be set to " +
                                   json::dump(c.value.value_or(nullptr)));
            EXPECT_EQ(json::dump(after), json::dump(before));
        }
        // Neither a refused key such as "volume" nor an accepted value changes the number of
        // settings answered.
        EXPECT_EQ(after.size(), 30u);
    }
    EXPECT_EQ(set("autoplay", std::nullopt), "autoplay can't be set to null");
    // The key is checked before the value, and a blank key counts as missing.
    EXPECT_EQ(call("player.set", {{"value", true}}).error(), "missing key");
    EXPECT_EQ(call("player.set", {{"key", "  "}, {"value", true}}).error(), "missing key");
}

TEST_F(PlayerSettings, SavedValuesMergeOverTheDefaultsAndStayInTheFile) {
    test::spit(dir_ / "prefs.json",
               R"({"player":{"theme":"pink","volume":3,"upNext":false,"uiZoom":"1.2"}})");
    open();
    // Of the four stored entries just upNext is both known and valid. "pink" and the text "1.2"
    // give way to the defaults, and volume is not listed.
    Json want = Json::parse(kDefaults);
    want["upNext"] = false;
    EXPECT_EQ(settings_text(), json::dump(want));
    // Null although the file holds 3: a key that is no setting reads as none.
    EXPECT_EQ(player::player_settings::get_setting(*prefs_, "volume"), Json(nullptr));
    EXPECT_EQ(player::player_settings::get_setting(*prefs_, "upNext"), Json(false));

    // A new key goes last; a set key keeps its place; unknown and invalid values stay.
    ASSERT_EQ(set("subtitleSize", 60), "ok");
    ASSERT_EQ(set("theme", "ocean"), "ok");
    // subtitleSize was set before theme but is new to the file, so it stands at the end, while
    // theme keeps the first place it had with its invalid value.
    const char* stored = R"({"theme":"ocean","volume":3,"upNext":false,"uiZoom":"1.2",)"
                         R"("subtitleSize":60})";
    EXPECT_EQ(json::dump(file()["player"]), stored);
    // Written with a two-space indent that python3's json reads the same.
    EXPECT_NE(test::slurp(dir_ / "prefs.json").find("\n  \"player\": {\n    \"theme\": \"ocean\""),
              std::string::npos);
    // A second JSON reader checks the file. With compact separators python writes the entry in the
    // form of `stored`, so the texts can be compared directly, key order included.
    test::ScratchDir out;
    ASSERT_EQ(test::run_program({"python3", "-c",
                                 "import json,sys\n"
                                 "v=json.load(open(sys.argv[1]))['player']\n"
                                 "open(sys.argv[2],'w').write(json.dumps(v,separators=(',',':')))",
                                 (dir_ / "prefs.json").string(), (out / "player.json").string()}),
              0);
    EXPECT_EQ(test::slurp(out / "player.json"), stored);
}

TEST_F(PlayerSettings, AChangeSavesAndPostsOnceAndTheSameValueOnlySaves) {
    ASSERT_EQ(set("theme", "ocean"), "ok");
    // The count of saves after the first change. The same value again must raise it by exactly
    // one, although no further event goes out.
    const auto saves = prefs_->generation.load();
    ASSERT_EQ(set("theme", "ocean"), "ok");
    EXPECT_EQ(prefs_->generation.load(), saves + 1);
    Json want = Json::parse(kDefaults);
    want["theme"] = "ocean";
    // One event for two accepted calls, and it carries the full merged settings rather than the
    // changed key alone.
    EXPECT_EQ(posted_settings(), std::vector<std::string>{json::dump(want)});
    // A refused value posts nothing.
    ASSERT_NE(set("theme", "pink"), "ok");
    EXPECT_EQ(posted_settings().size(), 1u);
}

// The start-up reads torrentDirect as on exactly when get_setting gives JSON true.
TEST_F(PlayerSettings, TorrentDirectSurvivesARestartAndOnlyTrueTurnsItOn) {
    // Goes through prefs_ at each call, so after open it reads the newly loaded store. The
    // comparison is with JSON true, which the text "true" does not equal.
    const auto on = [&] {
        return player::player_settings::get_setting(*prefs_, "torrentDirect") == Json(true);
    };
    ASSERT_EQ(set("torrentDirect", true), "ok");
    EXPECT_TRUE(on());
    open(); // a restart on the same folder
    EXPECT_TRUE(on());
    // Saved as a real JSON true, which is what the check after the restart depends on.
    EXPECT_EQ(file()["player"]["torrentDirect"], Json(true));

    ASSERT_EQ(set("torrentDirect", false), "ok");
    EXPECT_FALSE(on());
    // Text in place of a flag is invalid, so the default, false, applies.
    test::spit(dir_ / "prefs.json", R"({"player":{"torrentDirect":"true"}})");
    open();
    EXPECT_FALSE(on());
}

TEST_F(PlayerSettings, SubtitleChoicesKeepThreeHundredTitlesInTheirOrder) {
    // Starts from a stored null, which has to count as an empty list of choices for the first call
    // to work.
    test::spit(dir_ / "prefs.json", R"({"subtitle_choice":null})");
    open();
    for (int i = 1; i <= 300; ++i)
        ASSERT_TRUE(call("subtitles.setChoice",
                         {{"metaId", "tt" + std::to_string(i)}, {"language", "eng"}}));
    // Choosing again for a known title neither moves it nor removes one.
    ASSERT_TRUE(call("subtitles.setChoice", {{"metaId", "tt1"}, {"language", "fre"}}));
    // tt1 to tt300 fill the list exactly, and the second choice for tt1 changes its language
    // without adding an entry.
    EXPECT_EQ(file()["subtitle_choice"].size(), 300u);
    EXPECT_EQ(file()["subtitle_choice"].begin().key(), "tt1");
    // The 301st title pushes out the one chosen first; the rest keep their order.
    ASSERT_TRUE(call("subtitles.setChoice", {{"metaId", "tt301"}, {"language", 7}}));
    // A copy of the file's entry, taken once so that the size and both ends are read from the same
    // state.
    const Json choices = file()["subtitle_choice"];
    ASSERT_EQ(choices.size(), 300u);
    // The order is that of the first choice, not of the latest one: tt1 was chosen again just
    // before and is still the one that goes, leaving tt2 in front.
    EXPECT_EQ(choices.begin().key(), "tt2");
    EXPECT_EQ((--choices.end()).key(), "tt301");
    EXPECT_FALSE(choices.contains("tt1"));

    // The number 7 was given as the language and is read back as the text "7". The title that was
    // pushed out reads as null.
    const std::pair<Json, Json> reads[] = {
        {{{"metaId", "tt301"}}, "7"},
        {{{"metaId", "tt1"}}, nullptr},
        {{{"metaId", "tt2"}}, "eng"},
    };
    for (const auto& [args, want] : reads)
        EXPECT_EQ(call("subtitles.choice", args).value(), want) << args.dump();

    // No language (or a blank one) is the empty text; a missing title fails.
    ASSERT_TRUE(call("subtitles.setChoice", {{"metaId", "tt2"}}));
    // An empty text differs from null: this title has a choice without a language, while a title
    // without an entry answers null.
    EXPECT_EQ(call("subtitles.choice", {{"metaId", "tt2"}}).value(), "");
    EXPECT_EQ(call("subtitles.setChoice", {{"language", "eng"}}).error(), "missing metaId");
    EXPECT_EQ(call("subtitles.choice", Json::object()).error(), "missing metaId");

    // A stored value that is no text reads as none.
    test::spit(dir_ / "prefs.json", R"({"subtitle_choice":{"tt9":["eng"]}})");
    open();
    EXPECT_EQ(call("subtitles.choice", {{"metaId", "tt9"}}).value(), Json(nullptr));
}

} // namespace
} // namespace vt
