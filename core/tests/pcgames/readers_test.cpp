// The store catalogue readers over JSON fixtures: which records are games, the pictures chosen,
// the store pages, installs and updates; Steam's list entries; the size and time texts.
#include "pcgames/amazon.h"
#include "pcgames/epic.h"
#include "pcgames/gog_library.h"
#include "pcgames/steam_library.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

// The app id is fixed to "App", so a title missing from the metadata comes out as "App", and an
// entry in `latest` matches only when its key names "App". A null `installed` stands for a game
// with no install record.
std::optional<Game> epic(const std::string& metadata, const Json* installed = nullptr,
                         const LatestVersions& latest = {}) {
    return epic_game_from_metadata("App", Json::parse(metadata), installed, latest);
}

TEST(PcGamesReaders, EpicSkipsWhatTheLibraryDoesntShow) {
    struct Case {
        std::string metadata;
        bool game;
    };
    // The namespace is trimmed before it is compared, and case counts: " ue " is skipped while
    // "UE" stays. One category outside games is enough to skip a record, but the platform list
    // skips only when it holds nothing besides the phone systems, so an empty list passes. A null
    // mainGameItem counts as absent, and metadata that is null altogether still gives a game.
    const Case cases[] = {
        {R"({"namespace":" ue "})", false},
        {R"({"namespace":"UE"})", true},
        {R"({"categories":[{"path":"games"},{"path":"mods"}]})", false},
        {R"({"categories":[{"path":"games"}]})", true},
        {R"({"releaseInfo":[{"platform":["iOS","Android"]}]})", false},
        {R"({"releaseInfo":[{"platform":["iOS","Windows"]}]})", true},
        {R"({"releaseInfo":[{"platform":[]}]})", true},
        {R"({"mainGameItem":null})", true},
        {R"({"mainGameItem":{"id":"base"}})", false},
        {"null", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(epic(c.metadata).has_value(), c.game) << c.metadata;
}

TEST(PcGamesReaders, EpicPicturesTitleAndStorePage) {
    auto g = epic(R"({"title":"Big  Game é","keyImages":[
        {"type":"OfferImageWide","url":""},{"type":"DieselGameBox","url":"https://w"},
        {"type":"DieselGameBoxLogo","url":"https://logo"}],
        "customAttributes":{"ThirdPartyManagedApp":{"value":""},"CanRunOffline":{"value":"true"}},
        "developer":" Dev ","description":"Desc"})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->title, "Big  Game é");
    // The DieselGameBox picture fills neither the cover nor the background here, and the empty
    // OfferImageWide url leaves the background unset rather than set to an empty text.
    EXPECT_FALSE(g->artCover);
    EXPECT_FALSE(g->artBackground);
    EXPECT_EQ(g->artLogo, "https://logo");
    // An unset optional never equals "", so this also proves that the empty value was kept as a
    // set one.
    EXPECT_EQ(g->thirdParty, "");
    // The attribute holds the text "true", not a JSON boolean.
    EXPECT_TRUE(g->canRunOffline);
    EXPECT_EQ(g->developer, "Dev");
    // The title goes into the query percent-encoded byte by byte: both inner spaces survive as
    // %20%20, and é becomes its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(g->storeUrl, "https://store.epicgames.com/browse?q=Big%20%20Game%20%C3%A9");

    // With a single tall picture and no title, the picture serves as cover and square alike, and
    // the title falls back to the app id.
    g = epic(R"({"keyImages":[{"type":"DieselStoreFrontTall","url":"https://tall"}]})");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->title, "App");
    EXPECT_EQ(g->artCover, "https://tall");
    EXPECT_EQ(g->artSquare, "https://tall");
    EXPECT_FALSE(g->artBackground);
    EXPECT_FALSE(g->canRunOffline);
    EXPECT_FALSE(g->installed);
}

