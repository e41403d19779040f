// The PC-games area in a started core: "pcgames.state" answers the state object built from the
// state file at start-up, and "pcgames.setInstallDir" saves and posts; an installer left running
// by a core that was killed (a child process) is ended by the next core on its folder.
#include "pcgames/tool_mark.h"
#include "pcgames_rig.h"
#include "support/child_core.h"
#include "support/core_rig.h"
#include "support/pcgames/fake_tools.h"
#include "support/reply.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace vt {
namespace {

using test::pcgames_events;
using test::slurp;
using test::touch;
namespace fs = std::filesystem;

TEST(PcGamesInCore, AnswersTheStateAndSavesTheInstallFolder) {
    test::PcGamesRig rig;
    touch(rig.state_file(),
          R"({"queue":[{"store":"gog","id":"1","title":"Ys","status":"running","added":5}]})");
    ::setenv("VANTREL_MDNS", "off", 1);
    test::start_core(rig.data(), rig.data().parent_path() / "cache", "0.3.12");

    const Json state = test::reply("pcgames.state", Json::object());
    ASSERT_EQ(state["ok"], true) << state.dump();
    const Json& v = state["v"];
    std::string keys;
    for (const auto& [key, value] : v.items())
        keys += key + " ";
    EXPECT_EQ(keys, "stores games downloads installDir toolDownloading ");
    ASSERT_EQ(v["stores"].size(), 4u);
    EXPECT_EQ(v["stores"][0]["id"], "epic");
    EXPECT_EQ(v["stores"][3]["id"], "steam");
    EXPECT_EQ(v["installDir"], (rig.data().parent_path() / "home/Games/Vantrel").string());
    EXPECT_EQ(v["downloads"][0]["status"], "paused");

    const Json set = test::reply("pcgames.setInstallDir", {{"path", "/mnt/games"}});
    ASSERT_EQ(set["ok"], true) << set.dump();
    EXPECT_TRUE(test::eventually([&] {
        return slurp(rig.state_file()).find(R"("installDir":"/mnt/games")") != std::string::npos;
    }));
    const auto text = slurp(rig.state_file());
    EXPECT_EQ(text.find(' '), std::string::npos) << text;
    EXPECT_NE(text.find(R"("status":"paused")"), std::string::npos) << text;
    // The change is posted (the start-up's own post of every state may come after it and show
    // it too; exactly one post per change is the unit tests' business).
    const auto events = pcgames_events();
    EXPECT_GE(std::count_if(events.begin(), events.end(),
                            [](const Json& e) { return e["installDir"] == "/mnt/games"; }),
              1);
    EXPECT_TRUE(test::first_update_check_ended());
}

TEST(PcGamesInCore, AFileWithADuplicateKeyStartsTheDefaultsAndIsKept) {
    test::PcGamesRig rig;
    const std::string bad = R"({"installDir":"/a","names":{},"installDir":"/b"})";
    touch(rig.state_file(), bad);
    ::setenv("VANTREL_MDNS", "off", 1);
    test::start_core(rig.data(), rig.data().parent_path() / "cache", "0.3.12");
    const Json state = test::reply("pcgames.state", Json::object());
    ASSERT_EQ(state["ok"], true) << state.dump();
    EXPECT_EQ(state["v"]["installDir"], (rig.data().parent_path() / "home/Games/Vantrel").string());
    EXPECT_EQ(slurp(rig.folder() / "state.json.bad"), bad);
    EXPECT_TRUE(test::first_update_check_ended());
}

constexpr const char* kChild = "PcGamesChildCore.Serve";

TEST(PcGamesChildCore, Serve) {
    if (!test::in_child_core()) GTEST_SKIP() << "only as a child core";
    test::serve_child_core();
}

bool alive(std::uint32_t pid) {
    const auto stat = "/proc/" + std::to_string(pid) + "/stat";
    return fs::exists(stat) && slurp(stat).find(") Z") == std::string::npos;
}

// The pids of the installers the fake legendary ran, in order.
std::vector<std::uint32_t> installers(const test::PcGamesRig& rig) {
    std::vector<std::uint32_t> out;
    for (const auto& call : test::fake_calls(rig.data() / "calls.jsonl"))
        if (call.contains("installer")) out.push_back(call["installer"].get<std::uint32_t>());
    return out;
}

// The installer logs through Python's logging, which passes over the broken pipe of a core that
// was killed, so it carries on writing into the game's folder: the next core ends it before the
// job can resume, and two never run at once.
TEST(PcGamesInCore, AKilledCoresInstallerIsEndedBeforeTheJobResumes) {
    test::PcGamesRig rig;
    touch(rig.state_file(), R"({"games":{"epic":[{"id":"A1","store":"epic","title":"Alpha"}]}})");
    test::install_fake_tools(rig.folder() / "bin");
    test::use_fake_files(rig.data(), {{"legendary install A1", {{"logging", true}}}});
    std::uint32_t first = 0;
    {
        test::ChildCore core(kChild, rig.data(), {{"VANTREL_MDNS", "off"}});
        Json reply;
        ASSERT_TRUE(test::eventually([&] {
            reply = core.call("pcgames.install", {{"store", "epic"}, {"id", "A1"}});
            return reply.value("e", "") != "PC Games isn't ready";
        }));
        ASSERT_EQ(reply["ok"], true) << reply.dump();
        ASSERT_TRUE(test::eventually(
            [&] { return !installers(rig).empty() && fs::exists(rig.folder() / "installer.json"); },
            std::chrono::seconds(20)));
        first = installers(rig).front();
        // The kill comes once the running job is on disk: a core killed before its save lands
        // leaves the job queued, and the next start takes it up by itself.
        ASSERT_TRUE(test::eventually([&] {
            const Json saved = Json::parse(slurp(rig.state_file()), nullptr, false);
            return saved.is_object() && saved.contains("queue") && !saved["queue"].empty() &&
                   saved["queue"][0].value("status", "") == "running";
        }));
        core.kill();
    }
    ASSERT_TRUE(alive(first)) << "the installer outlives the killed core";

    auto& state = rig.load();
    EXPECT_FALSE(alive(first));
    EXPECT_FALSE(fs::exists(rig.folder() / "installer.json"));
    EXPECT_EQ(state.saved.queue.at(0).status, pcgames::JobStatus::paused);
    EXPECT_EQ(rig.text("pcgames.resume", {{"store", "epic"}, {"id", "A1"}}), "null");
    ASSERT_TRUE(
        test::eventually([&] { return installers(rig).size() == 2; }, std::chrono::seconds(20)));
    const auto second = installers(rig).back();
    EXPECT_TRUE(alive(second));
    EXPECT_FALSE(alive(first));
    EXPECT_EQ(rig.text("pcgames.pause", {{"store", "epic"}, {"id", "A1"}}), "null");
    EXPECT_TRUE(test::eventually([&] { return !alive(second); }));
}

// The area's stop step at a clean shutdown: the installer's session ends, the job is paused as
// the next start finds it, and the queue takes nothing further.
TEST(PcGamesInCore, TheStopStepEndsTheRunningInstallerAndPausesItsJob) {
    test::PcGamesRig rig;
    touch(rig.state_file(), R"({"games":{"epic":[{"id":"A1","store":"epic","title":"Alpha"},)"
                            R"({"id":"B2","store":"epic","title":"Beta"}]}})");
    test::install_fake_tools(rig.folder() / "bin");
    test::use_fake_files(rig.data(), {{"legendary install A1", {{"logging", true}}}});
    auto& state = rig.load();
    EXPECT_EQ(rig.text("pcgames.install", {{"store", "epic"}, {"id", "A1"}}), "null");
    EXPECT_EQ(rig.text("pcgames.install", {{"store", "epic"}, {"id", "B2"}}), "null");
    ASSERT_TRUE(
        test::eventually([&] { return !installers(rig).empty(); }, std::chrono::seconds(20)));
    const auto installer = installers(rig).front();
    ASSERT_TRUE(test::eventually([&] { return fs::exists(rig.folder() / "installer.json"); }));
    pcgames::stop_pcgames(state);
    EXPECT_FALSE(alive(installer));
    EXPECT_FALSE(fs::exists(rig.folder() / "installer.json"));
    const auto text = rig.saved_text();
    EXPECT_NE(text.find(R"("id":"A1","title":"Alpha","art":null,"action":"install","path":null,)"
                        R"("status":"paused")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(R"("status":"queued")"), std::string::npos) << text;
    int installs = 0;
    for (const auto& call : test::fake_calls(rig.data() / "calls.jsonl"))
        installs +=
            call.contains("argv") && call["argv"].size() > 0 && call["argv"][0] == "install";
    EXPECT_EQ(installs, 1);
}

// A mark names its tool by pid and start time; anything else in the file is no mark.
TEST(PcGamesToolMark, TheMarkReadsBackAndOnlyAWholeOneIsAMark) {
    const pcgames::ToolMark mark{"epic:A1", 4242, 123456789};
    const auto back = pcgames::read_mark(pcgames::mark_text(mark));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key, "epic:A1");
    EXPECT_EQ(back->pid, 4242u);
    EXPECT_EQ(back->start, 123456789u);
    for (const char* text :
         {R"({"key":"k","pid":1,"start":2})", R"({"key":"k","pid":-5,"start":2})",
          R"({"key":"k","pid":7})", R"({"key":"k","pid":7,"pid":8,"start":2})", R"([1])", "{"})
        EXPECT_FALSE(pcgames::read_mark(text)) << text;
}

} // namespace
} // namespace vt
