// The "remotes." rows in a started core, reached as the interface reaches them: the state the
// settings page draws, "remotes.json" after each change, and the lines of the remote log.
#include "dispatch/bridge.h"
#include "remotes/commands.h"
#include "remotes/log.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/reply.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vt {
namespace {

using test::Capture;
using test::reply;
namespace fs = std::filesystem;

// The id joins bus, vendor, product and lower-cased name. Its hexadecimal parts are the decimal
// numbers in the stored profile below: 0x0955 is 2389 and 0x7214 is 29204.
const std::string kStored = "bluetooth:0955:7214:shield remote";

// The "remotes" states posted so far.
std::vector<Json> states() {
    std::vector<Json> out;
    for (const auto& t : Capture::instance().texts()) {
        Json m = Json::parse(t);
        // Nothing in this fixture clears the capture, so the list keeps growing over the suite and
        // the tests compare its size with a count taken earlier. A message without "n" compares as
        // null and is skipped.
        if (m["t"] == "e" && m["n"] == "remotes") out.push_back(m["v"]);
    }
    return out;
}

// The result points into the state passed in, so that state must outlive it: keep a named copy, or
// use the pointer within the one expression. Null means the id isn't listed.
const Json* device(const Json& state, const std::string& id) {
    for (const auto& d : state["devices"])
        if (d["id"] == id) return &d;
    return nullptr;
}

class RemotesInCore : public testing::Test {
  protected:
    // Runs once, so the tests share one core and whatever profiles and learning an earlier test
    // left. The file must be written and the poster set before the core starts, or the start-up
    // read finds no profile and its post isn't captured.
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir();
        fs::create_directories(*dir_ / "data");
        test::spit(
            *dir_ / "data" / "remotes.json",
            R"({"devices":{")" + kStored +
                R"(":{"name":"SHIELD Remote","vendor":2389,"product":29204,"bus":"bluetooth",)"
                R"("mappings":{"consumer:00cd":"play"},"seen":["consumer:00cd"]}}})");
        bridge::set_poster(&Capture::post);
        bridge::set_port(6);
        test::start_core(*dir_ / "data", *dir_ / "cache", "0.3.12");
        ASSERT_TRUE(test::first_update_check_ended());
    }
    static fs::path file() { return *dir_ / "data" / "remotes.json"; }
    // A refusal is reported with its request but doesn't stop the test; the caller then goes on
    // with a null if the reply has no "v".
    static Json ok(const std::string& name, const Json& args) {
        Json r = reply(name, args);
        EXPECT_EQ(r["ok"], true) << name << " " << args.dump() << ": " << r.dump();
        return r["v"];
    }
    static std::string failure(const std::string& name, const Json& args) {
        Json r = reply(name, args);
        EXPECT_EQ(r["ok"], false) << r.dump();
        return r.value("e", std::string());
    }
    // Reads the file anew on each call, so it shows what was saved and not what the core holds in
    // memory.
    static Json file_devices() { return Json::parse(test::slurp(file()))["devices"]; }
    static inline test::ScratchDir* dir_ = nullptr;
};