TEST(PcGamesReaders, EpicInstallsAndUpdates) {
    // The key is the pair of app name and platform, so an install record must supply the platform
    // before its version can be looked up.
    const LatestVersions latest{{{"App", "Windows"}, "2.0"}};
    const Json same = Json::parse(
        R"({"install_path":"/g/app","install_size":77,"version":"2.0","platform":"Windows"})");
    auto g = epic("{}", &same, latest);
    EXPECT_TRUE(g->installed);
    EXPECT_EQ(g->installPath, "/g/app");
    EXPECT_EQ(g->installSize, 77u);
    EXPECT_FALSE(g->updateAvailable);
    // A size of -1 can't be held unsigned, so it is left unset while the rest of the record is
    // still used: "1.0" against "2.0" flags the update.
    const Json older = Json::parse(R"({"version":"1.0","platform":"Windows","install_size":-1})");
    g = epic("{}", &older, latest);
    EXPECT_TRUE(g->updateAvailable);
    EXPECT_FALSE(g->installSize);
    // Without a platform no latest version is found, so no update is reported even though "1.0"
    // differs from "2.0".
    const Json no_platform = Json::parse(R"({"version":"1.0"})");
    EXPECT_FALSE(epic("{}", &no_platform, latest)->updateAvailable);
    // App is listed twice and ends up with "3", X has no build_version and gets no entry, and Mac
    // adds nothing because its value is an object instead of a list.
    EXPECT_EQ(
        epic_latest_versions(Json::parse(
            R"({"Windows":[{"app_name":"App","build_version":"1"},{"app_name":"App","build_version":"3"},{"app_name":"X"}],"Mac":{}})")),
        (LatestVersions{{{"App", "Windows"}, "3"}}));
}

TEST(PcGamesReaders, GogReleases) {
    // A null visible_in_library doesn't hide the release. The title is trimmed, but the summary
    // keeps its spaces.
    const Json release = Json::parse(R"({"type":"game","title":{"*":" Ys "},"summary":{"*":" s "},
        "game":{"visible_in_library":null,
                "background":{"url_format":"https://img/bg{formatter}.{ext}"},
                "developers":[{"name":"Falcom"},{"name":" "},{"name":"XSEED"}]}})");
    auto g = gog_game_from_release("123", release);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->title, "Ys");
    // With only a background given, that picture also fills the cover and the square, while the
    // logo stays unset. In the url, {formatter} is replaced by nothing and {ext} by webp.
    EXPECT_EQ(g->artCover, "https://img/bg.webp");
    EXPECT_EQ(g->artSquare, "https://img/bg.webp");
    EXPECT_EQ(g->artBackground, "https://img/bg.webp");
    EXPECT_FALSE(g->artLogo);
    // The blank name is dropped before joining, so no empty entry is left between the commas.
    EXPECT_EQ(g->developer, "Falcom, XSEED");
    EXPECT_EQ(g->description, " s ");
    EXPECT_EQ(g->storeUrl, "https://www.gog.com/game/123");
    EXPECT_TRUE(g->canRunOffline);
    // The type dlc is refused. A release title that is blank after trimming is refused too, even
    // though the game's own title is "G". The third is refused for visible_in_library being false,
    // since the type mod is accepted below.
    for (const char* text :
         {R"({"type":"dlc","title":{"*":"x"}})",
          R"({"type":"game","title":{"*":"  "},"game":{"title":{"*":"G"}}})",
          R"({"type":"mod","game":{"visible_in_library":false,"title":{"*":"G"}}})"})
        EXPECT_FALSE(gog_game_from_release("1", Json::parse(text))) << text;
    // No release title is given at all, so the game's title is enough here. The logo serves as
    // cover and the vertical cover as square, both with jpg for {ext}, and neither is used as
    // background.
    auto logo = gog_game_from_release("1", Json::parse(R"({"type":"mod","game":{"title":{"*":"G"},
        "logo":{"url_format":"l{formatter}.{ext}"},"vertical_cover":{"url_format":"v.{ext}"}}})"));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->artCover, "l.jpg");
    EXPECT_EQ(logo->artSquare, "v.jpg");
    EXPECT_FALSE(logo->artBackground);
    // Text and whole numbers both come back as text, negative ones included. A fraction is
    // refused, and so is 18446744073709551615, which lies above the signed 64-bit range.
    EXPECT_EQ(gog_external_id(Json::parse(R"({"external_id":123})")), "123");
    EXPECT_EQ(gog_external_id(Json::parse(R"({"external_id":"123"})")), "123");
    EXPECT_EQ(gog_external_id(Json::parse(R"({"external_id":-4})")), "-4");
    EXPECT_FALSE(gog_external_id(Json::parse(R"({"external_id":1.5})")));
    EXPECT_FALSE(gog_external_id(Json::parse(R"({"external_id":18446744073709551615})")));
}

