// Signing in against the fake store tools: the web-page stores (their page addresses from the
// endpoint settings, the code through each tool, the account names and the refresh after), and
// Steam by password with a guard code and by QR code, its "pcgamesLogin" events, the guard
// answer, a refused second sign-in and a cancelled one.
#include "pcgames/refresh.h"
#include "pcgames/runner.h"
#include "pcgames/signin.h"
#include "pcgames_rig.h"
#include "runtime/clock.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

#include <future>

namespace vt::pcgames {
namespace {

using test::fake_calls;

// The "pcgamesLogin" events posted since the rig was made, oldest first.
std::vector<Json> login_events() {
    std::vector<Json> out;
    for (const auto& text : test::Capture::instance().texts()) {
        auto message = Json::parse(text, nullptr, false);
        if (message.is_object() && message.value("n", "") == "pcgamesLogin")
            out.push_back(message["v"]);
    }
    return out;
}

// Whether any process's command line holds the text.
bool on_some_command_line(const std::string& text) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string line((std::istreambuf_iterator<char>(in)), {});
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

struct SignIn {
    test::PcGamesRig rig;
    StatePtr state;
    test::FakeServer web;
    SignIn() {
        rig.load();
        state = rig.state();
        test::install_fake_tools(state->tools.binFolder);
        test::use_fake_files(rig.data());
        web.on_get("/users/([0-9]+)", [](const test::WebRequest&, test::WebAnswer& res) {
            res.set(R"({"username":"ann"})", std::string(test::kUncompressedJson));
        });
        web.start();
        ::setenv("VANTREL_ENDPOINT_GOG_EMBED", web.base().c_str(), 1);
        for (auto name : {"GOG_LIBRARY", "GOG_GAMESDB", "GOG_AUTH", "EPIC_LOGIN"})
            ::setenv(("VANTREL_ENDPOINT_" + std::string(name)).c_str(), "http://127.0.0.1:1", 1);
    }
    ~SignIn() {
        settle();
        test::end_fake_steam_daemon(state->folder);
    }
    void scenario(const Json& s) { test::use_fake_files(rig.data(), s); }
    std::vector<Json> calls() const { return fake_calls(rig.data() / "calls.jsonl"); }
    // The argument lists the tool was run with.
    std::vector<Json> argvs(const std::string& tool) const {
        std::vector<Json> out;
        for (const auto& call : calls())
            if (call["tool"] == tool && call.contains("argv")) out.push_back(call["argv"]);
        return out;
    }
    std::vector<Json> stdin_lines() const {
        std::vector<Json> out;
        for (const auto& call : calls())
            if (call.contains("stdin")) out.push_back(call["stdin"]);
        return out;
    }
    std::optional<std::string> name(const std::string& store) {
        std::lock_guard guard(state->state_lock);
        auto it = state->saved.names.find(store);
        if (it == state->saved.names.end()) return std::nullopt;
        return it->second;
    }
    void settle() {
        EXPECT_TRUE(test::eventually([&] {
            std::lock_guard guard(state->runtime_lock);
            return state->runtime.refreshing.empty() && state->runtime.refreshAgain.empty();
        }));
    }
    bool refreshed(const std::string& store) {
        for (const auto& event : test::pcgames_events())
            for (const auto& entry : event["stores"])
                if (entry["id"] == store && entry["refreshing"] == true) return true;
        return false;
    }
    std::future<std::string> start(const std::string& command, Json args = Json::object()) {
        return std::async(std::launch::async,
                          [this, command, args] { return rig.text(command, args); });
    }
};

TEST(PcGamesSignIn, PageAddressesComeFromTheEndpointSettingsWithoutATool) {
    SignIn s;
    ::setenv("VANTREL_ENDPOINT_GOG_AUTH", "http://127.0.0.1:5/", 1);
    ::setenv("VANTREL_ENDPOINT_EPIC_LOGIN", "http://127.0.0.1:6", 1);
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "gog"}}),
              Json("http://127.0.0.1:5/auth?client_id=30512864713092846&redirect_uri="
                   "http%3A%2F%2F127.0.0.1%3A5%2Fon_login_success%3Forigin%3Dclient"
                   "&response_type=code&layout=galaxy")
                  .dump());
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "epic"}}),
              Json("http://127.0.0.1:6/epiclogin").dump());
    for (auto other : {"steam", "Epic", "arcade"}) {
        EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", other}}),
                  "error: This store signs in another way");
        EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", other}, {"code", "c"}}),
                  "error: This store signs in another way");
    }
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "  "}}), "error: missing store");
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "epic"}}), "error: missing code");
    EXPECT_TRUE(s.calls().empty());
}

