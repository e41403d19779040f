// The torrent engine's streaming against its floors. One 256 MiB file as two torrents (pieces of
// 256 KiB and 4 MiB), seeded by one libtorrent session on 127.0.0.1 behind a tiny tracker. For
// each piece size, in one run:
//   (a) a bare libtorrent session with the engine's settings downloads the torrent;
//   (b) a fresh engine starts the stream and curl reads it through our server from byte 0;
//   (c) the finished file read by curl through our server and through nginx-light;
//   (d) the finished file read by curl through our server beside 1,000 idle connections (each
//       opened again as soon as the server lets it go), against the same read without them;
// and the first body byte at an offset nobody has fetched yet, on a fresh engine. (c) also gives
// each server's CPU time per read, a figure the machine's load hardly moves. (a) and (b)
// alternate which goes first, after one uncounted download that warms the seeder; every round is
// printed with its own ratio. --trace adds one (b) whose pieces' verification times are set
// against the reader's progress.
#include "torrent/engine.h"
#include "torrent/session.h"
#include "torrent/stream_start.h"
#include "torrent/urls.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session_params.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace vt;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;
namespace lt = libtorrent;

constexpr std::int64_t kSize = 256LL << 20;
constexpr int kReads = 7;              // reads of the finished file, ours and nginx's each
constexpr int kFirstBytes = 3;         // fresh engines asked for an unfetched offset
constexpr int kIdleConnections = 1000; // held open beside the reader in (d)
// How long (d)'s crowd waits before it opens a connection the server let go again.
constexpr auto kRenewAfter = 500ms;
constexpr std::int64_t kUnfetched = 192LL << 20;
constexpr const char* kName = "big.mkv";

// Command line: --pieces KIB (one piece size; both by default), --rounds N (downloads, (a) and (b)
// each, per piece size; 5), --trace (after the rounds, one traced (b): when each piece was
// verified against when the reader got past it).
struct Options {
    std::vector<int> piece_sizes{256 << 10, 4 << 20};
    int rounds = 5;
    bool trace = false;
};

double seconds_since(Clock::time_point began) {
    return std::chrono::duration<double>(Clock::now() - began).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mib_per_s(double seconds) {
    return static_cast<double>(kSize) / (1 << 20) / seconds;
}

void make_file(const fs::path& path) {
    std::mt19937_64 random(25);
    std::vector<std::uint64_t> block(1 << 17); // 1 MiB
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t done = 0; done < kSize; done += 1 << 20) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
    }
}

std::shared_ptr<lt::torrent_info> make_torrent(const fs::path& folder, int piece_size) {
    lt::file_storage files;
    lt::add_files(files, (folder / kName).string());
    lt::create_torrent t(files, piece_size, lt::create_torrent::v1_only);
    lt::set_piece_hashes(t, folder.string());
    std::vector<char> bytes;
    lt::bencode(std::back_inserter(bytes), t.generate());
    return std::make_shared<lt::torrent_info>(bytes, lt::from_span);
}

// The seeder and its tracker, which names the seeder to every announce.
struct Seeder {
    std::unique_ptr<lt::session> session;
    httplib::Server tracker;
    std::thread listener;
    std::string announce;

    Seeder(const fs::path& data, const std::vector<std::shared_ptr<lt::torrent_info>>& torrents) {
        session = std::make_unique<lt::session>(lt::session_params(torrent::engine_settings(true)));
        for (const auto& ti : torrents) {
            lt::add_torrent_params p;
            p.ti = ti;
            p.save_path = data.string();
            p.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
            session->add_torrent(std::move(p));
        }
        // Checked in full before anyone asks, so every download meets the same seeder.
        for (bool seeding = false; !seeding; std::this_thread::sleep_for(50ms)) {
            seeding = true;
            for (const auto& h : session->get_torrents())
                seeding = seeding && h.status().is_seeding;
        }
        const auto port = session->listen_port();
        std::string peer(6, '\0');
        const std::uint32_t ip = htonl(INADDR_LOOPBACK);
        const std::uint16_t net_port = htons(port);
        std::memcpy(peer.data(), &ip, 4);
        std::memcpy(peer.data() + 4, &net_port, 2);
        const std::string body = "d8:intervali5e12:min intervali1e5:peers6:" + peer + "e";
        tracker.Get("/announce", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "text/plain");
        });
        const int tracker_port = tracker.bind_to_any_port("127.0.0.1");
        listener = std::thread([this] { tracker.listen_after_bind(); });
        while (!tracker.is_running())
            std::this_thread::sleep_for(1ms);
        announce = fmt::format("http://127.0.0.1:{}/announce", tracker_port);
    }
    ~Seeder() {
        tracker.stop();
        listener.join();
    }
    std::vector<std::string> sources() const { return {"tracker:" + announce}; }
};

