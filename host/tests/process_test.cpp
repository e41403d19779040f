// The program itself: the crash log of a forced crash, and, on an X display (the tests run
// under xvfb-run), the main window, the start order of the core's exports and link forwarding.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QScreen>

#include "testing/png_bytes.h"
#include "testing/static_page.h"
#include "tree_path.h"

#include "http/endpoints.h"
#include "support/fake_web.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A text as a JSON string literal (quotes and backslashes escaped).
std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Child {
    pid_t pid = -1;
};

// Starts argv[0] with extra environment entries; stdout and stderr go to `output`.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
            const fs::path& output) {
    // What this process has, less the names ours sets (a program reads the first of a name).
    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        const std::string_view inherited(*e);
        const auto name = inherited.substr(0, inherited.find('=') + 1);
        if (std::none_of(extra_env.begin(), extra_env.end(),
                         [&](const std::string& x) { return x.starts_with(name); }))
            env_store.emplace_back(inherited);
    }
    for (const auto& e : extra_env)
        env_store.push_back(e);
    std::vector<char*> args, env;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : env_store)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    Child child;
    if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

std::optional<int> wait_for(Child& child, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child.pid, &status, WNOHANG) == child.pid) {
            child.pid = -1;
            return status;
        }
        std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
}

void stop(Child& child) {
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    if (!wait_for(child, 3s)) {
        kill(child.pid, SIGKILL);
        wait_for(child, 3s);
    }
}