TEST(PcGamesSignIn, AmazonUsesTheLastPagesValuesOnceWhateverTheOutcome) {
    SignIn s;
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "amazon"}, {"code", "c"}}),
              "error: Open Amazon's sign-in page again");
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "amazon"}}),
              Json("https://amazon.example/page/1").dump());
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "amazon"}}),
              Json("https://amazon.example/page/2").dump());
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "amazon"}, {"code", "  the-code \n"}}),
              "null");
    EXPECT_EQ(s.argvs("nile").back(),
              Json::array({"register", "--code", "the-code", "--code-verifier", "verifier-2",
                           "--serial", "serial-2", "--client-id", "client-2"}));
    EXPECT_EQ(s.name("amazon"), "Amazon Player");
    EXPECT_TRUE(s.refreshed("amazon"));
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "amazon"}, {"code", "again"}}),
              "error: Open Amazon's sign-in page again");
    s.settle();

    // A page without a verifier still registers; a refused code uses the page up as well.
    s.scenario({{"nile auth --login --non-interactive",
                 {{"stdout", {R"({"url":" u ","serial":"s","client_id":"c"})"}}}},
                {"nile register --code bad --code-verifier  --serial s --client-id c",
                 {{"stderr", {"ERROR: the code expired"}}, {"exit", 1}}}});
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "amazon"}}), Json(" u ").dump());
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "amazon"}, {"code", "bad"}}),
              "error: Amazon didn't accept the sign-in. The code expired");
    EXPECT_EQ(s.argvs("nile").back()[4], "");
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "amazon"}, {"code", "bad"}}),
              "error: Open Amazon's sign-in page again");
    EXPECT_EQ(s.name("amazon"), "Amazon Player");

    s.scenario({{"nile auth --login --non-interactive", {{"stderr", {"ERROR: no network"}}}}});
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "amazon"}}), "error: No network");
}

TEST(PcGamesSignIn, EpicNeedsNoLoginErrorAndItsUserFile) {
    SignIn s;
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "epic"}, {"code", " abc "}}), "null");
    EXPECT_EQ(s.argvs("legendary")[0], Json::array({"auth", "--code", "abc"}));
    EXPECT_EQ(s.name("epic"), "Epic Player");
    EXPECT_TRUE(s.refreshed("epic"));
    EXPECT_NE(s.rig.saved_text().find("Epic Player"), std::string::npos);
    s.settle();

    // The error text wins over a user file an earlier sign-in left.
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "epic"}, {"code", "refused"}}),
              "error: Epic didn't accept the sign-in. Logging in failed with the exchange code");
    EXPECT_EQ(s.name("epic"), "Epic Player");

    const auto user = (s.state->folder / "legendary" / "user.json").string();
    s.scenario(
        {{"legendary auth --code nameless", {{"write", {{user, R"({"account_id":"1"})"}}}}}});
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "epic"}, {"code", "nameless"}}), "null");
    EXPECT_EQ(s.name("epic"), std::nullopt);
}

TEST(PcGamesSignIn, GogRefusalDeletesTheSignInFileAndALostNameKeepsTheOldOne) {
    SignIn s;
    const auto auth = s.state->folder / "gog" / "auth.json";
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "gog"}, {"code", "good"}}), "null");
    EXPECT_EQ(s.argvs("gogdl")[0],
              Json::array({"--auth-config-path", auth.string(), "auth", "--code", "good"}));
    EXPECT_EQ(s.name("gog"), "ann");
    EXPECT_TRUE(s.refreshed("gog"));
    s.settle();

    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "gog"}, {"code", "refused"}}),
              "error: GOG didn't accept the sign-in. Try again.");
    EXPECT_FALSE(fs::exists(auth));
    EXPECT_EQ(s.name("gog"), "ann");

    // "error" false or null is a success; the name lookup failing leaves the old name.
    ::setenv("VANTREL_ENDPOINT_GOG_EMBED", "http://127.0.0.1:1", 1);
    for (auto answer : {R"({"error":false})", R"({"error":null})"}) {
        s.scenario({{"gogdl auth --code c", {{"stdout", {answer}}}}});
        EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "gog"}, {"code", "c"}}), "null")
            << answer;
        EXPECT_EQ(s.name("gog"), "ann");
        s.settle();
    }
    s.scenario({{"gogdl auth --code c", {{"stderr", {"Traceback: boom"}}, {"exit", 1}}}});
    EXPECT_EQ(s.rig.text("pcgames.loginCode", {{"store", "gog"}, {"code", "c"}}),
              "error: Traceback: boom");
}

