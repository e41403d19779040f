// The shared HTTP client against its floor: 2,000 GET requests of a 10 KiB JSON body from a
// local server, 32 at a time, through http::get_json (connections kept alive, bodies parsed);
// then the same requests with curl's command-line tool, `curl --parallel --parallel-max 32`.
#include "http/client.h"

#include <fmt/format.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int kRequests = 2000;
constexpr int kParallel = 32;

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

} // namespace

int main() {
    const std::string body = body_10k();
    httplib::Server server;
    // One thread per kept-alive connection, so 32 clients are served at once.
    server.new_task_queue = [] { return new httplib::ThreadPool(2 * kParallel + 8); };
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true); // no Nagle stalls between head and body

    static std::mutex ports_mutex;
    static std::set<int> ports;
    server.Get(R"(/item/(\d+))", [&body](const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(ports_mutex);
            ports.insert(req.remote_port);
        }
        res.set_content(body, "application/octet-stream"); // uncompressed for both clients
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string base = fmt::format("http://127.0.0.1:{}", port);

    // Both start cold: no connection open, the transfer thread not yet made.
    const auto began = Clock::now();
    const int failures = async::block_on(run_ours(base));
    const double ours = std::chrono::duration<double>(Clock::now() - began).count();
    const std::size_t our_connections = ports.size();
    ports.clear();
    const double curl = run_curl(base);
    std::printf("connections: ours %zu, curl %zu\n", our_connections, ports.size());

    const double ours_rps = kRequests / ours, curl_rps = curl > 0 ? kRequests / curl : 0;
    std::printf(
        "http::get_json  %8.0f requests/s  (%d of %d failed, %zu-byte JSON bodies parsed)\n",
        ours_rps, failures, kRequests, body.size());
    std::printf("curl --parallel %8.0f requests/s\n", curl_rps);
    std::printf("ratio           %8.2fx (target >= 1.0x)\n",
                curl_rps > 0 ? ours_rps / curl_rps : 0.0);
    server.stop();
    listener.join();
    return failures == 0 ? 0 : 1;
}
