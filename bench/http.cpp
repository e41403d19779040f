// The shared HTTP client against its floor: 2,000 GET requests of a 10 KiB JSON body from a
// local server, 32 at a time, through http::get_json (connections kept alive, bodies parsed).
// The floor does the same work in process: libcurl's multi interface on one thread, 32 easy
// handles kept alive and reused, each body parsed into the same JSON type on one of as many
// workers as the core's runtime has (as ours parses each on a runtime thread). curl's command-line
// tool (`curl --parallel --parallel-max 32`, bodies not parsed) is shown beside them. Five
// rounds, each running the three in turn; the figures are the rounds' medians. Both in-process
// clients start cold (no connection open) and keep their connections from the second round on.
#include "http/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int kRequests = 2000;
constexpr int kParallel = 32;
constexpr int kRounds = 5;

std::string body_10k() {
    Json list = Json::array();
    for (int i = 0; list.dump().size() < 10 * 1024 - 80; ++i)
        list.push_back({{"id", fmt::format("tt{:07}", i)},
                        {"name", fmt::format("Title number {}", i)},
                        {"year", 1990 + i % 30}});
    return list.dump();
}

awaitable<void> worker(http::Client client, std::string base,
                       std::shared_ptr<std::atomic<int>> next,
                       std::shared_ptr<std::atomic<int>> failures) {
    for (int i = (*next)++; i < kRequests; i = (*next)++) {
        auto r = co_await http::get_json(client, fmt::format("{}/item/{}", base, i), {});
        if (!r || !r->is_array()) ++*failures;
    }
}

awaitable<int> run_ours(std::string base) {
    const http::Client client = http::build_client();
    auto next = std::make_shared<std::atomic<int>>(0);
    auto failures = std::make_shared<std::atomic<int>>(0);
    std::vector<async::TaskHandle<void>> tasks;
    for (int i = 0; i < kParallel; ++i)
        tasks.push_back(async::spawn([client, base, next, failures](async::CancelToken) {
            return worker(client, base, next, failures);
        }));
    for (auto& t : tasks)
        co_await t.join();
    co_return failures->load();
}

// The answering side: one epoll thread serving every kept-alive connection, each answer's head
// and body in one send with Nagle off, so neither a server thread per connection (a pool can
// run short while earlier rounds' connections stay open) nor a head waiting for an ACK before
// its body shapes what the clients measure. Answers every request with body.
class Server {
  public:
    explicit Server(std::string body)
        : answer_(fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Length: {}\r\n\r\n{}",
                              body.size(), body)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_, 1024) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("the bench server could not listen");
        port_ = ntohs(addr.sin_port);
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        watch(listener_, EPOLLIN);
        watch(stop_, EPOLLIN);
        thread_ = std::thread([this] { run(); });
    }
    ~Server() {
        const std::uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
        for (auto& [fd, c] : connections_)
            close(fd);
        close(listener_);
        close(stop_);
        close(epoll_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const { return port_; }
    // Connections accepted since the last call.
    std::size_t take_accepted() { return accepted_.exchange(0); }

  private:
    struct Connection {
        std::string in, out;
        std::size_t sent = 0;
    };

    void watch(int fd, std::uint32_t events, int op = EPOLL_CTL_ADD) {
        epoll_event e{};
        e.events = events;
        e.data.fd = fd;
        epoll_ctl(epoll_, op, fd, &e);
    }

    void run() {
        std::array<epoll_event, 64> events{};
        for (;;) {
            const int n = epoll_wait(epoll_, events.data(), events.size(), -1);
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == stop_) return;
                if (fd == listener_)
                    accept_all();
                else
                    serve(fd);
            }
        }
    }

    void accept_all() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            connections_[fd];
            ++accepted_;
            watch(fd, EPOLLIN);
        }
    }

    void drop(int fd) {
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        connections_.erase(fd);
    }

    void serve(int fd) {
        Connection& c = connections_[fd];
        char buffer[16384];
        for (;;) {
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return drop(fd);
            if (got < 0) break;
            c.in.append(buffer, static_cast<std::size_t>(got));
        }
        // Requests carry no body: each head's end is one request.
        for (auto end = c.in.find("\r\n\r\n"); end != std::string::npos;
             end = c.in.find("\r\n\r\n")) {
            c.out += answer_;
            c.in.erase(0, end + 4);
        }
        while (c.sent < c.out.size()) {
            const ssize_t put =
                send(fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (put < 0) return drop(fd);
            c.sent += static_cast<std::size_t>(put);
        }
        if (c.sent == c.out.size()) {
            c.out.clear();
            c.sent = 0;
        }
        watch(fd, c.out.empty() ? EPOLLIN : EPOLLIN | EPOLLOUT, EPOLL_CTL_MOD);
    }

    const std::string answer_;
    int listener_ = -1, epoll_ = -1, stop_ = -1, port_ = 0;
    std::unordered_map<int, Connection> connections_; // the server thread's
    std::atomic<std::size_t> accepted_{0};
    std::thread thread_;
};

