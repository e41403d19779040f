// The mini window on Debian's libmpv under an X server of the test's own (Xvfb), playing
// ffmpeg-made clips from a local server that logs the request headers and answers 404 for
// "/error": the token of each open, the reports while it plays and the end with each reason,
// through the command rows as the interface reaches them.

#include "dispatch/command_table.h"
#include "pipwin/commands.h"
#include "pipwin/mini_window.h"
#include "runtime/async.h"
#include "support/scratch.h"
#include "support/x_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace vt {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loaded on the first call and deliberately never deleted: window threads are detached, and one
// may still be inside the library when the process runs its static destructors.
const pipwin::LoadedLibrary& real_library() {
    static const auto* library =
        new pipwin::LoadedLibrary(pipwin::load_library(pipwin::kLibraryFile));
    return *library;
}

// The "pipWindow" values a rig's windows posted, in order.
class Reports {
  public:
    // Runs on the windows' threads. The value and its time are added under one lock, so entry i of
    // times_ belongs to entry i of all_.
    void post(Json v) {
        std::lock_guard guard(lock_);
        all_.push_back(std::move(v));
        times_.push_back(std::chrono::steady_clock::now());
        wake_.notify_all();
    }
    // The first report after the ones seen so far that passes the test; null after the limit.
    Json next(const std::function<bool(const Json&)>& test, std::chrono::milliseconds limit = 20s) {
        std::unique_lock guard(lock_);
        Json found;
        // The condition is tested before the first sleep, so reports posted earlier are found too.
        // Those that fail the test are passed over for good: waiting for a closing report also
        // uses up the playing reports before it, and a later search can't return to them.
        wake_.wait_for(guard, limit, [&] {
            for (; seen_ < all_.size(); ++seen_)
                if (test(all_[seen_])) {
                    // Moves past the match as well, so the same report is never returned twice.
                    found = all_[seen_++];
                    return true;
                }
            return false;
        });
        // Still null when the limit ran out, which is why the tests check is_null before they read
        // any key.
        return found;
    }
    Json closing(std::uint64_t token, std::chrono::milliseconds limit = 20s) {
        return next([token](const Json& v) { return v["token"] == token && v["open"] == false; },
                    limit);
    }
    // A copy, because a window may still be posting while the test looks through the list.
    std::vector<Json> all() {
        std::lock_guard guard(lock_);
        return all_;
    }
    std::vector<std::chrono::steady_clock::time_point> times() {
        std::lock_guard guard(lock_);
        return times_;
    }

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<Json> all_;
    std::vector<std::chrono::steady_clock::time_point> times_;
    // Index of the first report not yet examined, shared by next and closing; guarded by lock_
    // like the two lists.
    std::size_t seen_ = 0;
};

// Makes a long clip for tests that act on a running window and a short one for tests that wait for
// its end. The folder also holds the sound configuration, so it has to outlive all playback.
struct Media {
    test::ScratchDir dir;
    bool made = false;
    Media() {
        // Picture and tone both come from ffmpeg's own generators, so no sample file is needed.
        // The result is true only when ffmpeg exits with 0.
        auto clip = [&](int seconds, const char* name) {
            return test::run_program(
                       {"ffmpeg",
                        "-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        "testsrc=size=320x180:rate=25:duration=" + std::to_string(seconds),
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=f=440:duration=" + std::to_string(seconds),
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-c:a",
                        "aac",
                        (dir / name).string()},
                       test::Output::quiet) == 0;
        };
        // A failure is only noted here; SetUp turns it into a failed assertion with a message for
        // each test.
        made = clip(60, "clip60.mkv") && clip(5, "clip5.mkv");
        // No sound card here: without an audio output libmpv ends every file with an error.
        // ALSA's null device takes the sound instead.
        test::spit(dir / "asound.conf", "pcm.!default { type null }\n");
        ::setenv("ALSA_CONFIG_PATH", (dir / "asound.conf").c_str(), 1);
    }
};