// libtorrent's uTP moves about 6 MiB/s on this loopback, which would hide what the server costs:
// both downloaders, the bare session and the engine, use TCP.
lt::settings_pack tcp_only() {
    lt::settings_pack p;
    p.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    p.set_bool(lt::settings_pack::enable_incoming_utp, false);
    return p;
}

std::string hash_of(const lt::torrent_info& ti) {
    return torrent::hex_of(ti.info_hashes().v1);
}

// (a): a bare session with the engine's settings, from the magnet link to the last piece.
double bare_download(const Seeder& seeder, const lt::torrent_info& ti, const fs::path& folder) {
    fs::create_directories(folder);
    double took = 0;
    {
        lt::session session(lt::session_params(torrent::engine_settings(true)));
        session.apply_settings(tcp_only());
        auto params = lt::parse_magnet_uri(torrent::magnet_link(hash_of(ti), seeder.sources(), {}));
        params.save_path = folder.string();
        // Started at once, as the engine starts its torrents.
        params.flags &= ~(lt::torrent_flags::paused | lt::torrent_flags::auto_managed);
        const auto began = Clock::now();
        session.add_torrent(std::move(params));
        std::vector<lt::alert*> alerts;
        while (took == 0) {
            session.wait_for_alert(100ms);
            session.pop_alerts(&alerts);
            for (auto* a : alerts)
                if (lt::alert_cast<lt::torrent_finished_alert>(a)) took = seconds_since(began);
        }
    }
    fs::remove_all(folder);
    return took;
}

struct CurlRead {
    double seconds = 0;
    bool whole = false;
};

// One GET by curl's command-line tool into /dev/null; whole when it got 200 and every byte.
CurlRead curl_get(const std::string& url, const std::string& authorization) {
    const auto out = fs::temp_directory_path() / fmt::format("vantrel-bench-curl-{}", ::getpid());
    std::vector<std::string> args{"curl",      "-s", "-o",
                                  "/dev/null", "-w", "%{http_code} %{size_download}"};
    if (!authorization.empty()) {
        args.push_back("-H");
        args.push_back("Authorization: " + authorization);
    }
    args.push_back(url);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const auto began = Clock::now();
    pid_t pid = 0;
    CurlRead r;
    if (posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        r.seconds = seconds_since(began);
        std::ifstream in(out);
        int code = 0;
        std::int64_t size = 0;
        in >> code >> size;
        r.whole = code == 200 && size == kSize;
    }
    posix_spawn_file_actions_destroy(&actions);
    fs::remove(out);
    return r;
}

std::shared_ptr<torrent::Holder> fresh_holder(const fs::path& cache) {
    auto holder = torrent::open_holder(cache);
    auto engine = async::block_on(torrent::ensure_engine(holder));
    if (!engine) {
        std::fprintf(stderr, "%s\n", engine.error().c_str());
        std::exit(1);
    }
    (*engine)->session->lt().apply_settings(tcp_only());
    return holder;
}

// (b): a fresh engine, from the stream's start to curl's last byte.
double our_download(const Seeder& seeder, const lt::torrent_info& ti, const fs::path& cache,
                    bool keep, std::string* url, std::string* authorization) {
    auto holder = fresh_holder(cache);
    const auto began = Clock::now();
    auto started =
        async::block_on(torrent::start_stream(holder, hash_of(ti), 0, seeder.sources(), {}, {}));
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        std::exit(1);
    }
    const auto auth = started->headers.at(0).second;
    const auto read = curl_get(started->url, auth);
    const double took = seconds_since(began);
    if (!read.whole) {
        std::fprintf(stderr, "the stream ended early\n");
        std::exit(1);
    }
    if (keep) {
        *url = started->url;
        *authorization = auth;
    } else {
        async::block_on(torrent::keep_only(holder, ""));
    }
    return took;
}

