// Reading an outside player's status: 500 readings of a running VLC (its status.json over HTTP
// with the password) and of a running mpv (time-pos, duration and pause over its IPC socket), as
// the session's poller makes them, against floors taken in the same run on the same programs:
// libcurl's GET of the same status.json with the same credential on a new connection each time,
// and the same three get_property requests by a bare socket client on the same mpv socket,
// written together and read back up to the last one's answer. The readings alternate with their
// floor so that both see the same machine. (mpv's floor was once one get_property round trip:
// mpv answers each request on its own core thread, so one property is less work than a reading
// asks of mpv; that round trip is still printed.) Both players run headless on a 30 s clip made
// by ffmpeg; VLC runs as nobody (it refuses root).
#include "external/status.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kReadings = 500;

pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 40; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

std::uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

double us(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

struct Figures {
    double median = 0, p95 = 0;
};

Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

void print(const char* what, const std::vector<double>& ours, const std::vector<double>& floor) {
    const Figures o = figures(ours), f = figures(floor);
    std::printf("%s: median %.1f us against a floor of %.1f us (%.2fx, target <= 1.2x); p95 %.1f "
                "us against %.1f us (%.2fx, target <= 1.5x)\n",
                what, o.median, f.median, o.median / f.median, o.p95, f.p95, o.p95 / f.p95);
}

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One get_property round trip on a connected socket, reading up to the answer's line.
bool bare_round_trip(int fd, std::uint64_t id, std::string& buffer) {
    const std::string request =
        fmt::format(R"({{"command":["get_property","time-pos"],"request_id":{}}})", id) + "\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return false;
    const std::string mark = fmt::format(R"("request_id":{})", id);
    char chunk[4096];
    for (;;) {
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const bool mine = buffer.substr(0, end).find(mark) != std::string::npos;
            buffer.erase(0, end + 1);
            if (mine) return true;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, std::size_t(n));
    }
}

// The same three requests as a reading, written together, read back by the bare client: the
// share of a reading that is mpv answering three properties rather than one.
bool bare_three(int fd, std::uint64_t id, std::string& buffer) {
    std::string request;
    for (const char* name : {"time-pos", "duration", "pause"})
        request +=
            fmt::format(R"({{"command":["get_property","{}"],"request_id":{}}})", name, id++) +
            "\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return false;
    const std::string last = fmt::format(R"("request_id":{})", id - 1);
    char chunk[4096];
    for (;;) {
        for (std::size_t end; (end = buffer.find('\n')) != std::string::npos;) {
            const bool done = buffer.substr(0, end).find(last) != std::string::npos;
            buffer.erase(0, end + 1);
            if (done) return true;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, std::size_t(n));
    }
}

} // namespace

int main() {
    char dir_template[] = "/tmp/vt-external-poll-XXXXXX";
    if (!::mkdtemp(dir_template)) return 1;
    const fs::path dir = dir_template;
    ::chmod(dir.c_str(), 0755);
    const fs::path clip = dir / "clip30.mkv";
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc=size=320x180:rate=25:duration=30 -f lavfi -i sine=f=440:duration=30 -c:v libx264 "
        "-preset ultrafast -c:a aac '" +
        clip.string() + "'";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg didn't make the clip\n");
        return 1;
    }
    ::chmod(clip.c_str(), 0644);
    const fs::path home = dir / "vlc-home";
    fs::create_directory(home);
    if (const passwd* nobody = ::getpwnam("nobody"))
        if (::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return 1;

    const std::uint16_t port = free_port();
    const std::string password = "bench-4f1c2d";
    const pid_t vlc = spawn({"setpriv",
                             "--reuid=nobody",
                             "--regid=nogroup",
                             "--clear-groups",
                             "env",
                             "HOME=" + home.string(),
                             "/usr/bin/vlc",
                             "--intf",
                             "dummy",
                             "--vout",
                             "dummy",
                             "--aout",
                             "dummy",
                             "--no-one-instance",
                             "--loop",
                             "--extraintf=http",
                             "--http-host=127.0.0.1",
                             "--http-port=" + std::to_string(port),
                             "--http-password=" + password,
                             clip.string()});
    const std::string socket_path = (dir / "mpv.sock").string();
    const pid_t mpv =
        spawn({"/usr/bin/mpv", "--vo=null", "--ao=null", "--really-quiet", "--loop-file=inf",
               "--input-ipc-server=" + socket_path, clip.string()});

    int rc = 0;
    const auto deadline = Clock::now() + 20s;
    auto vlc_ready = [&] {
        auto r = vt::external::read_vlc(port, password);
        return r && r->duration > 0;
    };
    while (!vlc_ready() && Clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    std::optional<vt::external::MpvConnection> connection;
    while (Clock::now() < deadline) {
        if (!connection) connection = vt::external::MpvConnection::open(socket_path);
        if (connection) {
            auto r = vt::external::read_mpv(*connection);
            if (r && r->duration > 0) break;
        }
        std::this_thread::sleep_for(100ms);
    }
    if (!vlc_ready() || !connection) {
        std::fprintf(stderr, "the players didn't start\n");
        rc = 1;
    } else {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        CURL* curl = curl_easy_init();
        std::string body;
        const std::string url = fmt::format("http://127.0.0.1:{}/requests/status.json", port);
        const std::string credential = ":" + password;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_USERPWD, credential.c_str());
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);

        std::vector<double> vlc_ours, vlc_floor;
        int failed = 0;
        for (int i = 0; i < kReadings; ++i) {
            auto t0 = Clock::now();
            failed += !vt::external::read_vlc(port, password);
            auto t1 = Clock::now();
            body.clear();
            failed += curl_easy_perform(curl) != CURLE_OK;
            auto t2 = Clock::now();
            vlc_ours.push_back(us(t1 - t0));
            vlc_floor.push_back(us(t2 - t1));
        }
        curl_easy_cleanup(curl);

        const int bare = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
        if (::connect(bare, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ++failed;
        std::string buffer;
        std::vector<double> mpv_ours, mpv_floor, one;
        for (int i = 0; i < kReadings; ++i) {
            auto t0 = Clock::now();
            failed += !vt::external::read_mpv(*connection);
            auto t1 = Clock::now();
            failed += !bare_three(bare, std::uint64_t(2'000'000 + 3 * i), buffer);
            auto t2 = Clock::now();
            failed += !bare_round_trip(bare, std::uint64_t(1'000'000 + i), buffer);
            auto t3 = Clock::now();
            mpv_ours.push_back(us(t1 - t0));
            mpv_floor.push_back(us(t2 - t1));
            one.push_back(us(t3 - t2));
        }
        ::close(bare);
        print("VLC status.json", vlc_ours, vlc_floor);
        print("mpv time-pos, duration, pause", mpv_ours, mpv_floor);
        print("  (one get_property round trip by the bare client)", one, mpv_floor);
        if (failed) {
            std::fprintf(stderr, "%d readings failed\n", failed);
            rc = 1;
        }
    }
    connection.reset();
    stop(vlc);
    stop(mpv);
    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