// Serves the clips; remembers the headers of every request.
class ClipServer {
  public:
    // Routes and logger are in place before the thread starts, and the port is bound before it
    // too, so url gives a working address as soon as the constructor returns.
    explicit ClipServer(const fs::path& folder) {
        server_.set_mount_point("/media", folder.string());
        server_.Get("/error",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.set_logger([this](const httplib::Request& req, const httplib::Response&) {
            // The logger runs on the server's threads while a test may be copying the headers.
            std::lock_guard guard(lock_);
            for (const auto& [name, value] : req.headers)
                headers_.emplace(name, value);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the listening loop has begun is lost, and the join would never end.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The stop makes the listening call return; joining first would wait forever.
    ~ClipServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::multimap<std::string, std::string> headers() {
        std::lock_guard guard(lock_);
        return headers_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex lock_;
    // Names are compared with their case here, so a lookup finds a header only as it was spelled
    // in the request. Entries pile up over the whole suite.
    std::multimap<std::string, std::string> headers_;
};

// The X server, clips and web server are costly and shared by the suite. The folder, reports and
// windows are new for each test, which is why the tokens start at 1 every time.
class MiniWindowTest : public testing::Test {
  protected:
    // The display has to be in the environment before a window opens, and the clips must exist
    // before the server that mounts their folder.
    static void SetUpTestSuite() {
        std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start on another
        x_ = new test::XServer("Xvfb", test::XServer::xvfb_args());
        if (!x_->display().empty()) ::setenv("DISPLAY", x_->display().c_str(), 1);
        media_ = new Media;
        server_ = new ClipServer(media_->dir.path());
    }
    // Reverse order of creation: the server goes before the folder it serves, and the display goes
    // last.
    static void TearDownTestSuite() {
        delete server_;
        delete media_;
        delete x_;
    }
    void SetUp() override {
        ASSERT_FALSE(x_->display().empty()) << "Xvfb didn't start";
        ASSERT_TRUE(media_->made) << "ffmpeg didn't make the clips";
        ASSERT_TRUE(real_library()) << real_library().error();
    }
    void TearDown() override {
        // Every window of the test ends before the next begins.
        if (auto token = windows_.current_token()) {
            windows_.close("closed");
            // The window's thread is detached and posts into this fixture. Waiting for its closing
            // report keeps the fixture alive until that post has been made.
            reports_.closing(*token);
        }
    }

    // Sends the command through the table under a fresh id and blocks until its outcome is there.
    Outcome call(const std::string& name, Json args = Json::object()) {
        return async::block_on(dispatch::dispatch(table_, {++id_, name, std::move(args), ""}));
    }
    // An error comes back as a JSON text instead of being thrown away, so a comparison with the
    // expected token prints the reason when it fails.
    Json open(const std::string& path, Json extra = Json::object()) {
        extra["url"] = server_->url(path);
        auto reply = call("pipwin.open", std::move(extra));
        return reply ? *reply : Json(reply.error());
    }
    fs::path folder() const { return dir_.path(); }

    static test::XServer* x_;
    static Media* media_;
    static ClipServer* server_;
    test::ScratchDir dir_;
    // Tests flip these two between opens; the callbacks below read them at each call, so a change
    // takes effect with the next open.
    bool folder_works_ = true;
    bool threads_start_ = true;
    // Declared before windows_ so that it is built first and destroyed last, since the windows
    // post into it.
    Reports reports_;
    pipwin::MiniWindows windows_{pipwin::WindowDeps{
        .library = real_library,
        .folder = [this]() -> std::optional<fs::path> {
            if (folder_works_) return folder();
            return std::nullopt;
        },
        .post = [this](Json v) { reports_.post(std::move(v)); },
        .start_thread =
            [this](std::function<void()> body) {
                // Refuses without running the body, as when the system can't give another thread.
                if (!threads_start_) return false;
                std::thread(std::move(body)).detach();
                return true;
            },
    }};
    // Has to come after windows_, whose address the commands are registered with.
    std::shared_ptr<dispatch::CommandTable> table_ = [this] {
        auto t = std::make_shared<dispatch::CommandTable>();
        pipwin::register_commands(*t, {&windows_});
        return t;
    }();
    std::int64_t id_ = 0;
};
test::XServer* MiniWindowTest::x_ = nullptr;
Media* MiniWindowTest::media_ = nullptr;
ClipServer* MiniWindowTest::server_ = nullptr;

// Follows two windows from open to close: the first is ended by the opening of the second, the
// second by a command.
TEST_F(MiniWindowTest, OpensReportsAndHandsOverToTheNextWindow) {
    // A refused request uses up no token; the open that follows still gets 1.
    EXPECT_EQ(call("pipwin.open", {{"title", "x"}}).error(), "missing url");
    EXPECT_EQ(open("/media/clip60.mkv", {{"title", "Clip"},
                                         {"startMs", 1500},
                                         {"volume", 100},
                                         {"aid", 1},
                                         {"headers",
                                          {{"USER-AGENT", "VantrelTest/1"},
                                           {"Referer", "http://example.test/"},
                                           {"X-Skipped", 3}}}}),
              Json::parse(R"({"token":1})"));
    // Nothing is known at first; then the position from the start on, the length, playing.
    const Json first = reports_.next([](const Json& v) { return v["open"] == true; });
    ASSERT_FALSE(first.is_null());
    EXPECT_EQ(first["token"], 1);
    const Json playing = reports_.next([](const Json& v) {
        return v["open"] == true && v["positionMs"].is_number() && v["playing"] == true;
    });
    ASSERT_FALSE(playing.is_null());
    EXPECT_GE(playing["positionMs"].get<std::int64_t>(), 1500);
    // The length comes from the encoded file, which needn't be exactly 60 seconds long, hence the
    // margin of 100 ms.
    EXPECT_NEAR(playing["durationMs"].get<double>(), 60000, 100);
    // Twenty characters reach into the word true. Keys sorted by name would put "open" before
    // "token" and fail here.
    EXPECT_EQ(playing.dump().substr(0, 20), R"({"token":1,"open":tr)") << "keys in order";

    // Copied before the second window opens, so its requests, which carry no special headers,
    // aren't in the copy.
    const auto headers = server_->headers();
    auto header = [&](const char* name) {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    };
    // The request spelled it USER-AGENT, but the lookup minds the case: the value must have been
    // sent as the standard User-Agent header.
    EXPECT_EQ(header("User-Agent"), "VantrelTest/1") << "the user agent in any case";
    EXPECT_EQ(header("Referer"), "http://example.test/");
    EXPECT_EQ(headers.count("X-Skipped"), 0u) << "a header that isn't text is dropped";

    // Both files are in the private folder: the bindings as written, and libmpv's log.
    EXPECT_EQ(test::slurp(folder() / "vantrel-mini-input.conf"), pipwin::input_configuration());
    // Readable and writable by the owner alone; the file decides what the keys of the window do.
    EXPECT_EQ(test::mode_of(folder() / "vantrel-mini-input.conf"), 0600u);
    EXPECT_TRUE(fs::exists(folder() / "vantrel-mini.log"));

    // A second window: the first one ends with "closed" and its own token.
    EXPECT_EQ(open("/media/clip60.mkv"), Json::parse(R"({"token":2})"));
    const Json closed = reports_.closing(1);
    ASSERT_FALSE(closed.is_null());
    EXPECT_EQ(closed["reason"], "closed");
    EXPECT_GE(closed["positionMs"].get<std::int64_t>(), 1500) << "the last known position";
    // Compared only up to the position, whose value differs from run to run.
    EXPECT_EQ(closed.dump().find(R"({"token":1,"open":false,"reason":"closed","positionMs":)"), 0u);

    // The first reason given stays.
    EXPECT_EQ(*call("pipwin.close", {{"reason", "back"}}), Json(nullptr));
    EXPECT_EQ(*call("pipwin.close", {{"reason", "closed"}}), Json(nullptr));
    EXPECT_EQ(reports_.closing(2)["reason"], "back");
    // Checked straight after the closing report, so the window must no longer be current by the
    // time that report is posted.
    EXPECT_FALSE(windows_.current_token());
    EXPECT_EQ(*call("pipwin.pause"), Json(nullptr)) << "no window: nothing to do";
}

// The window after a closed one, in the same process, plays as the first did, and neither
// touches the process's descriptor 0 (libmpv's console outputs close it when left to probe).
TEST_F(MiniWindowTest, AWindowAfterAClosedOneOpensAndDescriptorZeroStays) {
    // A runner may start the test with descriptor 0 closed. The system hands out the lowest free
    // number, so this open lands on 0 and there is something to watch.
    if (::fcntl(0, F_GETFD) < 0) {
        ASSERT_EQ(::open("/dev/null", O_RDONLY), 0);
    }
    struct stat before {};
    ASSERT_EQ(::fstat(0, &before), 0);
    // Builds a test for one token, so a late report of the first window can't pass for one of the
    // second.
    const auto positioned = [](std::uint64_t token) {
        return [token](const Json& v) {
            return v["token"] == token && v["open"] == true && v["positionMs"].is_number();
        };
    };
    // The token doubles as the count of windows: the first gets 1 and the second gets 2.
    for (std::uint64_t token = 1; token <= 2; ++token) {
        ASSERT_EQ(open("/media/clip60.mkv"), Json({{"token", token}}));
        ASSERT_FALSE(reports_.next(positioned(token)).is_null()) << "window " << token << " plays";
        call("pipwin.close");
        ASSERT_EQ(reports_.closing(token)["reason"], "closed") << "window " << token;
    }
    struct stat after {};
    ASSERT_EQ(::fstat(0, &after), 0) << "descriptor 0 was closed";
    // fstat succeeds even if 0 was closed and then reused by another open. Device and inode
    // together identify the file, so comparing both catches that case too.
    EXPECT_EQ(after.st_dev, before.st_dev);
    EXPECT_EQ(after.st_ino, before.st_ino) << "descriptor 0 is another file now";
}

// The pause command is a toggle: the first call stops playback and the second resumes it. Each
// effect is awaited in a report before the next call, so the two can't cancel each other unseen.
TEST_F(MiniWindowTest, PauseIsReadBackInReportsASecondApart) {
    ASSERT_EQ(open("/media/clip60.mkv"), Json::parse(R"({"token":1})"));
    ASSERT_FALSE(reports_.next([](const Json& v) { return v["playing"] == true; }).is_null())
        << Json(reports_.all()).dump();
    call("pipwin.pause");
    EXPECT_FALSE(reports_.next([](const Json& v) { return v["playing"] == false; }).is_null());
    call("pipwin.pause");
    EXPECT_FALSE(reports_.next([](const Json& v) { return v["playing"] == true; }).is_null());
    // The first report may come early, once the position is known; the others a second apart.
    const auto times = reports_.times();
    ASSERT_GE(times.size(), 3u);
    // The times come from a steady clock, so a change of the system time can't disturb the gaps;
    // 10 ms are allowed for scheduling.
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], 990ms) << "report " << i;
}

// Nothing asks the window to close, so the reason can only come from the file running out. The 20
// second limit of closing leaves room for the 5 second clip.
TEST_F(MiniWindowTest, TheEndOfTheVideo) {
    ASSERT_EQ(open("/media/clip5.mkv"), Json::parse(R"({"token":1})"));
    const Json ended = reports_.closing(1);
    ASSERT_FALSE(ended.is_null());
    EXPECT_EQ(ended["reason"], "ended");
    EXPECT_NEAR(ended["durationMs"].get<double>(), 5000, 100);
}

// The open is answered before the 404 is known, so the failure arrives as a closing report and not
// as an error of the command.
TEST_F(MiniWindowTest, AStreamThatFails) {
    ASSERT_EQ(open("/error"), Json::parse(R"({"token":1})")) << "libmpv accepts it at first";
    const Json failed = reports_.closing(1);
    ASSERT_FALSE(failed.is_null());
    EXPECT_EQ(failed["reason"], "error");
    EXPECT_TRUE(failed["positionMs"].is_null()) << "never known";
}

// A recorded close outlives the end of the file.
TEST_F(MiniWindowTest, AClosedWindowThatEndsStaysClosed) {
    // Starting at 4900 of about 5000 ms puts the end of the file right next to the close, where
    // "ended" could otherwise replace the recorded reason.
    ASSERT_EQ(open("/media/clip5.mkv", {{"startMs", 4900}}), Json::parse(R"({"token":1})"));
    call("pipwin.close");
    EXPECT_EQ(reports_.closing(1)["reason"], "closed");
}

TEST_F(MiniWindowTest, EnterInTheWindowAsksForTheFullPlayer) {
    ASSERT_EQ(open("/media/clip60.mkv", {{"title", "Keys"}}), Json::parse(R"({"token":1})"));
    ASSERT_FALSE(reports_.next([](const Json& v) { return v["playing"] == true; }).is_null());
    // Waits for a visible window whose name starts with the title, focuses it and presses Return.
    // No command is called, so the reason "back" must come through the window's own ENTER binding.
    EXPECT_EQ(test::run_program({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Keys",
                                 "windowfocus", "--sync", "key", "Return"}),
              0);
    EXPECT_EQ(reports_.closing(1)["reason"], "back");
}

TEST_F(MiniWindowTest, BindingsItCantWriteAreNeverLoaded) {
    // A link planted where the bindings go is replaced, never followed.
    test::spit(folder() / "planted.conf", "q run touch /tmp/owned\n");
    fs::create_symlink(folder() / "planted.conf", folder() / "vantrel-mini-input.conf");
    ASSERT_EQ(open("/media/clip60.mkv"), Json::parse(R"({"token":1})"));
    EXPECT_FALSE(fs::is_symlink(folder() / "vantrel-mini-input.conf"));
    // Unchanged contents show that the bindings weren't written through the link into its target.
    EXPECT_EQ(test::slurp(folder() / "planted.conf"), "q run touch /tmp/owned\n");

    // A folder where the file should go: the open fails, and the current window was closed.
    call("pipwin.close");
    // The window has to be gone before its bindings file is swapped for a folder.
    reports_.closing(1);
    fs::remove(folder() / "vantrel-mini-input.conf");
    fs::create_directory(folder() / "vantrel-mini-input.conf");
    EXPECT_EQ(call("pipwin.open", {{"url", server_->url("/media/clip60.mkv")}}).error(),
              "The mini window couldn't start.");
}

// Fails an open at two different points, first for want of the folder and then for want of a
// thread, and checks what each leaves behind.
TEST_F(MiniWindowTest, FailedOpensTakeNoTokenButCloseTheCurrentWindow) {
    ASSERT_EQ(open("/media/clip60.mkv"), Json::parse(R"({"token":1})"));
    folder_works_ = false;
    EXPECT_EQ(call("pipwin.open", {{"url", server_->url("/media/clip60.mkv")}}).error(),
              "The mini window couldn't start.");
    // The new window never came up, yet the old one was closed for it.
    EXPECT_EQ(reports_.closing(1)["reason"], "closed");

    folder_works_ = true;
    threads_start_ = false;
    EXPECT_EQ(call("pipwin.open", {{"url", server_->url("/media/clip60.mkv")}}).error(),
              "The mini window couldn't start.");
    // A window left current without a thread would never post its end, and TearDown would wait out
    // its whole limit for it.
    EXPECT_FALSE(windows_.current_token()) << "no window is left without its thread";

    threads_start_ = true;
    // Two failures lie between, and the number still follows directly on 1.
    EXPECT_EQ(open("/media/clip60.mkv"), Json::parse(R"({"token":2})"));
}

TEST(MiniWindowLibrary, AMissingLibraryFailsEveryOpenAndIgnoresTheRest) {
    const pipwin::LoadedLibrary missing = tl::unexpected(std::string(pipwin::kLibraryMissing));
    std::vector<Json> posted;
    // The library callback names its reference return type, because a lambda would otherwise
    // return a copy of the value.
    pipwin::MiniWindows windows(pipwin::WindowDeps{
        .library = [&]() -> const pipwin::LoadedLibrary& { return missing; },
        .folder = [] { return std::optional<fs::path>("/nonexistent"); },
        .post = [&](Json v) { posted.push_back(v); },
        .start_thread = [](std::function<void()>) { return false; },
    });
    // The second round shows that a failed open leaves nothing behind that changes the next
    // answer.
    for (int i = 0; i < 2; ++i) {
        pipwin::MiniPlayerRequest r;
        r.url = "http://127.0.0.1:1/v.mkv";
        EXPECT_EQ(windows.open(r).error(), "The video player library is missing.");
    }
    // With no window open, both calls must return quietly and post no report.
    windows.pause();
    windows.close("back");
    EXPECT_TRUE(posted.empty());
}

} // namespace
} // namespace vt