// The seconds from a ranged GET at kUnfetched, on a torrent that has just started, to its first
// body byte.
double first_byte(const Seeder& seeder, const lt::torrent_info& ti, const fs::path& cache) {
    auto holder = fresh_holder(cache);
    auto started =
        async::block_on(torrent::start_stream(holder, hash_of(ti), 0, seeder.sources(), {}, {}));
    if (!started) std::exit(1);
    const auto port = holder->running()->port;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::exit(1);
    const auto path = started->url.substr(started->url.find("/torrents/"));
    const auto request = fmt::format(
        "GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: {}\r\nRange: bytes={}-\r\n\r\n",
        path, port, started->headers.at(0).second, kUnfetched);
    const auto began = Clock::now();
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string got;
    char chunk[4096];
    double took = -1;
    for (;;) {
        const auto n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        got.append(chunk, static_cast<std::size_t>(n));
        const auto end = got.find("\r\n\r\n");
        if (end != std::string::npos && got.size() > end + 4) {
            took = seconds_since(began);
            break;
        }
    }
    ::close(fd);
    async::block_on(torrent::keep_only(holder, ""));
    return took;
}

// A GET of path on 127.0.0.1:port by hand, reading the body; at[i] is when the body passed
// byte (i + 1) * step.
std::vector<double> read_marking(int port, const std::string& path,
                                 const std::string& authorization, std::int64_t step,
                                 Clock::time_point began) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::exit(1);
    const auto request =
        fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: {}\r\n\r\n", path,
                    port, authorization);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::vector<char> chunk(1 << 20);
    std::string head;
    std::int64_t body = -1;
    std::vector<double> at;
    for (;;) {
        const auto n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        std::int64_t got = n;
        if (body < 0) {
            head.append(chunk.data(), static_cast<std::size_t>(n));
            const auto end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            body = 0;
            got = static_cast<std::int64_t>(head.size() - end - 4);
        }
        body += got;
        while (static_cast<std::int64_t>(at.size() + 1) * step <= body)
            at.push_back(seconds_since(began));
        if (body >= kSize) break;
    }
    ::close(fd);
    return at;
}