TEST(PcGamesSteamSignIn, LineHandlerPostsTheFourProgressKinds) {
    test::PcGamesRig rig;
    struct Case {
        std::string line;
        Json event; // null: nothing posted
    };
    const std::vector<Case> cases = {
        {R"({"event":"qr_scanned","x":1})", {{"event", "qrScanned"}}},
        {R"(  {"event":"qr_challenge","url":"https://s.team/q"}  )",
         {{"event", "qr"}, {"url", "https://s.team/q"}}},
        {R"({"event":"qr_challenge","url":7})", {{"event", "qr"}, {"url", 7}}},
        {R"({"event":"qr_challenge"})", {{"event", "qr"}, {"url", nullptr}}},
        {R"({"event":"guard_required","type":"email"})", {{"event", "guard"}, {"kind", "email"}}},
        {R"({"event":"guard_required","type":2})", {{"event", "guard"}, {"kind", "device"}}},
        {R"({"event":"guard_required"})", {{"event", "guard"}, {"kind", "device"}}},
        {R"({"event":"awaiting_confirmation","message":{"a":1}})",
         {{"event", "confirm"}, {"message", {{"a", 1}}}}},
        {R"({"event":"progress","percent":3})", nullptr},
        {R"({"event":7})", nullptr},
        {R"({"logged_in":true})", nullptr},
        {R"(["qr_scanned"])", nullptr},
        {"Logging in…", nullptr},
    };
    for (const auto& c : cases) {
        test::Capture::instance().clear();
        forward_steam_login_event(c.line);
        const auto events = login_events();
        if (c.event.is_null()) {
            EXPECT_TRUE(events.empty()) << c.line;
        } else {
            ASSERT_EQ(events.size(), 1u) << c.line;
            EXPECT_EQ(events[0].dump(), c.event.dump()) << c.line; // members in order
        }
    }
}

TEST(PcGamesSteamSignIn, PasswordGoesThroughTheInputAndTheGuardCodeArrivesTrimmed) {
    SignIn s;
    const std::string password = "pw-Zq81-secret";
    EXPECT_EQ(s.rig.text("pcgames.steamGuard", {{"code", "1"}}), "false");
    auto login = s.start("pcgames.steamLogin", {{"username", "ann"}, {"password", password}});
    ASSERT_TRUE(test::eventually([] { return !login_events().empty(); }));
    EXPECT_EQ(login_events()[0], Json({{"event", "guard"}, {"kind", "email"}}));
    // While the tool waits for its code: the password is on no command line.
    EXPECT_FALSE(on_some_command_line(password));
    EXPECT_EQ(s.rig.text("pcgames.steamQr"), "error: A Steam sign-in is already running.");
    EXPECT_EQ(s.rig.text("pcgames.steamGuard", {{"code", "  H7K2Q \t"}}), "true");
    EXPECT_EQ(login.get(), "null");

    EXPECT_EQ(s.argvs("aurelia").back(),
              Json::array({"login", "-u", "ann", "--password-stdin", "--json"}));
    EXPECT_EQ(s.stdin_lines(), (std::vector<Json>{{{"password", password}}, {{"guard", "H7K2Q"}}}));
    for (const auto& argv : s.argvs("aurelia"))
        EXPECT_EQ(argv.dump().find(password), std::string::npos);
    EXPECT_TRUE(s.state->saved.steamSignedIn);
    EXPECT_EQ(s.name("steam"), "ann");
    EXPECT_TRUE(s.refreshed("steam"));
    EXPECT_NE(s.rig.saved_text().find(R"("steamSignedIn":true)"), std::string::npos);
    EXPECT_EQ(s.rig.text("pcgames.steamGuard", {{"code", "1"}}), "false");
    EXPECT_EQ(login_events().size(), 1u);
    const auto log = test::slurp(test::pcgames_log_folder() / "vantrel" / "vantrel-remote.log");
    EXPECT_EQ(log.find(password), std::string::npos);
}

