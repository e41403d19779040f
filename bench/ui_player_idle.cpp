// The paused player's idle cost in the real program, under Xvfb at 1920x1080 (run it there:
// `xvfb-run -a -s "-screen 0 1920x1080x24" build-bench/bench/ui_player_idle`):
// `vantrel --play <clip>` (a 1080p clip made by ffmpeg) on the real core, real libmpv drawing
// through Mesa's software GL, paused by Space sent with xdotool and its pause screen left up:
// the process's CPU over 60 s from 5 s after the press (the controls' and pause screen's
// fades are over), beside the same 5 s while it played. The floor, in the same run: the same
// program idle on its home. Target: the paused player ≤ 1 % of a core.
// Then the same clip as a stream still loading: served from 127.0.0.1 at a pace that takes
// 90 s for the whole file (1.5 × its own rate), played, paused by Space 6 s in and measured over
// 20 s from 5 s after the press, while the cache goes on filling; the floor, in the same run:
// Debian's mpv (the same cache settings, drawing through the same software GL) on the same
// stream, paused and measured the same way. Target: ours ≤ mpv's + 1 % of a core.
#include "program_run.h"
#include "tree_path.h"
#include "web_local.h"

#include "support/fake_web.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vt::bench::cpuMsOf;
using vt::bench::runTool;

