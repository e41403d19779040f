// Debian's vlc and mpv as real outside players, on a 30 s clip made by ffmpeg and served from
// 127.0.0.1, through the command rows. VLC refuses to run as root, which the tests are, so its
// "path" is a wrapper that runs it as nobody (setpriv) without a screen or sound, hands it a
// copy of the private configuration it is given, and records its arguments; mpv's wrapper adds
// no video or audio output. A "custom" script records its arguments and sleeps.
#include "dispatch/command_table.h"
#include "external/commands.h"
#include "external/launch.h"
#include "runtime/async.h"
#include "support/scratch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <thread>

namespace vt {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A fixed value, so a test can log in to VLC's web interface with it and also check that it is
// missing from the recorded arguments.
constexpr const char* kPassword = "5b0c8a52-1d7e-4f0e-9c3b-2a6d8e4f1a77";

// Hands reports from the session threads to the test's thread. Nothing is removed from the list;
// `seen_` marks how far it has been read, so a report passed over by one `next` is never offered
// to a later one. Ask for reports in the order in which they are expected.
class Reports {
  public:
    void post(Json v) {
        std::lock_guard guard(lock_);
        // The time is taken under the lock, so times in the list never go backwards. It is the
        // moment of posting, not of reading, and a slow test thread therefore doesn't distort the
        // intervals measured from it.
        all_.push_back({Clock::now(), std::move(v)});
        wake_.notify_all();
    }
    // The first report after `after` that passes the test, with its time; null after the wait.
    std::pair<Clock::time_point, Json> next(const std::function<bool(const Json&)>& test,
                                            std::chrono::milliseconds wait = 30s) {
        std::unique_lock guard(lock_);
        std::pair<Clock::time_point, Json> found;
        // The predicate runs before the first wait, so a report that is already in the list is
        // returned at once, and it runs a last time when the wait is over.
        wake_.wait_for(guard, wait, [&] {
            for (; seen_ < all_.size(); ++seen_)
                if (test(all_[seen_].second)) {
                    // The return skips the loop's own increment, so the index moves on here;
                    // otherwise the next call would get the same report again.
                    found = all_[seen_++];
                    return true;
                }
            return false;
        });
        return found;
    }