TEST(PcGamesReaders, AmazonEntitlements) {
    // The map is keyed by the product's id, which is how an entitlement finds its install record.
    const std::map<std::string, Json> installed{
        {"a1", Json::parse(R"({"id":"a1","path":"/g/a1","size":5,"version":"v2"})")}};
    auto g = amazon_game_from_entitlement(
        Json::parse(R"({"id":"outer","product":{"id":"a1","productDetail":{"iconUrl":"icon",
            "details":{"backgroundUrl1":"b1","logoUrl":"logo","developer":"Dev"}}}})"),
        installed, {"a1"});
    ASSERT_TRUE(g);
    // The product's id wins over the outer one; taking "outer" would miss the install record and
    // the update set, both of which hold "a1".
    EXPECT_EQ(g->id, "a1");
    EXPECT_EQ(g->title, "???");
    EXPECT_EQ(g->artCover, "icon");
    EXPECT_EQ(g->artSquare, "icon");
    EXPECT_EQ(g->artBackground, "b1");
    EXPECT_EQ(g->installPath, "/g/a1");
    EXPECT_EQ(g->installSize, 5u);
    EXPECT_TRUE(g->updateAvailable);
    EXPECT_EQ(g->storeUrl, "https://gaming.amazon.com");
    // This product has no id of its own, so the outer "b2" is used. It is in the update set but
    // not in the installed map.
    auto other = amazon_game_from_entitlement(Json::parse(R"({"id":"b2","product":{"title":"B"}})"),
                                              installed, {"b2"});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->id, "b2");
    EXPECT_FALSE(other->installed);
    EXPECT_FALSE(other->updateAvailable); // an update only for an installed game
    EXPECT_FALSE(amazon_game_from_entitlement(Json::parse(R"({"product":{"title":"x"}})"), {}, {}));
    // An id a tool would read as an option never becomes a game.
    EXPECT_FALSE(amazon_game_from_entitlement(
        Json::parse(R"({"product":{"id":"--base-path=/x","title":"x"}})"), {}, {}));
}

TEST(PcGamesReaders, SteamEntries) {
    auto g = steam_game_from_entry(Json::parse(R"({"app_id":440})"));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->id, "440");
    EXPECT_EQ(g->title, "???");
    EXPECT_TRUE(g->canRunOffline);
    EXPECT_EQ(g->storeUrl, "https://store.steampowered.com/app/440");
    // The app id must be a whole number that isn't negative; the text "10" is refused even though
    // it reads as one.
    for (const char* id : {R"("10")", "-1", "1.5"})
        EXPECT_FALSE(steam_game_from_entry(Json::parse(std::string(R"({"app_id":)") + id + "}")))
            << id;
    g = steam_game_from_entry(Json::parse(R"({"app_id":10,"name":"CS","assets":{"header":"",
        "hero":"h"},"is_installed":1,"online_required":true,"playtime_forever_minutes":-3,
        "size_on_disk":9,"store_url":"https://x"})"));
    // The empty header counts as a set cover and also stands in for the missing capsule as the
    // square.
    EXPECT_EQ(g->artCover, "");
    EXPECT_EQ(g->artSquare, "");
    EXPECT_EQ(g->artBackground, "h");
    // is_installed must be a real boolean, so 1 doesn't count as installed. The size on disk is
    // read all the same.
    EXPECT_FALSE(g->installed);
    EXPECT_FALSE(g->canRunOffline);
    EXPECT_EQ(g->storePlaytime, -3);
    EXPECT_EQ(g->installSize, 9u);
    EXPECT_EQ(g->storeUrl, "https://x");
    // The fallback goes one way: a capsule alone fills the square but not the cover. A playtime of
    // 12.5 is no whole number and stays unset.
    g = steam_game_from_entry(Json::parse(R"({"app_id":10,"assets":{"capsule":"c"},
        "playtime_forever_minutes":12.5})"));
    EXPECT_EQ(g->artSquare, "c");
    EXPECT_FALSE(g->artCover);
    EXPECT_FALSE(g->storePlaytime);
}