TEST_F(RemotesInCore, ListsWhatStartUpReadAndEachChangeIsSavedAndPosted) {
    // The stored profile was read at start-up and posted; the list replies the same value.
    const Json listed = ok("remotes.list", Json::object());
    // back() on an empty vector is undefined, so this has to stop the test.
    ASSERT_FALSE(states().empty());
    EXPECT_EQ(states().back(), listed);
    const Json* stored = device(listed, kStored);
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["profile"], "NVIDIA SHIELD Remote");
    EXPECT_EQ((*stored)["buttons"][0]["action"], "play");
    // The count is exact: adding an action means changing it here.
    EXPECT_EQ(listed["actions"].size(), 27u);

    // Refusals change nothing and post nothing.
    const auto posted = states().size();
    // The rows also fix the order of the checks: id, then code, then action. Without an id the
    // unknown "Search" still gives "missing id", and with an id but no code it gives "missing
    // code". Action names must match exactly, so a capital or a trailing space is refused, while a
    // blank id counts as missing.
    const std::pair<Json, std::string> refusals[] = {
        {{{"id", "d"}, {"code", "key:up"}, {"action", "Search"}}, "unknown action Search"},
        {{{"id", "d"}, {"code", "key:up"}, {"action", "settings "}}, "unknown action settings "},
        {Json::object(), "missing id"},
        {{{"code", "key:up"}, {"action", "Search"}}, "missing id"},
        {{{"id", "  "}, {"code", "key:up"}, {"action", "up"}}, "missing id"},
        {{{"id", "d"}, {"action", "Search"}}, "missing code"},
        {{{"id", "d"}, {"code", "key:up"}}, "missing action"},
    };
    for (const auto& [args, text] : refusals)
        EXPECT_EQ(failure("remotes.setAction", args), text) << args.dump();
    EXPECT_EQ(failure("remotes.setRemote", Json::object()), "missing id");
    EXPECT_EQ(failure("remotes.reset", Json::object()), "missing id");
    EXPECT_EQ(failure("remotes.forget", {{"id", ""}}), "missing id");
    EXPECT_EQ(ok("remotes.list", Json::object()), listed);
    EXPECT_EQ(states().size(), posted);
    EXPECT_FALSE(file_devices().contains("d"));

    // An assignment on a device never seen: listed as "Remote", stored, posted.
    EXPECT_EQ(ok("remotes.setAction", {{"id", "d"}, {"code", "key:up"}, {"action", "search"}}),
              nullptr);
    EXPECT_EQ(states().size(), posted + 1);
    // Needs a name of its own because d points into it.
    const Json after = states().back();
    const Json* d = device(after, "d");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["name"], "Remote");
    EXPECT_EQ((*d)["buttons"][0]["action"], "search");
    EXPECT_EQ(file_devices()["d"]["mappings"], Json({{"key:up", "search"}}));
    // "system" on a code without an entry still records it, saves and posts.
    ok("remotes.setAction", {{"id", "d"}, {"code", "key:f5"}, {"action", "system"}});
    // The codes aren't kept in order of arrival: "key:f5" came second and stands first.
    EXPECT_EQ(file_devices()["d"]["seen"], Json({"key:f5", "key:up"}));
    EXPECT_EQ(file_devices()["d"]["mappings"], Json({{"key:up", "search"}}));
    EXPECT_EQ(states().size(), posted + 2);

    // The remote choice: "TRUE" sets it; no value, or a number, clears it.
    const std::pair<Json, Json> choices[] = {
        {{{"id", "d"}, {"remote", "TRUE"}}, true},
        {{{"id", "d"}, {"remote", false}}, false},
        {{{"id", "d"}}, nullptr},
        {{{"id", "d"}, {"remote", true}}, true},
        {{{"id", "d"}, {"remote", 1}}, nullptr},
    };
    for (const auto& [args, choice] : choices) {
        ok("remotes.setRemote", args);
        // Even with the choice false the device is still listed here, while it has its mapping;
        // after the reset below, the same choice leaves it out.
        EXPECT_EQ((*device(states().back(), "d"))["remoteChoice"], choice) << args.dump();
        EXPECT_EQ(file_devices()["d"].value("remote", Json()), choice) << args.dump();
    }

    // Reset keeps a profile with a choice in the file with no mappings; forget removes it.
    ok("remotes.setRemote", {{"id", "d"}, {"remote", false}});
    ok("remotes.reset", {{"id", "d"}});
    EXPECT_EQ(file_devices()["d"]["mappings"], Json::object());
    EXPECT_EQ(device(states().back(), "d"), nullptr); // no longer a remote, not connected
    ok("remotes.forget", {{"id", "d"}});
    EXPECT_FALSE(file_devices().contains("d"));
    // Without a profile both still save: a file removed meanwhile is written again.
    for (const char* name : {"remotes.reset", "remotes.forget"}) {
        // With the file gone, only a real save can bring it back, and the stored profile in it
        // shows that the whole set is written, not just the id named.
        fs::remove(file());
        ok(name, {{"id", "nobody"}});
        EXPECT_TRUE(file_devices().contains(kStored)) << name;
    }
}

TEST_F(RemotesInCore, LearnStartsAndStopsAndFocusChangesNothing) {
    // The id needs no matching device: "x" has none. A blank or missing id ends learning, so the
    // last row also leaves it off for the checks that follow.
    const std::pair<Json, Json> learns[] = {{{{"id", "x"}}, "x"},
                                            {{{"id", "  "}}, nullptr},
                                            {{{"id", "*"}}, "*"},
                                            {Json::object(), nullptr}};
    for (const auto& [args, learning] : learns) {
        EXPECT_EQ(ok("remotes.learn", args), nullptr);
        EXPECT_EQ(states().back()["learning"], learning) << args.dump();
        EXPECT_EQ(ok("remotes.list", Json::object())["learning"], learning);
    }
    const auto posted = states().size();
    const Json before = ok("remotes.list", Json::object());
    // The write time also catches a save that would write the same content again.
    const auto saved = fs::last_write_time(file());
    for (const Json& args : {Json{{"focused", true}}, Json{{"focused", false}}, Json::object(),
                             Json{{"focused", "maybe"}}})
        EXPECT_EQ(ok("remotes.focus", args), nullptr);
    EXPECT_EQ(ok("remotes.list", Json::object()), before);
    EXPECT_EQ(states().size(), posted);
    EXPECT_EQ(fs::last_write_time(file()), saved);
}

TEST_F(RemotesInCore, TheInterfacesLogLinesCannotForgeLinesOfTheirOwn) {
    // The process id tells this run's line from those an earlier run may have left in the log.
    const std::string mark = "mark-" + std::to_string(::getpid());
    EXPECT_EQ(ok("remotes.log", {{"line", mark + " one\r\n12:00:00.000 gone forged"}}), nullptr);
    EXPECT_EQ(ok("remotes.log", Json::object()), nullptr);
    const std::string log = test::slurp(*remotes::log_path());
    const auto at = log.find(mark);
    ASSERT_NE(at, std::string::npos);
    // The subtraction below is unsigned and would wrap round if fewer than the four characters of
    // "app " came before the mark.
    ASSERT_GE(at, 4u);
    EXPECT_EQ(log.substr(at - 4, log.find('\n', at) - (at - 4)),
              "app " + mark + " one  12:00:00.000 gone forged");
}

TEST(RemotesLogLine, PrefixesAppAndTurnsLineBreaksIntoSpaces) {
    // Each break character gives one space, so the closing "\r\n" leaves two.
    const std::pair<const char*, const char*> cases[] = {
        {"", "app "}, {"focus moved", "app focus moved"}, {"a\nb\rc\r\n", "app a b c  "}};
    for (const auto& [line, logged] : cases)
        EXPECT_EQ(remotes::app_log_line(line), logged);
}

} // namespace
} // namespace vt