// One (b) traced: the time each piece was verified (looked at every 2 ms) against the time the
// reader got past it, when the whole torrent was verified, and now and then the pieces in flight.
void trace_download(const Seeder& seeder, const lt::torrent_info& ti, const fs::path& cache) {
    auto holder = fresh_holder(cache);
    auto session = holder->running()->session;
    const int pieces = ti.num_pieces();
    std::vector<double> verified(static_cast<std::size_t>(pieces), -1);
    std::atomic<bool> stop{false};
    const auto began = Clock::now();
    std::thread watcher([&] {
        lt::torrent_handle handle;
        int left = pieces;
        int looks = 0;
        while (!stop && left > 0) {
            std::this_thread::sleep_for(2ms);
            if (!handle.is_valid()) {
                handle = session->find(ti.info_hashes().v1);
                continue;
            }
            const auto st = handle.status(lt::torrent_handle::query_pieces);
            if (++looks % 50 == 0) { // the pieces in flight: blocks finished/writing/requested
                std::string line;
                for (const auto& d : handle.get_download_queue())
                    line += fmt::format(" {}:{}/{}/{}", static_cast<int>(d.piece_index), d.finished,
                                        d.writing, d.requested);
                std::printf("    in flight at %.0f ms:%s\n", seconds_since(began) * 1000,
                            line.c_str());
            }
            for (int p = 0; p < pieces && p < st.pieces.size(); ++p)
                if (verified[static_cast<std::size_t>(p)] < 0 &&
                    st.pieces.get_bit(lt::piece_index_t(p))) {
                    verified[static_cast<std::size_t>(p)] = seconds_since(began);
                    --left;
                }
        }
    });
    auto started =
        async::block_on(torrent::start_stream(holder, hash_of(ti), 0, seeder.sources(), {}, {}));
    if (!started) std::exit(1);
    const double ready = seconds_since(began);
    const auto path = started->url.substr(started->url.find("/torrents/"));
    const auto read = read_marking(holder->running()->port, path, started->headers.at(0).second,
                                   ti.piece_length(), began);
    stop = true;
    watcher.join();
    std::printf("  traced (b): stream answered at %.0f ms; piece, verified ms, read ms, lag ms\n",
                ready * 1000);
    double last_verified = 0, worst_lag = 0;
    int out_of_order = 0;
    for (int p = 0; p < pieces; ++p) {
        const double v = verified[static_cast<std::size_t>(p)];
        const double r =
            static_cast<std::size_t>(p) < read.size() ? read[static_cast<std::size_t>(p)] : -1;
        last_verified = std::max(last_verified, v);
        if (p > 0 && v < verified[static_cast<std::size_t>(p - 1)]) ++out_of_order;
        worst_lag = std::max(worst_lag, r - v);
        if (pieces <= 128 || p % (pieces / 64) == 0)
            std::printf("    %4d %8.0f %8.0f %6.0f\n", p, v * 1000, r * 1000, (r - v) * 1000);
    }
    std::printf("  all verified at %.0f ms, read to the end at %.0f ms; %d pieces verified before "
                "the one in front; worst lag %.0f ms\n",
                last_verified * 1000, read.empty() ? -1.0 : read.back() * 1000, out_of_order,
                worst_lag * 1000);
    async::block_on(torrent::keep_only(holder, ""));
}

// CPU seconds (user and system) this process has used, every thread counted.
double own_cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// CPU seconds (user and system) process pid has used so far.
double cpu_seconds_of(pid_t pid) {
    std::ifstream in(fmt::format("/proc/{}/stat", pid));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2)); // after "pid (name) "
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field); // utime, stime
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// nginx-light in the foreground, one worker, serving root on 127.0.0.1.
struct Nginx {
    pid_t pid = 0;
    int port = 0;
    Nginx(const fs::path& root, const fs::path& scratch) {
        port = free_port();
        const auto conf = scratch / "nginx.conf";
        std::ofstream(conf) << fmt::format(
            "daemon off; master_process off; worker_processes 1;\n"
            "pid {0}/nginx.pid; error_log {0}/nginx-error.log;\n"
            "events {{ worker_connections 64; }}\n"
            "http {{ access_log off; sendfile on; tcp_nopush on; default_type "
            "application/octet-stream;\n"
            "  client_body_temp_path {0}; proxy_temp_path {0}; fastcgi_temp_path {0};\n"
            "  server {{ listen 127.0.0.1:{1}; root {2}; }} }}\n",
            scratch.string(), port, root.string());
        std::vector<std::string> args{"nginx", "-p", scratch.string(), "-c", conf.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "/usr/sbin/nginx", nullptr, nullptr, argv.data(), environ) != 0) {
            std::fprintf(stderr, "nginx could not be started\n");
            std::exit(1);
        }
        for (int i = 0; i < 200; ++i) { // until it listens
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<std::uint16_t>(port));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (up) return;
            std::this_thread::sleep_for(10ms);
        }
        std::fprintf(stderr, "nginx did not listen\n");
        std::exit(1);
    }
    ~Nginx() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// Connections to 127.0.0.1:port that never send a byte, as many as `count`, each one the server