  private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::vector<std::pair<Clock::time_point, Json>> all_;
    std::size_t seen_ = 0;
};

void executable(const fs::path& path, const std::string& text) {
    test::spit(path, text);
    // Replaces the mode with 0700: the shebang script can't be started without the execute bit.
    fs::permissions(path, fs::perms::owner_all);
}

// The clip and the web server are made once for the suite, while each test gets its own folder,
// wrappers, launcher and list of reports. Tests go through the command table, and the launcher's
// threads answer through `reports_`.
class OutsidePlayers : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::ScratchDir;
        // A 25 fps test picture with a 440 Hz tone, both 30 s long, which is where the expected
        // duration of 30,000 ms comes from. The exit status is only kept here; `SetUp` turns a
        // failure into a failed test.
        made_ = test::run_program({"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=size=320x180:rate=25:duration=30",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "sine=f=440:duration=30",
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "ultrafast",
                                   "-c:a",
                                   "aac",
                                   (*media_ / "clip30.mkv").string()},
                                  test::Output::quiet) == 0;
        server_ = new httplib::Server;
        // The scratch folder appears as /media, so clip30.mkv gets the address that `url()`
        // builds.
        server_->set_mount_point("/media", media_->path().string());
        // Records the headers a player sends for "/heard/<name>".
        server_->Get("/heard/(.*)", [](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on the server's threads while `heard` looks in the map from the
                // test's thread.
                std::lock_guard guard(heard_lock_);
                // The key is the part of the path after /heard/, so "vlc.mkv" and "mpv.mkv" have
                // entries of their own. The player then gets a 404, because only its request
                // matters here.
                heard_[req.matches[1]] = {req.get_header_value("User-Agent"),
                                          req.get_header_value("Referer")};
            }
            res.status = 404;
        });
        // Binding comes before the thread, so the port the system picked is known to this thread
        // from the start; `listen_after_bind` then blocks its own thread until the server is
        // stopped.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = new std::thread([] { server_->listen_after_bind(); });
        // A stop before the listening loop has begun is lost (the loop then never ends), and a
        // quick case reaches the suite's end that soon on a loaded machine.
        while (!server_->is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    static void TearDownTestSuite() {
        // Stopping makes `listen_after_bind` return, which lets the join finish. The server may be
        // deleted only after that, as its thread is still using it until then.
        server_->stop();
        thread_->join();
        delete thread_;
        delete server_;
        delete media_;
    }

    // A fatal failure here skips the test's body, but `TearDown` still runs.
    void SetUp() override {
        ASSERT_TRUE(made_) << "ffmpeg didn't make the clip";
        // VLC runs as nobody: its home and its copy of the configuration outside our folders.
        char home_template[] = "/tmp/vt-vlc-home-XXXXXX";
        // `mkdtemp` writes the real name over the X's, so the template has to be a writable array.
        // The folder is created with mode 0700 for the caller, and nobody couldn't use it without
        // the `chown` below.
        ASSERT_NE(::mkdtemp(home_template), nullptr);
        vlc_home_ = home_template;
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(vlc_home_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // The script first writes its arguments one to a line. It then appends each to the list,
        // with the configuration's path swapped for that of the copy, and `shift $n` drops the
        // originals: two arguments become four, and the last two remain. The loop isn't lengthened
        // by this, since the shell expands `"$@"` once at its start. The closing `exec` chain
        // keeps the process id, so the process the launcher started becomes VLC itself.
        executable(dir_ / "vlc",
                   "#!/bin/sh\n"
                   ": > '" +
                       (dir_ / "vlc-args.txt").string() +
                       "'\n"
                       "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                       (dir_ / "vlc-args.txt").string() +
                       "'; done\n"
                       "n=$#\n"
                       "for a in \"$@\"; do\n"
                       "  case \"$a\" in --config=*)\n"
                       "    cp \"${a#--config=}\" '" +
                       vlc_home_ +
                       "/vlc.conf'\n"
                       "    chown nobody '" +
                       vlc_home_ +
                       "/vlc.conf'\n"
                       "    a='--config=" +
                       vlc_home_ +
                       "/vlc.conf';;\n"
                       "  esac\n"
                       "  set -- \"$@\" \"$a\"\n"
                       "done\n"
                       "shift $n\n"
                       "exec setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME='" +
                       vlc_home_ +
                       "' /usr/bin/vlc --intf dummy --vout dummy --aout dummy "
                       "\"$@\" 2>/dev/null\n");
        // One argument to a line lets a test match a whole argument by its newline. `exec` puts
        // mpv in the shell's place, under the same process id.
        executable(dir_ / "mpv",
                   "#!/bin/sh\n"
                   "printf '%s\\n' \"$@\" > '" +
                       (dir_ / "mpv-args.txt").string() +
                       "'\n"
                       "exec /usr/bin/mpv --vo=null --ao=null --really-quiet \"$@\"\n");
        // `exec` leaves no shell between the launcher and the sleep. The 60 s outlast the waits of
        // the test that uses it, so the end it sees comes from the close and not from the script
        // running out.
        executable(dir_ / "custom", "#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" > '" +
                                        (dir_ / "custom-args.txt").string() +
                                        "'\n"
                                        "exec sleep 60\n");
        ::mkdir((dir_ / "run").c_str(), 0700);
    }
    // Closes the sessions a test left open, whether it failed early or doesn't close them itself,
    // and waits up to 5 s for the last report of each.
    void TearDown() override {
        for (auto token : launcher_.tokens()) {
            launcher_.close(token);
            reports_.next(
                [token](const Json& v) { return v["token"] == token && v["running"] == false; },
                5s);
        }
        // The session threads use the launcher and post into `reports_`, so they must end before
        // the members go; destroying a `std::thread` that hasn't been joined would also end the
        // program.
        for (auto& t : threads_)
            t.join();
        // With an error code, a folder that can't be removed doesn't throw out of the teardown.
        std::error_code ec;
        fs::remove_all(vlc_home_, ec);
    }

    // Sends a request through the table under a fresh id and blocks until its reply is there.
    Outcome call(const std::string& name, Json args) {
        return async::block_on(dispatch::dispatch(table_, {++id_, name, std::move(args), ""}));
    }
    // Starts the wrapper that has the player's own name in `dir_`, on the clip unless the caller
    // gives another address. An error comes back as JSON too, so comparing the result with null
    // prints the error when a launch fails.
    Json launch(const char* player, Json extra = Json::object()) {
        extra["player"] = player;
        extra["path"] = (dir_ / player).string();
        if (!extra.contains("url")) extra["url"] = url();
        auto reply = call("external.launch", std::move(extra));
        return reply ? *reply : Json(reply.error());
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/media/clip30.mkv";
    }
    static bool of(const Json& v, std::int64_t token) { return v["token"] == token; }

    // Follows a real player from its first report to its end by "external.close".
    void followsAndCloses(const char* player, std::int64_t token,
                          const std::function<void(bool)>& pause) {
        // A fatal assertion in this helper only leaves the helper; the calling test goes on with
        // its own checks.
        ASSERT_EQ(
            launch(player,
                   {{"title", "Clip"}, {"startMs", 5000}, {"fullscreen", false}, {"token", token}}),
            Json(nullptr));
        // Nothing has been read from the player yet, so the report shows the requested start of
        // 5,000 ms, no duration and no playing. Comparing the dumped text fixes the order of the
        // keys as well as their values.
        const auto [t0, first] = reports_.next([&](const Json& v) { return of(v, token); }, 5s);
        EXPECT_EQ(
            first.dump(),
            R"({"token":)" + std::to_string(token) +
                R"(,"positionMs":5000,"durationMs":0,"playing":false,"tracks":true,"running":true})")
            << "the first report at once";

        const auto [t1, playing] = reports_.next([&](const Json& v) {
            return of(v, token) && v["durationMs"].get<std::int64_t>() > 0 && v["playing"] == true;
        });
        ASSERT_FALSE(playing.is_null()) << player << " never reported its position";
        EXPECT_NEAR(playing["durationMs"].get<double>(), 30'000, 500);
        // The start was asked for at 5,000 ms; the limit leaves a second for a seek that lands
        // early.
        EXPECT_GE(playing["positionMs"].get<std::int64_t>(), 4'000) << "from the start";
        const std::int64_t was = playing["positionMs"].get<std::int64_t>();
        const auto [t2, later] = reports_.next([&](const Json& v) {
            return of(v, token) && v["positionMs"].get<std::int64_t>() > was;
        });
        ASSERT_FALSE(later.is_null()) << "the position advances";
        // Reports come 2 s apart, and 500 ms are allowed for jitter in the posting times.
        EXPECT_GE(t2 - t1, 1500ms) << "a report every 2 s";

        // The pause comes only after a report of playing, because VLC's command is a toggle and
        // would otherwise start it.
        pause(true);
        // The last report of a session has `playing` false as well. Asking for `running` keeps a
        // player that died from passing for a paused one.
        EXPECT_FALSE(reports_
                         .next([&](const Json& v) {
                             return of(v, token) && v["playing"] == false && v["running"] == true;
                         })
                         .second.is_null())
            << "the pause is read back";
        pause(false);
        EXPECT_FALSE(
            reports_.next([&](const Json& v) { return of(v, token) && v["playing"] == true; })
                .second.is_null());

        // Taken before the call, so the time spent in the command counts towards the limit.
        const auto closing = Clock::now();
        EXPECT_EQ(*call("external.close", {{"token", token}}), Json(nullptr));
        // The wait is longer than the 2,500 ms limit below, so an end that comes late fails on its
        // time instead of looking like no end at all.
        const auto [t3, last] = reports_.next(
            [&](const Json& v) { return of(v, token) && v["running"] == false; }, 10s);
        ASSERT_FALSE(last.is_null());
        EXPECT_LT(t3 - closing, 2500ms) << "the end is seen within about 2 s";
        EXPECT_EQ(last["playing"], false);
        EXPECT_GT(last["durationMs"].get<std::int64_t>(), 0) << "the last values stay";
        // Checked straight after the last report, so the session has to be off the launcher's list
        // by the time that report is posted.
        EXPECT_TRUE(launcher_.tokens().empty());
    }

    // The user agent and referrer of the first request for "/heard/<name>", waiting up to 20 s.
    static std::optional<std::pair<std::string, std::string>> heard(const std::string& name) {
        // 400 rounds of 50 ms make the 20 s. The lock is held only for the lookup, so the handler
        // can record a request during the sleep.
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard guard(heard_lock_);
                if (auto it = heard_.find(name); it != heard_.end()) return it->second;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    static inline std::mutex heard_lock_;
    // Nothing clears this between tests, so each request that is to be told apart needs a name of
    // its own.
    static inline std::map<std::string, std::pair<std::string, std::string>> heard_;
    static test::ScratchDir* media_;
    static bool made_;
    static httplib::Server* server_;
    static std::thread* thread_;
    static int port_;
    test::ScratchDir dir_;
    std::string vlc_home_;
    Reports reports_;
    std::vector<std::thread> threads_;
    // Real processes and a real free port, with the run folder, password and detection under the
    // test's control. It is declared after `dir_`, `reports_` and `threads_`, which its functions
    // use through `this`, and so is destroyed before them.
    external::Launcher launcher_{external::LaunchDeps{
        .processes = &platform::system_processes(),
        .folder = [this] { return std::optional<fs::path>(dir_ / "run"); },
        .detect = [](external::PlayerKind) { return std::optional<fs::path>(); },
        .post = [this](Json v) { reports_.post(std::move(v)); },
        .start_thread =
            [this](std::function<void()> body) {
                // Kept rather than detached, so that `TearDown` can join it.
                threads_.emplace_back(std::move(body));
                return true;
            },
        .free_port = external::free_loopback_port,
        .password = [] { return std::string(kPassword); },
        .own_pid = static_cast<int>(::getpid()),
        .sleep = {},
    }};
    // Holds a pointer to `launcher_`, so it has to stay declared after it. The search for
    // installed players is confined to /usr/bin, away from the wrappers in `dir_`.
    std::shared_ptr<dispatch::CommandTable> table_ = [this] {
        auto t = std::make_shared<dispatch::CommandTable>();
        external::register_commands(*t, {&launcher_, [this] {
                                             external::Places p;
                                             p.folders = {"/usr/bin"};
                                             return p;
                                         }});
        return t;
    }();
    std::int64_t id_ = 0;
};
test::ScratchDir* OutsidePlayers::media_ = nullptr;
bool OutsidePlayers::made_ = false;
httplib::Server* OutsidePlayers::server_ = nullptr;
std::thread* OutsidePlayers::thread_ = nullptr;
int OutsidePlayers::port_ = 0;

TEST_F(OutsidePlayers, DebiansPlayersAreFound) {
    // The whole list is compared as text: VLC before mpv, and no third entry.
    const Json players = *call("external.players", Json::object());
    EXPECT_EQ(players.dump(), R"([{"id":"vlc","name":"VLC","path":"/usr/bin/vlc","tracks":true},)"
                              R"({"id":"mpv","name":"mpv","path":"/usr/bin/mpv","tracks":true}])");
}

TEST_F(OutsidePlayers, VlcReportsThroughItsHttpInterface) {
    // Read from the arguments on the first call and kept for the second; 0 means not read yet.
    std::uint16_t port = 0;
    followsAndCloses("vlc", 11, [&](bool) {
        if (!port) {
            // The port is in the arguments; the password is not.
            const std::string args = test::slurp(dir_ / "vlc-args.txt");
            EXPECT_EQ(args.find(kPassword), std::string::npos) << args;
            const auto at = args.find("--http-port=");
            // "--http-port=" has 12 characters, so the number starts at `at + 12`, and `stoi`
            // stops at the newline after it.
            port = static_cast<std::uint16_t>(std::stoi(args.substr(at + 12)));
        }
        httplib::Client vlc("127.0.0.1", port);
        // VLC's web interface takes a password with an empty user name.
        vlc.set_basic_auth("", kPassword);
        // `pl_pause` toggles, so the same request pauses on the first call and resumes on the
        // second, and the callback's argument isn't needed.
        auto res = vlc.Get("/requests/status.json?command=pl_pause");
        EXPECT_TRUE(res && res->status == 200);
    });
    EXPECT_FALSE(
        fs::exists(dir_ / "run" / ("vantrel-vlc-" + std::to_string(::getpid()) + "-11.conf")))
        << "the configuration goes with the session";
}

// VLC 3 ignores --http-user-agent on its command line: both go as options of the address.
TEST_F(OutsidePlayers, EachPlayerSendsTheAddOnsUserAgentAndReferrer) {
    // Incremented before use, so the sessions are 21 and 22. Neither is closed in the test;
    // `TearDown` does that for those still open.
    std::int64_t token = 20;
    for (const char* player : {"vlc", "mpv"}) {
        SCOPED_TRACE(player);
        const std::string name = std::string(player) + ".mkv";
        ASSERT_EQ(
            launch(player,
                   {{"url", "http://127.0.0.1:" + std::to_string(port_) + "/heard/" + name},
                    {"headers", {{"User-Agent", "AddOn-UA/2"}, {"Referer", "http://ref.example/"}}},
                    {"fullscreen", false},
                    {"token", ++token}}),
            Json(nullptr));
        const auto got = heard(name);
        ASSERT_TRUE(got) << player << " never asked";
        EXPECT_EQ(got->first, "AddOn-UA/2");
        EXPECT_EQ(got->second, "http://ref.example/");
    }
}

TEST_F(OutsidePlayers, MpvReportsThroughItsIpcSocket) {
    // The name is made of the process id given as `own_pid` and the token: for process 4321 it
    // ends in "vantrel-mpv-4321-12".
    const std::string socket =
        (dir_ / "run" / ("vantrel-mpv-" + std::to_string(::getpid()) + "-12")).string();
    followsAndCloses("mpv", 12, [&](bool paused) {
        // Each call makes a connection of its own beside the launcher's, as mpv serves several
        // clients on one socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, socket.data(), socket.size());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // mpv takes one JSON command per line, so the newline is what completes it. Unlike VLC's
        // toggle, this sets the wanted state outright.
        const std::string line = std::string(R"({"command":["set_property","pause",)") +
                                 (paused ? "true" : "false") + "]}\n";
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        // Gives mpv time to read the command before the connection closes.
        std::this_thread::sleep_for(100ms);
        ::close(fd);
    });
    const std::string args = test::slurp(dir_ / "mpv-args.txt");
    // The newline marks the end of the argument, so a longer path that merely begins like this one
    // doesn't match.
    EXPECT_NE(args.find("--input-ipc-server=" + socket + "\n"), std::string::npos) << args;
    // "--" ends the options, so whatever follows is taken as a file or address even if it starts
    // with a dash.
    EXPECT_NE(args.find("--\n" + url() + "\n"), std::string::npos) << "the URL after \"--\"";
}

TEST_F(OutsidePlayers, ACustomProgramGetsTheAddressAlone) {
    ASSERT_EQ(launch("custom", {{"title", "Clip"}, {"startMs", 5000}, {"token", 13}}),
              Json(nullptr));
    const auto [t0, first] = reports_.next([](const Json& v) { return of(v, 13); }, 5s);
    // No state can be read from such a program, so the position is just the requested start given
    // back.
    EXPECT_EQ(first["tracks"], false);
    EXPECT_EQ(first["positionMs"], 5000);
    // The script writes its arguments before it sleeps.
    for (int i = 0; i < 50 && test::slurp(dir_ / "custom-args.txt").empty(); ++i)
        std::this_thread::sleep_for(50ms);
    // The whole file is compared, which shows that neither the title nor the start reached the
    // program.
    EXPECT_EQ(test::slurp(dir_ / "custom-args.txt"), url() + "\n");
    const auto closing = Clock::now();
    call("external.close", {{"token", 13}});
    const auto [t1, last] =
        reports_.next([](const Json& v) { return of(v, 13) && v["running"] == false; }, 10s);
    ASSERT_FALSE(last.is_null());
    // The end is noticed as fast as with the real players, although this program reports nothing
    // itself.
    EXPECT_LT(t1 - closing, 2500ms);
    EXPECT_EQ(last["tracks"], false);
}

} // namespace
} // namespace vt