TEST(PcGamesReaders, SizeAndTimeTexts) {
    // The unit is chosen from the byte count before rounding: one byte short of a megabyte is
    // still KB, and 1023.999 then rounds up to 1024.
    EXPECT_EQ(format_size(1'048'575), "1024 KB");
    EXPECT_EQ(format_size(1'048'576), "1 MB");
    EXPECT_EQ(format_size(1'887'437), "2 MB");
    EXPECT_EQ(format_size(1'073'741'824), "1.0 GB");
    EXPECT_EQ(format_size(1'610'612'736), "1.5 GB");
    // A tie rounds to the even whole, as printf rounds it.
    const std::pair<std::uint64_t, const char*> ties[] = {
        {0, "0 KB"},
        {512, "0 KB"},
        {513, "1 KB"},
        {1'536, "2 KB"},
        {2'560, "2 KB"},
        {1'572'864, "2 MB"},
        {2'621'440, "2 MB"},
        {2'621'441, "3 MB"},
        {3'670'016, "4 MB"},
        {1'072'168'960, "1022 MB"},
        {1'073'741'823, "1024 MB"},
    };
    for (const auto& [bytes, text] : ties)
        EXPECT_EQ(format_size(bytes), text) << bytes;
    // 3,725 seconds are 3,600 + 120 + 5. Hours are not carried into days, so 360,000 seconds give
    // 100 hours.
    EXPECT_EQ(format_eta(3'725), "01:02:05");
    EXPECT_EQ(format_eta(59), "00:00:59");
    EXPECT_EQ(format_eta(360'000), "100:00:00");
}

} // namespace
} // namespace vt::pcgames

namespace vt::pcgames {
namespace {

TEST(PcGamesReaders, SteamProgressLines) {
    // The same job takes every event below, so the later checks show which fields an event clears
    // and which it keeps.
    Download job;
    EXPECT_TRUE(parse_progress_event(
        R"( {"event":"progress","percent":42.5,"total_bytes":200,"bytes_downloaded":50,"speed_bps":5242880,"eta_seconds":3725} )",
        job));
    // A given percent is taken as it is, although 50 of 200 bytes would make 25.
    EXPECT_EQ(job.percent, 42.5);
    EXPECT_EQ(job.downloaded, "0 KB");
    // Speed is kept in units of 1,048,576 bytes: 5,242,880 / 1,048,576 = 5.0.
    EXPECT_EQ(job.speed, 5.0);
    EXPECT_EQ(job.eta, "01:02:05");
    EXPECT_EQ(job.size, 200u);
    EXPECT_TRUE(parse_progress_event(
        R"({"event":"progress","total_bytes":400,"bytes_downloaded":100,"eta_seconds":1.5})", job));
    // With no percent in the event it is worked out: 100 of 400 bytes give 25.0. The missing speed
    // and the fractional eta clear the values set by the event before.
    EXPECT_EQ(job.percent, 25.0);
    EXPECT_FALSE(job.speed);
    EXPECT_FALSE(job.eta);
    EXPECT_EQ(job.size, 200u); // a size once set stays
    EXPECT_TRUE(parse_progress_event(R"({"event":"progress","total_bytes":0})", job));
    // A total of zero gives nothing to divide by, so the percent is cleared, yet the line still
    // counts as a progress event.
    EXPECT_FALSE(job.percent);
    // A refused line must leave the job untouched, so the copy is compared after plain text, an
    // array, a wrongly cased event, a missing event and broken JSON.
    const Download before = job;
    for (const char* line : {"Downloading 5%", R"([{"event":"progress"}])",
                             R"({"event":"Progress"})", R"({"percent":1})", "{broken"})
        EXPECT_FALSE(parse_progress_event(line, job)) << line;
    EXPECT_EQ(job, before);
}

} // namespace
} // namespace vt::pcgames