// closes opened again half a second later (as one that means to hold them would), on a thread of
// their own until the crowd is destroyed.
class IdleCrowd {
  public:
    IdleCrowd(int port, int count) : port_(port), fds_(static_cast<std::size_t>(count), -1) {
        for (auto& fd : fds_)
            fd = open_one();
        thread_ = std::thread([this] { run(); });
    }
    ~IdleCrowd() {
        stop_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int renewed() const { return renewed_; }

  private:
    int open_one() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port_));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr); // completes by itself
        return fd;
    }
    void run() {
        std::vector<pollfd> polled(fds_.size());
        std::vector<Clock::time_point> closed(fds_.size());
        while (!stop_) {
            const auto now = Clock::now();
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (fds_[i] < 0 && now - closed[i] >= kRenewAfter) {
                    fds_[i] = open_one();
                    ++renewed_;
                }
                polled[i] = {fds_[i], POLLIN, 0}; // a negative descriptor is left out
            }
            if (::poll(polled.data(), polled.size(), 20) <= 0) continue;
            char byte;
            for (std::size_t i = 0; i < fds_.size(); ++i) {
                if (fds_[i] < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                if (::recv(fds_[i], &byte, 1, MSG_DONTWAIT) > 0) continue; // never happens
                ::close(fds_[i]);
                fds_[i] = -1;
                closed[i] = Clock::now();
            }
        }
    }

    int port_;
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::atomic<int> renewed_{0};
    std::thread thread_;
};

int port_of(const std::string& url) {
    const auto colon = url.find(':', url.find("//") + 2);
    return std::atoi(url.c_str() + colon + 1);
}

bool report(const char* what, double ours, double floor, double target) {
    const double ratio = ours / floor;
    std::printf("  %-44s %8.1f MiB/s against %8.1f MiB/s: %.2fx (target %.1fx) %s\n", what, ours,
                floor, ratio, target, ratio >= target ? "met" : "MISSED");
    std::fflush(stdout);
    return ratio >= target;
}