TEST(PcGamesSteamSignIn, QrSignInPostsItsStepsInOrderAndAnswersAreRead) {
    SignIn s;
    EXPECT_EQ(s.rig.text("pcgames.steamQr"), "null");
    EXPECT_EQ(s.argvs("aurelia").back(), Json::array({"login", "--qr", "--json"}));
    const std::vector<Json> want = {{{"event", "qr"}, {"url", "https://s.team/q/1/2"}},
                                    {{"event", "qrScanned"}},
                                    {{"event", "confirm"}, {"message", "Confirm on your phone"}}};
    EXPECT_EQ(login_events(), want);
    EXPECT_EQ(s.name("steam"), "qr_player");
    s.settle();

    struct Case {
        std::string answer, reply;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases = {
        {R"({"logged_in":true})", "null", std::nullopt},
        {R"({"logged_in":true,"account":""})", "null", ""},
        {R"({"event":"result","ok":false,"account":"x"})",
         "error: Steam didn't sign in. Try again.", ""},
        {R"({"ok":true})", "error: Steam didn't sign in. Try again.", ""},
        {R"({"error":true,"message":"Bad password pw-Zq81","hint":"Try again."})",
         "error: Bad password ******** Try again.", ""},
    };
    for (const auto& c : cases) {
        s.scenario({{"aurelia login --qr --json", {{"stdout", {c.answer}}}},
                    {"aurelia login -u ann --password-stdin --json", {{"stdout", {c.answer}}}}});
        EXPECT_EQ(s.rig.text("pcgames.steamLogin", {{"username", "ann"}, {"password", "pw-Zq81"}}),
                  c.reply)
            << c.answer;
        EXPECT_EQ(s.name("steam"), c.name) << c.answer;
        s.settle();
    }
}

TEST(PcGamesSteamSignIn, CancelEndsAHangingQrSignIn) {
    SignIn s;
    s.scenario({{"aurelia login --qr --json",
                 {{"stdout", {R"({"event":"qr_challenge","url":"u"})"}}, {"hang", true}}}});
    auto qr = s.start("pcgames.steamQr");
    ASSERT_TRUE(test::eventually([] { return !login_events().empty(); }));
    std::uint32_t pid = 0;
    {
        std::lock_guard guard(s.state->tools.running_lock);
        ASSERT_TRUE(s.state->tools.running.contains("login"));
        pid = s.state->tools.running.at("login")->pid;
    }
    EXPECT_EQ(s.rig.text("pcgames.steamLogin", {{"username", "b"}, {"password", "p"}}),
              "error: A Steam sign-in is already running.");
    EXPECT_EQ(s.rig.text("pcgames.cancelLogin"), "null");
    EXPECT_EQ(qr.get(), "error: cancelled");
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
    EXPECT_FALSE(s.state->saved.steamSignedIn);
    EXPECT_EQ(s.rig.text("pcgames.steamGuard", {{"code", "1"}}), "false");
    // The slot is free again.
    s.scenario(Json::object());
    EXPECT_EQ(s.rig.text("pcgames.steamQr"), "null");
}

// On the virtual clock: a cancel while the sign-in still waits for the daemon has no run to stop;
// the sign-in ends at its next look and its tool never runs.
TEST(PcGamesSteamSignIn, CancelWhileTheDaemonStartsEndsTheSignInBeforeItsTool) {
    SignIn s;
    s.scenario({{"aurelia daemon", {{"sleep", 2}}}});
    async::ManualClock clock;
    async::ScopedClock use(clock);
    auto qr = s.start("pcgames.steamQr");
    ASSERT_TRUE(clock.await_sleepers(1));
    EXPECT_EQ(s.rig.text("pcgames.cancelLogin"), "null");
    while (qr.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        if (clock.sleepers() > 0) clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(qr.get(), "error: cancelled");
    // The daemon's start is logged by the daemon itself, in its own time.
    ASSERT_TRUE(test::eventually([&] { return !s.argvs("aurelia").empty(); }));
    EXPECT_EQ(s.argvs("aurelia"), std::vector<Json>{Json::array({"daemon"})});
    EXPECT_FALSE(s.state->saved.steamSignedIn);
}

// Without its tool and with no way to fetch it (the build's release table is empty), a store's
// web sign-in says so before its page opens.
TEST(PcGamesSignIn, AStoreWhoseToolCantBeHadSaysSoBeforeItsPage) {
    SignIn s;
    ::unsetenv("VANTREL_PCGAMES_TOOLS");
    fs::remove_all(s.state->tools.binFolder);
    files_changed(*s.state);
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "epic"}}),
              "error: The Epic Games tool (legendary) isn't installed, and Vantrel can't download "
              "it yet. Put it in place by hand as the README's \"What Vantrel doesn't do\" says, "
              "then sign in.");
    EXPECT_EQ(s.rig.text("pcgames.loginUrl", {{"store", "amazon"}})
                  .rfind("error: The Amazon Games tool (nile) isn't installed", 0),
              0u);
    EXPECT_EQ(
        s.rig.text("pcgames.steamQr").rfind("error: The Steam tool (aurelia) isn't installed", 0),
        0u);
    EXPECT_TRUE(s.calls().empty());
}

} // namespace
} // namespace vt::pcgames
