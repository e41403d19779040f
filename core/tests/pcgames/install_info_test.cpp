// Install information per store over the fake tools: the sizes each store's answer gives, the
// GOG language and its "*" parts, sizes that aren't sizes, a store without a tool and "dir".
#include "pcgames/install_info.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

namespace vt::pcgames {
namespace {

using test::fake_calls;

// Sets up a rig whose store tools are fakes, and asks for install information through the same
// "pcgames.installInfo" request a caller would use. The answers come back as text and are compared
// with the text reply builds; the record of tool calls shows which arguments each store's tool was
// given. The GOG rules for language and sizes are also tested directly on parsed answers, without
// running a tool.
struct Info {
    test::PcGamesRig rig;
    StatePtr state;
    Info() {
        rig.load();
        state = rig.state();
        test::install_fake_tools(state->tools.binFolder);
        test::use_fake_files(rig.data());
    }
    // Asking about a Steam game can leave a fake daemon running. This body runs before the members
    // are destroyed, so the state's folder can still be used to find it.
    ~Info() { test::end_fake_steam_daemon(state->folder); }
    void scenario(const Json& s) { test::use_fake_files(rig.data(), s); }
    std::string info(const std::string& store, const std::string& id) {
        return rig.text("pcgames.installInfo", {{"store", store}, {"id", id}});
    }
    // The folder expected while no install folder has been set: the test's home lies beside the
    // rig's data folder.
    std::string dir() const { return (rig.data().parent_path() / "home/Games/Vantrel").string(); }
};

// An unknown size is written as null, neither left out nor given as 0. The result is compared as
// text, so the keys and their form must match the program's answer exactly.
std::string reply(std::optional<std::uint64_t> download, std::optional<std::uint64_t> disk,
                  const std::string& dir) {
    return Json({{"downloadSize", download ? Json(*download) : Json(nullptr)},
                 {"diskSize", disk ? Json(*disk) : Json(nullptr)},
                 {"dir", dir}})
        .dump();
}

TEST(PcGamesInstallInfo, EachStoreSaysItsSizesAndTheFolder) {
    Info i;
    // GOG: en-GB is the first English language; "*" plus its part.
    EXPECT_EQ(i.info("epic", "app0"), reply(1000, 2000, i.dir()));
    EXPECT_EQ(i.info("gog", "1207"), reply(120, 230, i.dir()));
    EXPECT_EQ(i.info("amazon", "amzn1"), reply(1000, 1000, i.dir())) << "disk falls back";
    EXPECT_EQ(i.info("steam", "440"), reply(5000, 7000, i.dir()));
    // The count taken here shows that an unknown store runs no tool, yet still gets an answer with
    // the folder and two null sizes.
    const auto before = fake_calls(i.rig.data() / "calls.jsonl").size();
    EXPECT_EQ(i.info("xbox", "1"), reply({}, {}, i.dir()));
    EXPECT_EQ(fake_calls(i.rig.data() / "calls.jsonl").size(), before) << "no tool for it";

    // The positions follow the order of the questions above: epic, gog, amazon. A new question put
    // before them would shift these indexes.
    const auto calls = fake_calls(i.rig.data() / "calls.jsonl");
    EXPECT_EQ(calls[0]["argv"], Json({"info", "app0", "--json"}));
    EXPECT_EQ(calls[1]["argv"],
              Json({"--auth-config-path", (i.state->folder / "gog" / "auth.json").string(), "info",
                    "1207", "--os", "windows"}));
    EXPECT_EQ(calls[2]["argv"], Json({"install", "--info", "--json", "amzn1"}));

    ASSERT_EQ(i.rig.text("pcgames.setInstallDir", {{"path", "/mnt/games"}}), "null");
    i.rig.saved_text();
    // The new folder shows up in the next answer, even for a store that has no tool.
    EXPECT_EQ(i.info("xbox", "1"), reply({}, {}, "/mnt/games"));
    EXPECT_EQ(i.rig.text("pcgames.installInfo", {{"store", "epic"}}), "error: missing id");
}

TEST(PcGamesInstallInfo, SizesThatArentSizesAreNull) {
    Info i;
    // For app1 a log line comes before the JSON and has to be passed over; 12.5 isn't whole and -4
    // is negative, so both sizes become null without failing the request. For amzn2 the download
    // size is a string and is dropped, while the disk size 5 stands, as each is judged by itself.
    i.scenario({{"legendary info app1 --json",
                 {{"stdout",
                   {"[cli] INFO: Getting info",
                    R"({"manifest":{"download_size":12.5,"disk_size":-4}})"}}}},
                {"nile install --info --json amzn2",
                 {{"answer", {{"download_size", "1000"}, {"disk_size", 5}}}}},
                {"legendary info app2 --json",
                 {{"stderr", {"[cli] ERROR: Game not found", "[cli] INFO: Bye"}}, {"exit", 1}}}});
    EXPECT_EQ(i.info("epic", "app1"), reply({}, {}, i.dir()));
    EXPECT_EQ(i.info("amazon", "amzn2"), reply({}, 5, i.dir()));
    // The message is taken from the ERROR line without its prefix, not from the INFO line that
    // follows it.
    EXPECT_EQ(i.info("epic", "app2"), "error: Game not found");
}

TEST(PcGamesInstallInfo, GogChoosesItsLanguageAndAddsTheParts) {
    struct Case {
        const char* answer;
        const char* language;
        std::optional<std::uint64_t> download, disk;
    };
    // First case: en-GB wins over de-DE although it is listed second, giving 100 + 20 = 120 and
    // 200 + 30 = 230. Second: with no languages it is en-US, and a total of 0 counts as unknown.
    // Third: the 7 is skipped and, with no English, the first string fr-FR is taken. Fourth: the
    // top-level 300 is used instead of the 100 under "*", while the disk size, missing at the top,
    // comes from "*".
    const std::vector<Case> cases = {
        {R"({"languages":["de-DE","en-GB"],"size":{"*":{"download_size":100,"disk_size":200},
            "en-GB":{"download_size":20,"disk_size":30},"de-DE":{"download_size":1}}})",
         "en-GB", 120, 230},
        {R"({"languages":[],"size":{"*":{"download_size":5,"disk_size":0}}})", "en-US", 5, {}},
        {R"({"languages":[7,"fr-FR","pl-PL"],"size":{"fr-FR":{"disk_size":9}}})", "fr-FR", {}, 9},
        {R"({"download_size":300,"size":{"*":{"download_size":100,"disk_size":1}}})", "en-US", 300,
         1},
    };
    for (const auto& c : cases) {
        const auto info = read_gog_info(Json::parse(c.answer));
        EXPECT_EQ(info.language, c.language) << c.answer;
        EXPECT_EQ(info.downloadSize, c.download) << c.answer;
        EXPECT_EQ(info.diskSize, c.disk) << c.answer;
    }
    // Names are trimmed and a blank one counts as missing. A languages value that is a string
    // instead of a list is ignored, so the result is en-US and not "en".
    const auto named = read_gog_info(
        Json::parse(R"({"folder_name":"  Ys Origin ","versionName":" ","languages":"en"})"));
    EXPECT_EQ(named.folderName, "Ys Origin");
    EXPECT_FALSE(named.versionName);
    EXPECT_EQ(named.language, "en-US");
}

} // namespace
} // namespace vt::pcgames