Options read_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--pieces" && has_value) {
            o.piece_sizes = {std::atoi(argv[++i]) << 10};
        } else if (a == "--rounds" && has_value) {
            o.rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--trace") {
            o.trace = true;
        } else {
            std::fprintf(stderr, "usage: torrent_stream [--pieces KIB] [--rounds N] [--trace]\n");
            std::exit(1);
        }
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const auto options = read_options(argc, argv);
    // (d)'s idle connections and the server's ends of them, beside everything else.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::setenv("VANTREL_TORRENT_QUIET", "1", 1);
    const auto root =
        fs::temp_directory_path() / fmt::format("vantrel-bench-torrent-{}", ::getpid());
    const auto data = root / "data";
    fs::create_directories(data);
    make_file(data / kName);
    std::vector<std::shared_ptr<lt::torrent_info>> torrents;
    for (int size : options.piece_sizes)
        torrents.push_back(make_torrent(data, size));
    Seeder seeder(data, torrents);
    bool all_met = true;
    int run = 0;
    for (const auto& ti : torrents) {
        std::printf("256 MiB, pieces of %d KiB\n", ti->piece_length() >> 10);
        std::vector<double> bare, ours;
        std::string url, authorization;
        fs::path finished;
        // The first download of a torrent from the fresh seeder runs up to several times slower
        // than the later ones; it is made once here and not counted, so both sides meet the
        // seeder in the same state.
        ::sync(); // the file and its torrents were just written
        bare_download(seeder, *ti, root / fmt::format("bare-{}", ++run));
        std::vector<double> ratios;
        for (int i = 0; i < options.rounds; ++i) {
            // Which side goes first alternates, so neither always follows the other's writes.
            const auto bare_round = [&] {
                bare.push_back(bare_download(seeder, *ti, root / fmt::format("bare-{}", ++run)));
            };
            const auto our_round = [&] {
                const auto cache = root / fmt::format("engine-{}", ++run);
                const bool keep = i == options.rounds - 1;
                ours.push_back(our_download(seeder, *ti, cache, keep, &url, &authorization));
                if (keep) finished = cache / std::string(torrent::kSessionFolder);
            };
            // Each download writes 256 MiB; the kernel writing them back would slow whichever
            // download came next, so each starts with nothing left to write.
            const auto settled = [](const auto& round) {
                ::sync();
                round();
            };
            if (i % 2 == 0) {
                settled(bare_round);
                settled(our_round);
            } else {
                settled(our_round);
                settled(bare_round);
            }
            ratios.push_back(bare.back() / ours.back());
            std::printf("  round %d: (a) %.2f s, (b) %.2f s: %.2fx\n", i + 1, bare.back(),
                        ours.back(), ratios.back());
            std::fflush(stdout);
        }
        std::printf("  (a) bare libtorrent: %.2f s median; (b) ours: %.2f s median; rounds' "
                    "ratios %.2f-%.2fx, median %.2fx\n",
                    median(bare), median(ours), *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()), median(ratios));
        all_met &= report("(b) fresh engine through our server (curl)", mib_per_s(median(ours)),
                          mib_per_s(median(bare)), 0.8);

        Nginx nginx(finished, root);
        const auto nginx_url = fmt::format("http://127.0.0.1:{}/{}", nginx.port, kName);
        std::vector<double> served, reference;
        // What each read costs the server in CPU, which the machine's load hardly changes: ours
        // is this process (the engine is idle but for the server), nginx's is its one process.
        double our_cpu = 0;
        const double nginx_cpu_before = cpu_seconds_of(nginx.pid);
        for (int i = 0; i < kReads; ++i) {
            const double cpu_before = own_cpu_seconds();
            const auto a = curl_get(url, authorization);
            our_cpu += own_cpu_seconds() - cpu_before;
            const auto b = curl_get(nginx_url, "");
            if (!a.whole || !b.whole) {
                std::fprintf(stderr, "a read of the finished file fell short\n");
                return 1;
            }
            served.push_back(a.seconds);
            reference.push_back(b.seconds);
        }
        all_met &= report("(c) finished file, ours against nginx-light", mib_per_s(median(served)),
                          mib_per_s(median(reference)), 0.9);
        std::printf("  (c) server CPU per read of the file: ours %.0f ms, nginx-light %.0f ms\n",
                    our_cpu / kReads * 1000,
                    (cpu_seconds_of(nginx.pid) - nginx_cpu_before) / kReads * 1000);

        // (d): the same read beside the idle crowd and without it, one after the other.
        std::vector<double> alone, crowded;
        int renewed = 0, renewed_reading = 0;
        // This process's CPU during the reads: the crowd's own connects and closes and the
        // server's turning them away, above the read alone; per renewal, the machine's load
        // hardly moves it.
        double alone_cpu = 0, crowded_cpu = 0;
        for (int i = 0; i < kReads; ++i) {
            const double before_alone = own_cpu_seconds();
            const auto a = curl_get(url, authorization);
            alone_cpu += own_cpu_seconds() - before_alone;
            CurlRead b;
            {
                IdleCrowd crowd(port_of(url), kIdleConnections);
                // Past the first burst: those let go come back every half second from here on.
                std::this_thread::sleep_for(1s);
                const int renewed_before = crowd.renewed();
                const double before_crowded = own_cpu_seconds();
                b = curl_get(url, authorization);
                crowded_cpu += own_cpu_seconds() - before_crowded;
                renewed_reading += crowd.renewed() - renewed_before;
                renewed += crowd.renewed();
            }
            if (!a.whole || !b.whole) {
                std::fprintf(stderr, "a read beside the idle connections fell short\n");
                return 1;
            }
            alone.push_back(a.seconds);
            crowded.push_back(b.seconds);
        }
        all_met &= report("(d) finished file beside 1,000 idle connections",
                          mib_per_s(median(crowded)), mib_per_s(median(alone)), 0.9);
        std::printf("  (d) idle connections let go and opened again: %d a read\n",
                    renewed / kReads);
        if (renewed_reading > 0)
            std::printf("  (d) this process's CPU per connection renewed during the reads (the "
                        "crowd's and the server's): %.0f us\n",
                        (crowded_cpu - alone_cpu) / renewed_reading * 1e6);

        std::vector<double> first;
        for (int i = 0; i < kFirstBytes; ++i)
            first.push_back(first_byte(seeder, *ti, root / fmt::format("engine-{}", ++run)));
        std::printf("  first body byte at %lld MiB on a fresh stream: %.0f ms median\n",
                    static_cast<long long>(kUnfetched >> 20), median(first) * 1000);
        if (options.trace) trace_download(seeder, *ti, root / fmt::format("engine-{}", ++run));
    }
    fs::remove_all(root);
    return all_met ? 0 : 2;
}