// Runs a tool to its end and gives its output, or nothing when it failed.
std::optional<std::string> run(const std::vector<std::string>& argv, const fs::path& scratch) {
    fs::remove(scratch);
    Child child = spawn(argv, {}, scratch);
    auto status = wait_for(child, 10s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return read(scratch);
}

// CPU time a process has used so far (user and system), from /proc.
std::chrono::milliseconds cpu_time(pid_t pid) {
    std::istringstream stat(read("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    // The name (field 2) may hold spaces: skip to its closing parenthesis.
    std::getline(stat, field, ')');
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && stat >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return std::chrono::milliseconds((utime + stime) * 1000 / sysconf(_SC_CLK_TCK));
}

// A text with markup that, drawn as rich text, would fetch from stray and draw huge.
std::string with_markup(const std::string& word, const vt::test::FakeServer& stray) {
    return word + " <img src='" + stray.base() + "/" + word + ".png'> <font size=7>" + word +
           "</font> <b>bold</b>";
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("vt-host-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        for (const char* d : {"run", "data", "cache", "config", "program"})
            fs::create_directories(root / d);
        fs::permissions(root / "run", fs::perms::owner_all);
        env = {"XDG_RUNTIME_DIR=" + (root / "run").string(),
               "XDG_DATA_HOME=" + (root / "data").string(),
               "XDG_CACHE_HOME=" + (root / "cache").string(),
               "XDG_CONFIG_HOME=" + (root / "config").string(),
               "QT_QPA_PLATFORM=xcb",
               "QT_QUICK_BACKEND=software"};
        // The real core must not reach outside the machine: every web address it knows points
        // at a closed port unless a test puts a local server there.
        for (const auto& entry : vt::endpoints::table())
            set_env("VANTREL_ENDPOINT_" + std::string(entry.name), "http://127.0.0.1:1");
        // The program ends with std::exit while its interface still lives (its saves finish in
        // the core's exit handler). A sanitized program's leak check would then scan the whole
        // interface, for seconds while the window stays, and report the JavaScript heap's
        // objects, which it can't see referenced.
        if (kSanitized) set_env("LSAN_OPTIONS", "detect_leaks=0");
    }
    // Sets one variable of the program's environment, replacing an earlier value.
    void set_env(const std::string& name, const std::string& value) {
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name + "="); });
        env.push_back(name + "=" + value);
    }
    void TearDown() override {
        for (Child* c : {&first, &second, &wm})
            stop(*c);
        // The display outlives the test (it is kept, see DisplayKept): a window manager's mark on
        // the root goes with it, so the next test meets no window manager unless it starts one.
        if (had_wm)
            run({"/usr/bin/xprop", "-root", "-remove", "_NET_SUPPORTING_WM_CHECK"},
                root / "unmark.txt");
        fs::remove_all(root);
    }

    // A program folder of its own: a copy of the host, the interface module, and `core`.
    fs::path program_with(const fs::path& core) {
        fs::copy_file(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel",
                      root / "program" / "vantrel");
        fs::create_directory_symlink(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "data",
                                     root / "program" / "data");
        fs::copy_file(core, root / "program" / "libvantrel_core.so");
        return root / "program" / "vantrel";
    }

    static bool have_display() { return std::getenv("DISPLAY") != nullptr; }

    // A start on a loaded machine (the whole suite beside other builds) has taken over 20 s;
    // the wait ends as soon as the window is up, so a long bound costs nothing.
    static constexpr std::chrono::seconds kWindowWait{60};

    // Waits until a window titled "Vantrel" is mapped; its xprop text.
    std::optional<std::string> wait_for_window(std::chrono::seconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto props = run({"/usr/bin/xprop", "-name", "Vantrel"}, root / "xprop.txt");
                props && props->find("_NET_WM_STATE_FULLSCREEN") != std::string::npos)
                return props;
            std::this_thread::sleep_for(200ms);
        }
        return std::nullopt;
    }

    // Keys sent by xdotool to the focused main window, 400 ms apart.
    bool keys(const std::vector<std::string>& names) {
        std::vector<std::string> argv{"/usr/bin/xdotool", "search",      "--name",
                                      "^Vantrel$",        "windowfocus", "--sync"};
        for (const auto& name : names) {
            argv.push_back("key");
            argv.push_back("--delay");
            argv.push_back("400");
            argv.push_back(name);
        }
        return run(argv, root / "xdotool.txt").has_value();
    }

    // The screen as test-screens/<name>.png, for a failure's reader.
    void shot(const std::string& name) {
        run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-video_size", "1920x1080",
             "-i", std::getenv("DISPLAY"), "-frames:v", "1",
             (fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens" / (name + ".png"))
                 .string()},
            root / "shot.txt");
    }

    // Starts openbox and waits until it manages the screen.
    void start_window_manager() {
        had_wm = true;
        wm = spawn({"/usr/bin/openbox", "--sm-disable"}, env, root / "openbox.txt");
        ASSERT_GT(wm.pid, 0);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (auto p =
                    run({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, root / "wm.txt");
                p && p->find("window id") != std::string::npos)
                return;
            std::this_thread::sleep_for(100ms);
        }
        FAIL() << "openbox didn't start: " << read(root / "openbox.txt");
    }

    // Whether the main window goes within a few seconds, noticed within about 10 ms of going.
    bool window_gone() {
        for (int i = 0; i < 500; ++i) {
            if (!run({"/usr/bin/xwininfo", "-name", "Vantrel"}, root / "info.txt")) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The main window's place and size on the screen, waiting up to `timeout` for `wanted`.
    QRect window_area(const QRect& wanted, std::chrono::seconds timeout = 5s) {
        QRect area;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            auto info = run({"/usr/bin/xwininfo", "-name", "Vantrel"}, root / "info.txt");
            if (info) {
                auto field = [&](const std::string& name) {
                    auto at = info->find(name);
                    return at == std::string::npos ? -1
                                                   : std::atoi(info->c_str() + at + name.size());
                };
                area = QRect(field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
                             field("Width:"), field("Height:"));
                if (area == wanted) return area;
            }
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return area;
    }

    // The program's window under the current session covers the whole 1920x1080 screen and
    // carries an icon.
    void expect_full_screen_with_icon() {
        const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
        first = spawn({vantrel.string()}, env, root / "first.txt");
        auto props = wait_for_window(kWindowWait);
        ASSERT_TRUE(props) << read(root / "first.txt");
        EXPECT_EQ(window_area(QRect(0, 0, 1920, 1080)), QRect(0, 0, 1920, 1080));
        // The icon comes with the services, a moment after the window shows.
        std::optional<std::string> icon;
        for (int i = 0; i < 50; ++i) {
            icon = run({"/usr/bin/xprop", "-name", "Vantrel", "_NET_WM_ICON"}, root / "icon.txt");
            if (icon && icon->find("_NET_WM_ICON(CARDINAL) = ") != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(icon);
        EXPECT_NE(icon->find("_NET_WM_ICON(CARDINAL) = "), std::string::npos)
            << "the window has no icon: " << *icon << read(root / "first.txt");
    }

    fs::path root;
    std::vector<std::string> env;
    Child first, second, wm;
    bool had_wm = false; // this test started openbox
};

TEST_F(Program, ForcedCrashWritesTheRecordAndDumpAndDiesOfTheSignal) {
    auto crash_env = env;
    crash_env.push_back("VANTREL_TEST_CRASH=segv");
    for (int run = 0; run < 2; ++run) {
        Child c =
            spawn({vt::test::tree_path(VT_STAGE_DIR) + "/vantrel"}, crash_env, root / "out.txt");
        auto status = wait_for(c, 10s);
        ASSERT_TRUE(status);
        ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
        EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    }
    const fs::path folder = root / "cache" / "Vantrel";
    const std::string log = read(folder / "vantrel-crash.log");
    const auto first_record = log.find(" crash SIGSEGV (11) at 0x");
    ASSERT_NE(first_record, std::string::npos) << log;
    EXPECT_NE(log.find(" crash SIGSEGV (11) at 0x", first_record + 1), std::string::npos)
        << "one record per crash";
    EXPECT_NE(log.find("(vantrel+0x"), std::string::npos)
        << "the faulting address names the program";
    EXPECT_NE(log.find("\n  access write 0x0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n  [sp+0x"), std::string::npos);
    const std::string dump = read(folder / "vantrel-crash.dmp");
    EXPECT_EQ(dump.rfind("VANTREL-CRASH-DUMP 1\nsignal 11\n", 0), 0u);
    EXPECT_NE(dump.find("vantrel\n"), std::string::npos) << "the module list holds the program";
    EXPECT_EQ(fs::status(folder / "vantrel-crash.dmp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// The program's threads, and those its libraries start, run the crash handler on a stack of
// their own: an overflow on one is logged like any crash.
TEST_F(Program, AStackOverflowOnAWorkerThreadIsLogged) {
    auto crash_env = env;
    crash_env.push_back("VANTREL_TEST_CRASH=overflow");
    Child c = spawn({vt::test::tree_path(VT_STAGE_DIR) + "/vantrel"}, crash_env, root / "out.txt");
    auto status = wait_for(c, 10s);
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
    EXPECT_EQ(WTERMSIG(*status), SIGSEGV);
    const std::string log = read(root / "cache" / "Vantrel" / "vantrel-crash.log");
    EXPECT_NE(log.find(" crash SIGSEGV (11) at 0x"), std::string::npos) << log;
}

TEST_F(Program, RemoteStartComesBeforeTheInterfaceStartsTheCore) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
    env.push_back("VT_FAKE_CORE_LOG=" + (root / "core.log").string());
    first = spawn({vantrel.string()}, env, root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    std::istringstream calls(read(root / "core.log"));
    std::vector<std::string> order;
    for (std::string line; std::getline(calls, line) && order.size() < 3;)
        order.push_back(line);
    EXPECT_EQ(order, (std::vector<std::string>{"vt_remote_start", "vt_register_poster",
                                               "vt_init 0.3.12"}));
}

TEST_F(Program, LaterStartsHandTheirLinkToTheRunningWindowAndExit) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
    first = spawn({vantrel.string()}, env, root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");

    auto started = std::chrono::steady_clock::now();
    second = spawn({vantrel.string(), "vantrel://search/star%20wars", "and more"}, env,
                   root / "second.txt");
    auto status = wait_for(second, 2s);
    ASSERT_TRUE(status) << "the second start must not stay";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);

    second = spawn({vantrel.string()}, env, root / "third.txt");
    status = wait_for(second, 2s);
    ASSERT_TRUE(status) << "a start without a link only raises the running window";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);

    // The running window logs both as it handles them, which a loaded machine can delay.
    std::string log;
    for (int i = 0; i < 100; ++i) {
        log = read(root / "first.txt");
        if (log.find("host: a later start asked for the window") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(log.find("host: a link was forwarded (28 bytes)"), std::string::npos) << log;
    EXPECT_NE(log.find("host: a later start asked for the window"), std::string::npos) << log;
    auto windows = run({"/usr/bin/xwininfo", "-root", "-children"}, root / "tree.txt");
    ASSERT_TRUE(windows);
    std::size_t count = 0;
    for (auto at = windows->find("\"Vantrel\""); at != std::string::npos;
         at = windows->find("\"Vantrel\"", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << *windows;
}

TEST_F(Program, FullScreenCoversTheScreenWithoutAWindowManager) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    expect_full_screen_with_icon();
}

TEST_F(Program, FullScreenCoversTheScreenUnderOpenbox) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    start_window_manager();
    expect_full_screen_with_icon();
}

// Under a window manager a forwarded link raises the window and it stays full screen.
TEST_F(Program, AForwardedLinkKeepsTheWindowFullScreen) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    start_window_manager();
    const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
    first = spawn({vantrel.string()}, env, root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    ASSERT_EQ(window_area(QRect(0, 0, 1920, 1080)), QRect(0, 0, 1920, 1080));
    second = spawn({vantrel.string(), "vantrel://search/star%20wars"}, env, root / "second.txt");
    ASSERT_TRUE(wait_for(second, 3s));
    std::this_thread::sleep_for(1500ms);
    EXPECT_NE(read(root / "first.txt").find("host: a link was forwarded"), std::string::npos);
    EXPECT_EQ(window_area(QRect(0, 0, 1920, 1080), 1s), QRect(0, 0, 1920, 1080));
    auto props = run({"/usr/bin/xprop", "-name", "Vantrel", "_NET_WM_STATE"}, root / "st.txt");
    ASSERT_TRUE(props);
    EXPECT_NE(props->find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << *props;
}

// A media key pressed on the real window reaches the core's remote engine first.
TEST_F(Program, AMediaKeyReachesTheCoreFirst) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
    env.push_back("VT_FAKE_CORE_LOG=" + (root / "core.log").string());
    first = spawn({vantrel.string()}, env, root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(run({"/usr/bin/xdotool", "search", "--name", "^Vantrel$", "windowfocus", "--sync",
                     "key", "XF86AudioPlay"},
                    root / "xdotool.txt"))
        << read(root / "xdotool.txt");
    std::string log;
    for (int i = 0; i < 25 && log.find("vt_remote_appcommand") == std::string::npos; ++i) {
        std::this_thread::sleep_for(200ms);
        log = read(root / "core.log");
    }
    EXPECT_NE(log.find("vt_remote_appcommand 14\n"), std::string::npos) << log; // the toggle
    // The core left it alone, so the host's table made it "playPause" for the interface, which ran
    // it and wrote the run to the core's remote log, the focus named by its place.
    for (int i = 0; i < 25 && log.find("remotes.log playPause (appcommand)") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(200ms);
        log = read(root / "core.log");
    }
    EXPECT_NE(log.find("remotes.log playPause (appcommand): done; focus "), std::string::npos)
        << log;
    EXPECT_NE(log.find(" on MainRoute/home\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("remotes.log playPause (appcommand): done; focus none"), std::string::npos)
        << "the main screen has a focused control: " << log;
}

// An update offered by the core shows the prompt over the main screen with "Install now"
// focused; the arrows stay in it (Up reaches the notes, never the top menu behind, and Down
// comes back to the buttons), Enter installs, the program
// closes its window, and the core's exit flush is done before the window goes away: a kill the
// moment the window is gone loses nothing.
TEST_F(Program, UpdatePromptInstallsWithEnterAndTheFlushEndsBeforeTheWindowGoes) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
    const std::string update =
        R"({"t":"e","n":"update","v":{"currentVersion":"0.3.12","ready":true,)"
        R"("available":{"version":"0.4.0","notes":"• Faster start"}}})";
    {
        std::ofstream script(root / "script.json");
        script << R"({"init":[)" << json_string(update)
               << R"(],"replies":{"update.install":{"ok":true,"v":null}}})";
    }
    env.push_back("VT_FAKE_CORE_SCRIPT=" + (root / "script.json").string());
    env.push_back("VT_FAKE_CORE_LOG=" + (root / "core.log").string());
    env.push_back("VT_FAKE_CORE_EXIT_FILE=" + (root / "flushed.txt").string());
    first = spawn({vantrel.string()}, env, root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    std::this_thread::sleep_for(2s); // the prompt shows and takes the focus
    ASSERT_TRUE(run({"/usr/bin/xdotool", "search", "--name", "^Vantrel$", "windowfocus", "--sync",
                     "key", "Up", "key", "Up", "key", "Down", "key", "Left", "key", "Return"},
                    root / "xdotool.txt"))
        << read(root / "xdotool.txt");

    const bool gone = window_gone();
    ASSERT_TRUE(gone) << "the window stays after the install: " << read(root / "core.log");
    kill(first.pid, SIGKILL);
    wait_for(first, 3s);
    EXPECT_NE(read(root / "core.log").find("vt_call update.install\n"), std::string::npos)
        << read(root / "core.log");
    EXPECT_EQ(read(root / "flushed.txt"), "flushed\n") << read(root / "first.txt");
}

// The same with the real core: its start-up check finds a newer build on a local https feed,
// downloads and verifies the installer, the prompt offers it, Enter hands the verified file to
// the desktop's opener (a stand-in that notes what it was given) and the program closes.
TEST_F(Program, TheRealCoreOffersALocalFeedsUpdateAndEnterInstallsIt) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const std::string installer(200'000, 'd');
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(installer.data(), installer.size(), digest, &length, EVP_sha256(), nullptr);
    std::string sha;
    for (unsigned i = 0; i < length; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        sha += hex;
    }
    std::atomic<int> checks{0}, downloads{0};
    vt::test::FakeServer feed(vt::test::FakeServer::Scheme::Https);
    feed.routes().Get(
        "/Updates/vantreldesktop/latest.php", [&](const httplib::Request&, httplib::Response& res) {
            ++checks;
            res.set_content(R"({"version":"0.4.0","url":")" + feed.base() +
                                R"(/files/vantrel-0.4.0.deb","size":)" +
                                std::to_string(installer.size()) + R"(,"sha256":")" + sha +
                                R"(","notes":"Faster start","product":"vantreldesktop"})",
                            "application/json");
        });
    feed.routes().Get("/files/vantrel-0.4.0.deb",
                      [&](const httplib::Request&, httplib::Response& res) {
                          ++downloads;
                          res.set_content(installer, "application/octet-stream");
                      });
    feed.start();
    set_env("VANTREL_ENDPOINT_PLENWICK_UPDATE", feed.base());
    set_env("VANTREL_CA_FILE", vt::test::test_certificates().ca_file);
    // The desktop's opener, as the core finds it on PATH.
    fs::create_directories(root / "bin");
    {
        std::ofstream opener(root / "bin" / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (root / "opened.txt").string() << "'\n";
    }
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    set_env("PATH", (root / "bin").string() + ":/usr/bin:/bin");

    first = spawn({(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel").string()}, env,
                  root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    for (int i = 0; i < 200 && downloads == 0; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(checks, 1) << read(root / "first.txt");
    ASSERT_EQ(downloads, 1) << read(root / "first.txt");
    std::this_thread::sleep_for(3s); // verified, offered, and the prompt has the focus
    ASSERT_TRUE(run({"/usr/bin/xdotool", "search", "--name", "^Vantrel$", "windowfocus", "--sync",
                     "key", "Return"},
                    root / "xdotool.txt"))
        << read(root / "xdotool.txt");

    const bool gone = window_gone();
    EXPECT_TRUE(gone) << "the window stays after Enter: " << read(root / "first.txt");
    std::string opened;
    for (int i = 0; i < 100 && opened.empty(); ++i) {
        opened = read(root / "opened.txt");
        if (opened.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(opened.empty()) << "the installer was not opened: " << read(root / "first.txt");
    const fs::path handed(opened.substr(0, opened.find('\n')));
    EXPECT_TRUE(handed.string().starts_with((root / "cache").string())) << handed;
    EXPECT_EQ(read(handed), installer);
}

// The picture the right way up: a clip whose top half is red and bottom half blue, with a
// yellow subtitle line, played by the program on OpenGL (Mesa in software). The screen shows
// red above blue and the subtitle in the bottom half, as the file has them.
TEST_F(Program, ThePlayerDrawsThePictureAndSubtitlesUpright) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    {
        std::ofstream subs(root / "subs.ass");
        subs << "[Script Info]\nScriptType: v4.00+\nPlayResX: 640\nPlayResY: 360\n\n"
                "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, OutlineColour, "
                "BackColour, Bold, BorderStyle, Outline, Shadow, Alignment, MarginV\n"
                "Style: Default,DejaVu Sans,40,&H0000FFFF,&H0000FFFF,&H0000FFFF,1,1,0,0,2,20\n\n"
                "[Events]\nFormat: Layer, Start, End, Style, Text\n"
                "Dialogue: 0,0:00:00.20,0:00:30.00,Default,MMMMMMMMMM\n";
    }
    const fs::path clip = root / "marked.mkv";
    ASSERT_TRUE(run({"/usr/bin/ffmpeg",
                     "-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     "color=red:s=640x180:d=130:r=10",
                     "-f",
                     "lavfi",
                     "-i",
                     "color=blue:s=640x180:d=130:r=10",
                     "-i",
                     (root / "subs.ass").string(),
                     "-filter_complex",
                     "[0:v][1:v]vstack[v]",
                     "-map",
                     "[v]",
                     "-map",
                     "2:s",
                     "-c:v",
                     "libx264",
                     "-preset",
                     "ultrafast",
                     "-pix_fmt",
                     "yuv420p",
                     "-c:s",
                     "ass",
                     "-metadata:s:s:0",
                     "language=eng",
                     clip.string()},
                    root / "ffmpeg.txt"))
        << read(root / "ffmpeg.txt");
    {
        std::ofstream script(root / "script.json");
        script << R"({"replies":{"subtitles.choice":{"ok":true,"v":"eng"},)"
                  R"("subtitles.list":{"ok":true,"v":[]},"skip.segments":{"ok":true,"v":[]},)"
                  R"("warnings":{"ok":true,"v":{"rating":"PG-13","warnings":[)"
                  R"({"label":"Strong language","severity":"moderate"}]}}}})";
    }
    set_env("VT_FAKE_CORE_LOG", (root / "core.log").string());
    // OpenGL, not the software scene graph: mpv draws into the framebuffer object.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("QT_QUICK_BACKEND="); });
    set_env("LIBGL_ALWAYS_SOFTWARE", "1");
    set_env("VANTREL_TEST_AO", "null");
    set_env("VT_FAKE_CORE_SCRIPT", (root / "script.json").string());
    const fs::path vantrel = program_with(vt::test::tree_path(VT_FAKE_CORE));
    first = spawn({vantrel.string(), "--play", clip.string()}, env, root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");

    int argc = 1;
    char name[] = "host_process_test";
    char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication app(argc, argv);
    const auto count = [](const QImage& shot, int top, int bottom, auto wanted) {
        int n = 0;
        for (int y = top; y < bottom; y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                n += wanted(QColor(shot.pixel(x, y)));
        return n;
    };
    const auto red = [](const QColor& c) {
        return c.red() > 150 && c.green() < 80 && c.blue() < 80;
    };
    const auto blue = [](const QColor& c) {
        return c.blue() > 150 && c.red() < 80 && c.green() < 80;
    };
    const auto yellow = [](const QColor& c) {
        return c.red() > 180 && c.green() > 180 && c.blue() < 90;
    };
    // The controls hide 3.5 s after the start; then the picture is bare.
    QImage shot;
    bool upright = false;
    for (int i = 0; i < 40 && !upright; ++i) {
        std::this_thread::sleep_for(500ms);
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const int h = shot.height();
        upright = count(shot, h / 8, h * 3 / 8, red) > 1000 &&
                  count(shot, h * 5 / 8, h * 7 / 8, blue) > 1000 &&
                  count(shot, h / 2, h, yellow) > 200;
    }
    fs::create_directories(fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens");
    shot.save(QString::fromStdString(
        (fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens" / "host-player-upright.png")
            .string()));
    const int h = shot.height();
    EXPECT_GT(count(shot, h / 8, h * 3 / 8, red), 1000) << "the top of the picture isn't red";
    EXPECT_EQ(count(shot, h / 8, h * 3 / 8, blue), 0) << "the picture is upside down";
    EXPECT_GT(count(shot, h * 5 / 8, h * 7 / 8, blue), 1000);
    EXPECT_GT(count(shot, h / 2, h, yellow), 200) << "no subtitle in the bottom half";
    EXPECT_EQ(count(shot, 0, h / 2, yellow), 0) << "the subtitle is in the top half";
    EXPECT_TRUE(upright) << read(root / "first.txt");
    // A film of two minutes or more: the player asked for its content warnings.
    EXPECT_NE(read(root / "core.log").find("vt_call warnings\n"), std::string::npos)
        << read(root / "core.log");
}

TEST_F(Program, ShowsTheMainScreenFullScreen) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // The real core when it is built; else the recording one, so the window is still checked.
    const fs::path real = fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "libvantrel_core.so";
    const bool with_real = fs::exists(real);
    if (!with_real) std::printf("the core library is not built: using the recording core\n");
    const fs::path vantrel = with_real ? fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel"
                                       : program_with(vt::test::tree_path(VT_FAKE_CORE));
    first = spawn({vantrel.string()}, env, root / "first.txt");
    auto props = wait_for_window(kWindowWait);
    ASSERT_TRUE(props) << read(root / "first.txt");
    EXPECT_NE(props->find("WM_CLASS(STRING) = \"vantrel\", \"VANTREL_HOST_WINDOW\""),
              std::string::npos)
        << *props;
    EXPECT_NE(props->find("WM_NAME(UTF8_STRING) = \"Vantrel\""), std::string::npos) << *props;

    std::this_thread::sleep_for(3s); // the first frames of the root view
    int argc = 1;
    char name[] = "host_process_test";
    char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication app(argc, argv);
    QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    ASSERT_FALSE(shot.isNull());
    fs::create_directories(fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens");
    shot.save(QString::fromStdString(
        (fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens" / "host-main-screen.png")
            .string()));

    // The top menu's labels and clock are light text on the dark background, in the window's
    // top band (without a window manager the window keeps its own place and size).
    auto info = run({"/usr/bin/xwininfo", "-name", "Vantrel"}, root / "info.txt");
    ASSERT_TRUE(info);
    auto field = [&](const std::string& name) {
        auto at = info->find(name);
        return at == std::string::npos ? -1 : std::atoi(info->c_str() + at + name.size());
    };
    const QRect window(field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
                       field("Width:"), field("Height:"));
    ASSERT_TRUE(window.isValid()) << *info;
    int light_menu = 0;
    for (int y = window.top(); y < window.top() + window.height() / 8; ++y)
        for (int x = window.left(); x <= window.right(); ++x)
            if (shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) > 160) ++light_menu;
    EXPECT_GT(light_menu, 200) << "no menu drawn; see test-screens/host-main-screen.png";
    EXPECT_EQ(read(root / "first.txt").find("can't be loaded"), std::string::npos)
        << read(root / "first.txt");
}

// A catalogue add-on (the default one, at a local address) whose names and stories hold
// markup: the home draws them as text and nothing asks the address in their <img>.
TEST_F(Program, AddOnTextsWithMarkupFetchNothing) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    std::atomic<int> stray_requests{0}, catalogue_requests{0};
    vt::test::FakeServer stray;
    stray.routes().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++stray_requests;
        res.status = 404;
    });
    stray.start();
    vt::test::FakeServer addon;
    addon.routes().Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id":"org.vantrel.markup","version":"1.0.0","name":"Markup",)"
                        R"("types":["movie"],"resources":["catalog"],)"
                        R"("catalogs":[{"type":"movie","id":"top","name":"Top"}]})",
                        "application/json");
    });
    addon.routes().Get(
        "/catalog/movie/top.json", [&](const httplib::Request&, httplib::Response& res) {
            ++catalogue_requests;
            std::string metas;
            for (int i = 1; i <= 6; ++i) {
                const std::string n = std::to_string(i);
                if (!metas.empty()) metas += ",";
                metas += R"({"id":"x)" + n + R"(","type":"movie","name":)" +
                         json_string(with_markup("Name" + n, stray)) + R"(,"description":)" +
                         json_string(with_markup("Story" + n, stray)) + R"(,"background":")" +
                         addon.base() + R"(/none.png","genres":[)" +
                         json_string(with_markup("Genre", stray)) + "]}";
            }
            res.set_content(R"({"metas":[)" + metas + "]}", "application/json");
        });
    addon.start();
    set_env("VANTREL_ENDPOINT_CINEMETA", addon.base());

    first = spawn({(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel").string()}, env,
                  root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    for (int i = 0; i < 200 && catalogue_requests == 0; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_GT(catalogue_requests, 0) << read(root / "first.txt");
    std::this_thread::sleep_for(4s); // the rows, the cards and the hero are drawn
    EXPECT_EQ(stray_requests, 0) << "an add-on's <img> was fetched";
}

// The main road by keys alone, in the real program with the real core: an add-on (at the
// default catalogue's address) lists ten films, each with three direct streams of a clip on a
// local server. From the home: Down into the row, Right twice to the third film, Return opens
// it; Right to Sources, Return opens the stream list on its best pick; Down twice to the second
// row and Return plays it: the player fetches that row's address, and no other.
TEST_F(Program, KeysAloneOpenTheThirdTitleItsSourcesAndPlayTheSecondRow) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    const fs::path clip = root / "clip.mp4";
    ASSERT_TRUE(run({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                     "testsrc=s=320x180:d=20:r=10", "-c:v", "libx264", "-preset", "ultrafast",
                     "-pix_fmt", "yuv420p", "-movflags", "+faststart", clip.string()},
                    root / "ffmpeg.txt"))
        << read(root / "ffmpeg.txt");
    const std::string media = read(clip);
    std::mutex lock;
    std::vector<std::string> fetched, streamsAsked, metaAsked;
    vt::test::FakeServer addon;
    addon.routes().Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id":"org.vantrel.walk","version":"1.0.0","name":"Walk",)"
                        R"("types":["movie"],"resources":["catalog","meta","stream"],)"
                        R"("idPrefixes":["tt"],)"
                        R"("catalogs":[{"type":"movie","id":"top","name":"Top"}]})",
                        "application/json");
    });
    const auto film = [&](int i) {
        const std::string n = std::to_string(i);
        return R"({"id":"tt900)" + n + R"(","type":"movie","name":"Film )" + n +
               R"(","releaseInfo":"2001","description":"A film.","genres":["Drama"]})";
    };
    addon.routes().Get("/catalog/movie/top.json",
                       [&](const httplib::Request&, httplib::Response& res) {
                           std::string metas;
                           for (int i = 1; i <= 10; ++i)
                               metas += (metas.empty() ? "" : ",") + film(i);
                           res.set_content(R"({"metas":[)" + metas + "]}", "application/json");
                       });
    addon.routes().Get(R"(/meta/movie/tt900(\d+)\.json)", [&](const httplib::Request& req,
                                                              httplib::Response& res) {
        {
            std::lock_guard guard(lock);
            metaAsked.push_back(req.matches[1]);
        }
        res.set_content(R"({"meta":)" + film(std::stoi(req.matches[1])) + "}", "application/json");
    });
    addon.routes().Get(R"(/stream/movie/tt900(\d+)\.json)", [&](const httplib::Request& req,
                                                                httplib::Response& res) {
        const std::string n = req.matches[1];
        {
            std::lock_guard guard(lock);
            streamsAsked.push_back(n);
        }
        std::string streams;
        for (int k = 1; k <= 3; ++k) {
            const std::string s = std::to_string(k);
            streams += std::string(streams.empty() ? "" : ",") +
                       R"({"name":"Walk\n720p","title":"Film )" + n + " source " + s +
                       R"(","url":")" + addon.base() + "/media/" + n + "/" + s + R"(.mp4"})";
        }
        res.set_content(R"({"streams":[)" + streams + "]}", "application/json");
    });
    addon.routes().Get(R"(/media/(\d+)/(\d)\.mp4)", [&](const httplib::Request& req,
                                                        httplib::Response& res) {
        {
            std::lock_guard guard(lock);
            if (req.method == "GET")
                fetched.push_back(std::string(req.matches[1]) + "/" + std::string(req.matches[2]));
        }
        res.set_content(media, "video/mp4");
    });
    addon.start();
    set_env("VANTREL_ENDPOINT_CINEMETA", addon.base());
    // The player draws with OpenGL (Mesa in software) and plays without a sound card.
    std::erase_if(env, [](const std::string& e) { return e.starts_with("QT_QUICK_BACKEND="); });
    set_env("LIBGL_ALWAYS_SOFTWARE", "1");
    set_env("VANTREL_TEST_AO", "null");

    first = spawn({(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel").string()}, env,
                  root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    std::this_thread::sleep_for(6s); // the row and its cards are drawn, the top menu has the focus
    fs::create_directories(fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens");
    // Down into the row, Left to its first card (wherever Down landed), Right twice.
    ASSERT_TRUE(keys({"Down", "Left", "Left", "Left", "Right", "Right"}))
        << read(root / "xdotool.txt");
    shot("host-walk-home");
    ASSERT_TRUE(keys({"Return"}));
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard guard(lock);
            if (!metaAsked.empty()) break;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(3s); // the title page, Play enabled and focused
    shot("host-walk-title");
    {
        std::lock_guard guard(lock);
        ASSERT_FALSE(metaAsked.empty()) << "no title opened: " << read(root / "first.txt");
        EXPECT_EQ(metaAsked.back(), "3") << "Return opened another title than the third";
    }
    ASSERT_TRUE(keys({"Right", "Return"}));
    std::this_thread::sleep_for(4s); // the stream list with its best pick
    shot("host-walk-sources");
    {
        std::lock_guard guard(lock);
        ASSERT_FALSE(streamsAsked.empty()) << "the stream list did not open";
        EXPECT_EQ(streamsAsked.back(), "3");
        EXPECT_TRUE(fetched.empty()) << "a source played before Return: " << fetched.front();
    }
    ASSERT_TRUE(keys({"Down", "Down", "Return"}));
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard guard(lock);
            if (!fetched.empty()) break;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(2s);
    shot("host-walk-player");
    std::lock_guard guard(lock);
    ASSERT_FALSE(fetched.empty()) << "the player fetched nothing: " << read(root / "first.txt");
    for (const auto& path : fetched)
        EXPECT_EQ(path, "3/2") << "the player fetched another source than the second row's";
}

// A trailer as a living-room kiosk runs it, as root (the suite runs as root here): the web
// engine starts without its sandbox only then. By keys in the real program with the real core,
// an add-on (at the default catalogue's address) whose films have a trailer, and the video
// site on a local server: a poster that keeps the focus previews its trailer (the muted embed
// page is asked for), then Return opens the title, Right twice reaches Trailer and Return plays
// it (the page's own embed address is asked for). The program runs on through both.
TEST_F(Program, ATrailerAndAPreviewingPosterKeepTheProgramRunning) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    std::mutex lock;
    std::vector<std::string> embeds, metaAsked;
    vt::test::FakeServer site;
    site.routes().Get(R"(/embed/([A-Za-z0-9_-]{11}))",
                      [&](const httplib::Request& req, httplib::Response& res) {
                          {
                              std::lock_guard guard(lock);
                              embeds.push_back(req.target);
                          }
                          res.set_content("<!doctype html><html><body style=\"background:#123\">"
                                          "<h1 style=\"color:#eee\">embed page</h1></body></html>",
                                          "text/html");
                      });
    site.start();
    static const std::string poster = vt::testing::solidPng(200, 300, "#3B4A7A");
    vt::test::FakeServer addon;
    addon.routes().Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"id":"org.vantrel.trailers","version":"1.0.0","name":"Trailers",)"
                        R"("types":["movie"],"resources":["catalog","meta"],"idPrefixes":["tt"],)"
                        R"("catalogs":[{"type":"movie","id":"top","name":"Top"}]})",
                        "application/json");
    });
    const auto film = [&](const std::string& n) {
        return R"({"id":"tt800)" + n + R"(","type":"movie","name":"Film )" + n +
               R"(","releaseInfo":"2001","description":"A film.","poster":")" + addon.base() +
               R"(/poster.png","trailerStreams":[{"ytId":"dQw4w9WgXcQ","title":"Trailer"}]})";
    };
    addon.routes().Get("/catalog/movie/top.json",
                       [&](const httplib::Request&, httplib::Response& res) {
                           std::string metas;
                           for (int i = 1; i <= 6; ++i)
                               metas += (metas.empty() ? "" : ",") + film(std::to_string(i));
                           res.set_content(R"({"metas":[)" + metas + "]}", "application/json");
                       });
    addon.routes().Get(R"(/meta/movie/tt800(\d+)\.json)", [&](const httplib::Request& req,
                                                              httplib::Response& res) {
        {
            std::lock_guard guard(lock);
            metaAsked.push_back(req.matches[1]);
        }
        res.set_content(R"({"meta":)" + film(req.matches[1]) + "}", "application/json");
    });
    addon.routes().Get("/poster.png", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(poster, "image/png");
    });
    addon.start();
    set_env("VANTREL_ENDPOINT_CINEMETA", addon.base());
    set_env("VANTREL_ENDPOINT_VIDEO_SITE", site.base());
    // Previews play their trailer only with the setting on.
    fs::create_directories(root / "data" / "Vantrel");
    std::ofstream(root / "data" / "Vantrel" / "prefs.json")
        << R"({"player":{"hoverTrailers":true}})";
    // The web views draw with OpenGL (Mesa in software).
    std::erase_if(env, [](const std::string& e) { return e.starts_with("QT_QUICK_BACKEND="); });
    set_env("LIBGL_ALWAYS_SOFTWARE", "1");

    first = spawn({(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel").string()}, env,
                  root / "first.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    std::this_thread::sleep_for(6s); // the row and its cards are drawn, the top menu has the focus
    const auto asked = [&](const char* part, std::chrono::seconds within) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        do {
            {
                std::lock_guard guard(lock);
                for (const auto& e : embeds)
                    if (e.find(part) != std::string::npos) return true;
            }
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    const auto running = [&] {
        int status = 0;
        if (first.pid <= 0 || waitpid(first.pid, &status, WNOHANG) == 0) return first.pid > 0;
        first.pid = -1;
        return false;
    };
    fs::create_directories(fs::path(vt::test::tree_path(VT_BINARY_DIR)) / "test-screens");

    // Down into the row; the poster keeps the focus and its preview asks for the muted trailer.
    ASSERT_TRUE(keys({"Down"})) << read(root / "xdotool.txt");
    EXPECT_TRUE(asked("mute=1", 20s))
        << "the preview didn't ask for its trailer: " << read(root / "first.txt");
    std::this_thread::sleep_for(3s); // the preview's web view runs (or its process ended)
    shot("host-trailer-preview");
    ASSERT_TRUE(running()) << "the program ended with a previewing poster: "
                           << read(root / "first.txt");

    ASSERT_TRUE(keys({"Return"}));
    for (int i = 0; i < 100; ++i) {
        {
            std::lock_guard guard(lock);
            if (!metaAsked.empty()) break;
        }
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(3s); // the title page, Play focused
    ASSERT_TRUE(keys({"Right", "Right", "Return"}));
    EXPECT_TRUE(asked("autoplay=1&rel=0", 15s))
        << "the trailer page didn't load the trailer: " << read(root / "first.txt");
    std::this_thread::sleep_for(4s);
    shot("host-trailer-trailer");
    EXPECT_TRUE(running()) << "the program ended with the trailer: " << read(root / "first.txt");
    EXPECT_EQ(read(root / "first.txt").find("--no-sandbox"), std::string::npos)
        << read(root / "first.txt");
}

// A newcomer whose only add-on never answers: after a bounded wait the home says so, and
// then the window sits as idle as a page with one static text.
TEST_F(Program, AnEmptyHomeSitsIdle) {
    if (!have_display()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    first = spawn({(fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel").string()}, env,
                  root / "first.txt");
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    second = spawn({self, "--static-page"}, env, root / "second.txt");
    ASSERT_TRUE(wait_for_window(kWindowWait)) << read(root / "first.txt");
    std::this_thread::sleep_for(14s); // the home's wait for rows, and the drawing after it
    const auto program_before = cpu_time(first.pid), floor_before = cpu_time(second.pid);
    std::this_thread::sleep_for(10s);
    const auto program = cpu_time(first.pid) - program_before;
    const auto floor = cpu_time(second.pid) - floor_before;
    std::printf("idle over 10 s: the program %lld ms, a static page %lld ms\n",
                (long long)program.count(), (long long)floor.count());
    // A tenth of a second over ten covers the core's own timers and the measure's coarseness.
    EXPECT_LE(program.count(), floor.count() * 12 / 10 + 100) << read(root / "first.txt");
}

} // namespace

// The floor of the idle measure: a window with one static text.
int static_page(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    vt::testing::loadStaticPage(engine, 1920, 1080);
    return app.exec();
}

// One client on the display for the whole run. Xvfb resets whenever its last client leaves and
// refuses the connections that come meanwhile, so the first program a test starts after another
// test's have ended could fail to open the display (openbox did, once in a CI run).
class DisplayKept : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) return;
        keeper_ = spawn({"/usr/bin/xprop", "-root", "-spy", "_NET_SUPPORTING_WM_CHECK"}, {}, log_);
    }
    void TearDown() override {
        stop(keeper_);
        fs::remove(log_);
    }

  private:
    const fs::path log_ =
        fs::temp_directory_path() / ("vt-host-display-" + std::to_string(getpid()) + ".txt");
    Child keeper_;
};

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--static-page") return static_page(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new DisplayKept);
    return RUN_ALL_TESTS();
}