namespace {

struct Run {
    fs::path root;
    std::vector<std::string> env;
};

bool waitForWindow(const fs::path& scratch) {
    for (int i = 0; i < 300; ++i) {
        if (runTool({"xdotool", "search", "--name", "^Vantrel$"}, scratch)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// The program's share of one core over ms.
double shareOver(pid_t pid, int ms) {
    const double before = cpuMsOf(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return (cpuMsOf(pid) - before) / ms;
}

// The file over HTTP at bytes a second, ranges answered: a stream that is still arriving.
class PacedServer {
  public:
    PacedServer(std::string body, double bytesPerSecond)
        : body_(std::make_shared<std::string>(std::move(body))), rate_(bytesPerSecond) {
        server_.routes().Get("/clip.mp4", [this](const httplib::Request&, httplib::Response& res) {
            auto body = body_;
            const double rate = rate_;
            res.set_content_provider(
                body->size(), "video/mp4",
                [body, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                    constexpr size_t kChunk = 32 * 1024;
                    const size_t n = std::min(length, kChunk);
                    // The pace of the link: a chunk every n / rate seconds.
                    std::this_thread::sleep_for(std::chrono::duration<double>(double(n) / rate));
                    return sink.write(body->data() + offset, n);
                });
        });
        server_.start();
    }
    std::string url() const { return server_.base() + "/clip.mp4"; }

  private:
    std::shared_ptr<std::string> body_;
    double rate_;
    vt::test::FakeServer server_;
};

bool waitForWindowNamed(const char* pattern, const fs::path& scratch) {
    for (int i = 0; i < 300; ++i) {
        if (runTool({"xdotool", "search", "--name", pattern}, scratch)) return true;
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

// A window's program started on the stream, played for 6 s, Space pressed on its window and,
// 5 s later, its share of a core over 20 s; -1 when its window never showed.
double pausedOnStream(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const char* window, const fs::path& log, const fs::path& scratch,
                      bool* pressed) {
    auto program = vt::bench::spawnProgram(argv, env, log);
    if (!waitForWindowNamed(window, scratch)) {
        std::fprintf(stderr, "ui_player_idle: no window for %s\n%s", argv[0].c_str(),
                     vt::bench::readFile(log).c_str());
        vt::bench::stopProgram(program);
        return -1;
    }
    std::this_thread::sleep_for(6s); // the first frames and the controls' time out
    *pressed =
        runTool({"xdotool", "search", "--name", window, "windowfocus", "--sync", "key", "space"},
                scratch)
            .has_value();
    std::this_thread::sleep_for(5s);
    const double share = shareOver(program.pid, 20000);
    vt::bench::stopProgram(program);
    return share;
}

} // namespace

int main(int, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr,
                     "ui_player_idle runs under X: xvfb-run -a -s \"-screen 0 "
                     "1920x1080x24\" %s\n",
                     argv[0]);
        return 2;
    }
    const fs::path root = vt::test::temp_folder("ui-player-idle");
    for (const char* d : {"run", "data", "cache", "config"})
        fs::create_directories(root / d);
    fs::permissions(root / "run", fs::perms::owner_all);
    vt::bench::keep_endpoints_local();
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + (root / "run").string(),
                                       "XDG_DATA_HOME=" + (root / "data").string(),
                                       "XDG_CACHE_HOME=" + (root / "cache").string(),
                                       "XDG_CONFIG_HOME=" + (root / "config").string(),
                                       "QT_QPA_PLATFORM=xcb",
                                       "LIBGL_ALWAYS_SOFTWARE=1",
                                       "VANTREL_TEST_AO=null",
                                       "VANTREL_MDNS=off"};
    const fs::path clip = root / "clip.mp4";
    if (!runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=s=1920x1080:d=90:r=24", "-c:v", "libx264", "-preset", "ultrafast",
                  "-pix_fmt", "yuv420p", "-movflags", "+faststart", clip.string()},
                 root / "ffmpeg.txt")) {
        std::fprintf(stderr, "ui_player_idle: ffmpeg can't make the clip\n");
        return 1;
    }
    const fs::path vantrel = fs::path(vt::test::tree_path(VT_STAGE_DIR)) / "vantrel";
    const double loadBefore = vt::bench::loadAverage();

    // The floor: the program idle on its home.
    auto home = vt::bench::spawnProgram({vantrel.string()}, env, root / "home.txt");
    if (!waitForWindow(root / "xdotool.txt")) {
        std::fprintf(stderr, "ui_player_idle: no window\n%s",
                     vt::bench::readFile(root / "home.txt").c_str());
        return 1;
    }
    std::this_thread::sleep_for(15s); // the home's wait for rows and its drawing after it
    const double homeShare = shareOver(home.pid, 20000);
    vt::bench::stopProgram(home);

    auto player = vt::bench::spawnProgram({vantrel.string(), "--play", clip.string()}, env,
                                          root / "play.txt");
    if (!waitForWindow(root / "xdotool.txt")) {
        std::fprintf(stderr, "ui_player_idle: no window\n%s",
                     vt::bench::readFile(root / "play.txt").c_str());
        return 1;
    }
    std::this_thread::sleep_for(6s); // the first frame and the controls' time out
    const double playingShare = shareOver(player.pid, 5000);
    const bool pressed = runTool({"xdotool", "search", "--name", "^Vantrel$", "windowfocus",
                                  "--sync", "key", "space"},
                                 root / "xdotool.txt")
                             .has_value();
    std::this_thread::sleep_for(5s);
    const double pausedShare = shareOver(player.pid, 60000);
    vt::bench::stopProgram(player);

    // The stream still loading: ours, then mpv, on the same paced server.
    const std::string bytes = vt::bench::readFile(clip);
    PacedServer stream(bytes, double(bytes.size()) / 90.0);
    bool streamPressed = false, mpvPressed = false;
    const double streamShare =
        pausedOnStream({vantrel.string(), "--play", stream.url()}, env, "^Vantrel$",
                       root / "stream.txt", root / "xdotool.txt", &streamPressed);
    const double mpvShare = pausedOnStream(
        {"mpv", "--no-config", "--geometry=1920x1080", "--title=mpv-bench", "--ao=null",
         "--cache=yes", "--demuxer-max-bytes=256MiB", "--keep-open=yes", stream.url()},
        env, "^mpv-bench$", root / "mpv.txt", root / "xdotool.txt", &mpvPressed);

    std::printf("ui_player_idle: 1920x1080, load %.1f–%.1f\n", loadBefore,
                vt::bench::loadAverage());
    std::printf("ui_player_idle: playing %.2f %% of a core over 5 s\n", 100 * playingShare);
    std::printf("ui_player_idle: paused %.2f %% over 60 s (floor: the home idle %.2f %%; target "
                "≤ 1 %%)%s\n",
                100 * pausedShare, 100 * homeShare, pressed ? "" : " (Space was not sent)");
    std::printf("ui_player_idle: paused on a stream still loading %.2f %% over 20 s (floor: mpv "
                "paused on it %.2f %%; target ≤ mpv's + 1 %%)%s\n",
                100 * streamShare, 100 * mpvShare,
                streamPressed && mpvPressed ? "" : " (Space was not sent)");
    const bool streamMet = streamPressed && mpvPressed && streamShare >= 0 && mpvShare >= 0 &&
                           streamShare <= mpvShare + 0.01;
    const bool met = pressed && pausedShare <= 0.01 && streamMet;
    std::printf("%s\n", met ? "target met" : "target missed");
    return met ? 0 : 1;
}