constexpr int kParseWorkers = 4; // the core runtime's threads

// Parses the bodies given to it on kParseWorkers threads, counting those that are not a JSON
// array.
class ParsePool {
  public:
    ParsePool() {
        for (int i = 0; i < kParseWorkers; ++i)
            threads_.emplace_back([this] { work(); });
    }
    ~ParsePool() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            t.join();
    }
    ParsePool(const ParsePool&) = delete;
    ParsePool& operator=(const ParsePool&) = delete;

    void parse(std::string body, bool transferred) {
        {
            std::lock_guard lock(m_);
            bodies_.push_back({std::move(body), transferred});
        }
        wake_.notify_one();
    }
    // Waits until `count` bodies given since the last call are parsed: the failures among them.
    int wait_parsed(int count) {
        std::unique_lock lock(m_);
        done_.wait(lock, [&] { return parsed_ >= count; });
        parsed_ -= count;
        return std::exchange(failures_, 0);
    }

  private:
    void work() {
        for (;;) {
            std::pair<std::string, bool> job;
            {
                std::unique_lock lock(m_);
                wake_.wait(lock, [this] { return stop_ || !bodies_.empty(); });
                if (bodies_.empty()) return;
                job = std::move(bodies_.front());
                bodies_.pop_front();
            }
            bool failed = !job.second;
            try {
                failed = failed || !Json::parse(job.first).is_array();
            } catch (const Json::exception&) {
                failed = true;
            }
            {
                std::lock_guard lock(m_);
                ++parsed_;
                failures_ += failed ? 1 : 0;
            }
            done_.notify_one();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, done_;
    std::deque<std::pair<std::string, bool>> bodies_; // guarded by m_
    int parsed_ = 0, failures_ = 0;                   // guarded by m_
    bool stop_ = false;                               // guarded by m_
    std::vector<std::thread> threads_;
};

// The floor: one thread, one multi handle, 32 easy handles each taken up again for the next
// request once its answer is in, the body parsed on a worker meanwhile. Made once, so its
// connections outlive a round.
class Floor {
  public:
    Floor() : multi_(curl_multi_init()) {
        // Every connection stays cached while answers come in and handles go out and back.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(kParallel));
        for (auto& s : slots_) {
            s.easy = curl_easy_init();
            curl_easy_setopt(s.easy, CURLOPT_WRITEFUNCTION, &Floor::append);
            curl_easy_setopt(s.easy, CURLOPT_WRITEDATA, &s.body);
            curl_easy_setopt(s.easy, CURLOPT_PRIVATE, &s);
            curl_easy_setopt(s.easy, CURLOPT_ACCEPT_ENCODING, "");
            // As ours: no SIGPIPE handler swapped around every socket call.
            curl_easy_setopt(s.easy, CURLOPT_NOSIGNAL, 1L);
        }
    }
    ~Floor() {
        for (auto& s : slots_)
            curl_easy_cleanup(s.easy);
        curl_multi_cleanup(multi_);
    }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;

    // Seconds for the whole run; failures counts answers that were not a JSON array.
    double run(const std::string& base, int& failures) {
        const auto began = Clock::now();
        int next = 0, finished = 0;
        for (auto& s : slots_)
            start(s, base, next++);
        while (finished < kRequests) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Slot* s = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &s);
                const CURLcode code = msg->data.result;
                curl_multi_remove_handle(multi_, s->easy);
                parser_.parse(std::move(s->body), code == CURLE_OK);
                ++finished;
                if (next < kRequests) start(*s, base, next++);
            }
            if (finished < kRequests) curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
        }
        failures += parser_.wait_parsed(kRequests);
        return std::chrono::duration<double>(Clock::now() - began).count();
    }

  private:
    struct Slot {
        CURL* easy = nullptr;
        std::string url, body;
    };

    static std::size_t append(char* data, std::size_t size, std::size_t count, void* user) {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    }

    void start(Slot& s, const std::string& base, int i) {
        s.body.clear();
        s.url = fmt::format("{}/item/{}", base, i);
        curl_easy_setopt(s.easy, CURLOPT_URL, s.url.c_str());
        curl_multi_add_handle(multi_, s.easy);
    }

    CURLM* multi_;
    std::array<Slot, kParallel> slots_{};
    ParsePool parser_;
};

