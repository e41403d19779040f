// A 20 KB screen description broadcast to 8 paired python phones, 500 times: the time from
// the broadcast to the last phone's receipt. Floor, in the same run: a bare Beast WebSocket
// server writing the same text to the same 8 phones, one after another, on one thread.
// Target: median ≤ 1.5× the floor, p95 ≤ 2×. A run that fails, stops or hangs (no verdict within
// kLimit) is a miss, said as such.
#include "companion/saved.h"
#include "companion/state.h"
#include "support/scratch.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/websocket.hpp>
#include <fmt/format.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program. posix_spawn gets it so that python inherits the
// bench's environment.
extern char** environ;

namespace {

using namespace vt;
namespace ws = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr int kRounds = 500;
constexpr int kPhones = 8;
constexpr auto kLimit = std::chrono::minutes(3);

// _Exit skips destructors and exit handlers, so the watchdog can end the process while main is
// stuck. It needn't flush stdio either, hence the explicit fflush, without which a piped verdict
// could be lost.
[[noreturn]] void missed(const std::string& why) {
    std::printf("target (median <= 1.5x, p95 <= 2x): missed (%s)\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

// The receipt times read from the phones' process are subtracted from this, so both sides must use
// the same clock. On Linux steady_clock is the monotonic clock, which all processes share.
std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Holds the same n and blob that companion_run hands to handle_screen. The floor calls it inside
// the timed broadcast, so building the text counts there.
std::string text_for(int i, const std::string& blob) {
    return json::dump(companion::screen_message(Json{{"n", i}, {"blob", blob}}));
}

// One child process plays all the phones and reports through a pipe on its stdout. The object owns
// both the process and the pipe, so pass it by reference: a copy's destructor would end and close
// them a second time.
struct Phones {
    FILE* out = nullptr;
    // Stays -1 until a child exists. The destructor checks for a positive value because kill(-1)
    // would signal every process it may reach.
    pid_t pid = -1;
    explicit Phones(int port, bool hello) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const auto script = (test::source_tree() / "bench/companion_phones.py").string();
        const auto port_text = std::to_string(port);
        // The pointers lead into script and port_text, which must live until posix_spawn returns.
        // The closing nullptr ends the list, and the full path is needed because posix_spawn
        // doesn't search PATH.
        std::vector<const char*> argv{"/usr/bin/python3", script.c_str(), port_text.c_str(),
                                      hello ? "token" : "", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's copy of the write end has just been closed. Were it still open, fgets would
        // never see end of file after the child exits, and line() would block instead of returning
        // an empty string.
        out = ::fdopen(fds[0], "r");
    }
    // The phones stay connected until they are told to go.
    ~Phones() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (out) std::fclose(out);
    }
    std::string line() {
        // fgets keeps the newline, which is why wait_ready compares with "ready\n". An empty
        // string means end of file or a read error.
        char buf[128] = {};
        return std::fgets(buf, sizeof buf, out) ? std::string(buf) : std::string();
    }
    // The receipt time of the last phone for broadcast i.
    std::int64_t last_receipt(int i) {
        auto l = line();
        if (l.empty()) missed(fmt::format("the phones stopped before broadcast {}", i));
        int index = -1;
        long long ns = 0;
        // A report is the broadcast's index and a time in nanoseconds: "7 123456" gives index 7
        // and ns 123456. Anything that doesn't yield both numbers ends the bench.
        if (std::sscanf(l.c_str(), "%d %lld", &index, &ns) != 2)
            missed("the phones wrote " + l.substr(0, l.find('\n')));
        if (index != i) std::fprintf(stderr, "out of order: %s", l.c_str());
        return ns;
    }
    // "ready", once every phone is set.
    void wait_ready() {
        if (line() != "ready\n") missed("the phones never got ready");
    }
};

// Goes in lockstep: the next broadcast waits for the last phone's receipt of this one, so messages
// don't queue up behind each other. The result is sorted, as at() requires.
std::vector<double> run(const std::function<void(int)>& broadcast, Phones& phones) {
    std::vector<double> ms;
    for (int i = 0; i < kRounds; ++i) {
        const auto t0 = now_ns();
        broadcast(i);
        ms.push_back((phones.last_receipt(i) - t0) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

// Rounds the position down: with 500 values, 0.5 gives index 249 (from 249.5) and 0.95 gives 474
// (from 474.05). The vector must not be empty.
double at(const std::vector<double>& sorted, double q) {
    return sorted[static_cast<std::size_t>(q * (sorted.size() - 1))];
}

std::vector<double> floor_run(const std::string& blob) {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free one, read back on the next line. The acceptor already
    // listens here, so phones that connect early wait in its queue.
    tcp::acceptor acceptor(io, {boost::asio::ip::address_v4::loopback(), 0});
    const int port = acceptor.local_endpoint().port();
    std::vector<std::unique_ptr<ws::stream<tcp::socket>>> clients;
    // The accepts block, so they run beside the start of the phones. Only this thread touches
    // clients until the join below, so the vector needs no lock.
    std::thread accepting([&] {
        for (int k = 0; k < kPhones; ++k) {
            auto s = std::make_unique<ws::stream<tcp::socket>>(acceptor.accept());
            // Without this, Nagle's algorithm could hold back the tail of a message and make the
            // floor look slower than it is.
            boost::beast::get_lowest_layer(*s).set_option(tcp::no_delay(true));
            s->accept();
            s->text(true);
            clients.push_back(std::move(s));
        }
    });
    Phones phones(port, false);
    accepting.join();
    phones.wait_ready();
    return run(
        [&](int i) {
            const auto text = text_for(i, blob);
            for (auto& c : clients)
                c->write(boost::asio::buffer(text));
        },
        phones);
}

std::vector<double> companion_run(const std::string& blob) {
    test::ScratchDir dir;
    companion::Saved saved;
    // Each phone gets its own id and its own 48-digit hex string, padded with zeros: k = 3 gives
    // 47 zeros and a 3.
    for (int k = 1; k <= kPhones; ++k)
        saved.devices.push_back(
            {fmt::format("phone-{}", k), "Phone", fmt::format("{:048x}", k), 1});
    test::spit(dir / "companion.json", companion::serialize_saved(saved));
    companion::Config c;
    c.file = dir / "companion.json";
    c.port = 0;
    auto hub = companion::make_hub(std::move(c));
    companion::start(hub);
    int port = 0;
    {
        // The lock covers only the look at hub->server and its port. The block ends before the
        // phones start, so it isn't held while they connect.
        std::lock_guard lock(hub->server_lock);
        if (!hub->server) missed("the companion didn't start listening");
        port = hub->server->port;
    }
    Phones phones(port, true);
    phones.wait_ready();
    auto ms = run(
        [&](int i) {
            companion::handle_screen(*hub, Json{{"n", i}, {"blob", blob}});
        },
        phones);
    // Switched off while the phones and the scratch directory still exist; both go when the
    // function returns.
    companion::handle_set_enabled(hub, false);
    return ms;
}

} // namespace

int main() {
    // A hang is a miss too: the verdict comes within the limit or the watchdog gives it.
    std::thread([] {
        // Detached, so a verdict given in time doesn't wait for it: returning from main ends the
        // sleeping thread with the process.
        std::this_thread::sleep_for(kLimit);
        missed("no verdict within 3 minutes");
    }).detach();
    // By default, writing to a phone that has gone would kill the bench without a verdict.
    // Ignored, it becomes a write error, which in the floor run is thrown and ends in missed().
    std::signal(SIGPIPE, SIG_IGN);
    const std::string blob(20000, 'x');
    std::vector<double> floor, ours;
    try {
        // The runs don't overlap: the floor's Phones destructor waits for its process to end
        // before the companion's phones are started.
        floor = floor_run(blob);
        ours = companion_run(blob);
    } catch (const std::exception& e) {
        missed(e.what());
    }
    const double m_floor = at(floor, 0.5), p95_floor = at(floor, 0.95);
    const double m = at(ours, 0.5), p95 = at(ours, 0.95);
    std::printf("floor (bare Beast): median %.3f ms, p95 %.3f ms\n", m_floor, p95_floor);
    std::printf("companion: median %.3f ms (%.2fx), p95 %.3f ms (%.2fx)\n", m, m / m_floor, p95,
                p95 / p95_floor);
    // Both limits must hold: with a floor median of 0.4 ms, the companion's may be 0.6 ms at most.
    const bool met = m <= 1.5 * m_floor && p95 <= 2 * p95_floor;
    std::printf("target (median <= 1.5x, p95 <= 2x): %s\n", met ? "met" : "missed");
    return met ? 0 : 1;
}