double run_curl(const std::string& base) {
    const auto config =
        std::filesystem::temp_directory_path() / fmt::format("vantrel-bench-http-{}.txt", getpid());
    {
        std::ofstream out(config);
        for (int i = 0; i < kRequests; ++i)
            out << "url = \"" << base << "/item/" << i << "\"\noutput = \"/dev/null\"\n";
    }
    const std::string max = std::to_string(kParallel), cfg = config.string();
    std::vector<const char*> argv{"curl",       "--silent",       "--no-progress-meter",
                                  "--parallel", "--parallel-max", max.c_str(),
                                  "-K",         cfg.c_str(),      nullptr};
    const auto began = Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int rc =
        posix_spawnp(&pid, "curl", &quiet, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (rc != 0) {
        std::fprintf(stderr, "curl could not be started\n");
        return 0;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::filesystem::remove(config);
    return seconds;
}

// The process's processor time in seconds: both in-process clients' work plus the server's,
// which is the same for both; unlike wall time it hardly moves with the machine's load.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main() {
    const std::string body = body_10k();
    Server server(body);
    const std::string base = fmt::format("http://127.0.0.1:{}", server.port());

    Floor floor;
    std::vector<double> ours_rps, floor_rps, curl_rps, ratios, ours_cpu, floor_cpu;
    int failures = 0;
    std::size_t our_connections = 0, floor_connections = 0, curl_connections = 0;
    for (int round = 0; round < kRounds; ++round) {
        server.take_accepted();
        const auto began = Clock::now();
        double cpu = cpu_seconds();
        failures += async::block_on(run_ours(base));
        const double ours = std::chrono::duration<double>(Clock::now() - began).count();
        ours_cpu.push_back((cpu_seconds() - cpu) * 1e6 / kRequests);
        cpu = cpu_seconds();
        our_connections += server.take_accepted();
        const double bare = floor.run(base, failures);
        floor_cpu.push_back((cpu_seconds() - cpu) * 1e6 / kRequests);
        floor_connections += server.take_accepted();
        const double curl = run_curl(base);
        curl_connections += server.take_accepted();
        ours_rps.push_back(kRequests / ours);
        floor_rps.push_back(kRequests / bare);
        curl_rps.push_back(curl > 0 ? kRequests / curl : 0);
        ratios.push_back(ours_rps.back() / floor_rps.back());
        std::printf("round %d: ours %6.0f, floor %6.0f, curl %6.0f requests/s (%.2fx); "
                    "processor time a request: ours %.0f us, floor %.0f us\n",
                    round + 1, ours_rps.back(), floor_rps.back(), curl_rps.back(), ratios.back(),
                    ours_cpu.back(), floor_cpu.back());
    }
    std::printf("connections made in all: ours %zu, floor %zu, curl %zu\n", our_connections,
                floor_connections, curl_connections);
    std::printf(
        "http::get_json  %8.0f requests/s  (%d of %d failed, %zu-byte JSON bodies parsed)\n",
        median(ours_rps), failures, kRounds * kRequests * 2, body.size());
    std::printf(
        "libcurl multi   %8.0f requests/s  (one thread, 32 handles kept, bodies parsed on %d "
        "workers)\n",
        median(floor_rps), kParseWorkers);
    std::printf("processor time a request (this process, server included): ours %.0f us, floor "
                "%.0f us\n",
                median(ours_cpu), median(floor_cpu));
    std::printf("curl --parallel %8.0f requests/s  (bodies not parsed)\n", median(curl_rps));
    const double ratio = median(ratios);
    std::printf("ratio           %8.2fx of the libcurl floor, median of %d rounds (target >= 0.8x) "
                "%s\n",
                ratio, kRounds, ratio >= 0.8 ? "met" : "MISSED");
    if (failures != 0) return 1;
    return ratio >= 0.8 ? 0 : 2;
}
