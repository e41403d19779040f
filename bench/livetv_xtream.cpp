// An Xtream Codes load of 100,000 live streams (about 30 MB of JSON) from the loopback fake
// provider: the account, the categories and the stream list through the cache, read element by
// element into channels. Each run is a process of its own, so its peak RSS is its own.
//  (1) load_xtream against the floor: libcurl fetching the same stream list from the same
//      server into memory, plus nlohmann's SAX parse of those bytes with an empty handler.
//      Target: median ≤ 1.5 × the floor; peak RSS growth ≤ 2 × the answer's size.
//  (2) the refresh's filters (the country count, the shown countries, English only) over the
//      100,000 channels against split_words of every name alone. Reported; ≤ 3 ×.
#include "livetv/filters.h"
#include "livetv/state.h"
#include "livetv/xtream.h"
#include "store/prefs_store.h"
#include "support/fake_iptv.h"
#include "support/scratch.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Started without a role, the program builds the provider's answers, serves them on loopback and
// measures by starting itself again, one child at a time. A child started as "load" or "floor"
// does one measurement and prints one line, which parse_run turns back into a Run, so both printf
// calls and parse_run must agree on the order of the four fields. The children fetch from the
// parent's server, which must stay up until the last of them ends. The filter timings then run in
// the parent itself, on channels read from the same stream text without a fetch.
extern char** environ;

using namespace vt;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStreams = 100'000;
constexpr int kCategories = 200;
constexpr int kRuns = 7;
constexpr const char* kUser = "bench@home";
constexpr const char* kPassword = "p/w@x";

// Both answers pick the country as category % 8, so a stream's prefix agrees with its category's:
// stream 203 is in category 3, and both say DE.
const char* const kCountries[] = {"UK", "US", "CA", "DE", "FR", "AR", "RU", "IN"};

std::string categories_answer() {
    std::string out = "[";
    for (int c = 0; c < kCategories; ++c)
        out += fmt::format(R"({}{{"category_id":"{}","category_name":"{} | Category {}",)"
                           R"("parent_id":0}})",
                           c ? "," : "", c, kCountries[c % 8], c);
    return out + "]";
}

// Elements as Xtream panels send them; one name in twenty in a non-Latin script, one in fifty
// with a word of another language.
std::string streams_answer() {
    std::string out = "[";
    // Room for about 32 MB up front, so the text isn't copied again and again as it grows.
    out.reserve(kStreams * 320);
    for (int i = 0; i < kStreams; ++i) {
        const int category = i % kCategories;
        // The two special cases can't meet: a multiple of 20 is even, while i % 50 == 1 makes i
        // odd. That gives 5,000 and 2,000 names of the 100,000.
        const std::string name =
            i % 20 == 0   ? fmt::format("{}: Канал {} HD", kCountries[category % 8], i)
            : i % 50 == 1 ? fmt::format("{}: Canal {} Español", kCountries[category % 8], i)
                          : fmt::format("{}: Channel {} HD", kCountries[category % 8], i);
        // Doubled braces are fmt's escape for a literal one. For i = 3 this writes num 4,
        // stream_id 10003, category "3", tv_archive 1 and a duration of "3"; for i = 4 the last
        // two are 0.
        out += fmt::format(
            R"({}{{"num":{},"name":"{}","stream_type":"live","stream_id":{},)"
            R"("stream_icon":"http://logos.example.com/picons/{}.png","epg_channel_id":"ch{}.{}",)"
            R"("added":"1614556800","is_adult":"0","category_id":"{}","category_ids":[{}],)"
            R"("custom_sid":"","tv_archive":{},"direct_source":"","tv_archive_duration":"{}"}})",
            i ? "," : "", i + 1, name, 10'000 + i, 10'000 + i, i, kCountries[category % 8],
            category, category, i % 3 == 0 ? 1 : 0, i % 3 == 0 ? 3 : 0);
    }
    return out + "]";
}

std::string account_answer() {
    return fmt::format(R"({{"user_info":{{"username":"{}","auth":1,"status":"Active",)"
                       R"("max_connections":"1"}},"server_info":{{"url":"127.0.0.1",)"
                       R"("timezone":"UTC","timestamp_now":1714564800,)"
                       R"("time_now":"2024-05-01 12:00:00"}}}})",
                       kUser);
}

// The field is matched as a prefix, so pass it with its colon. atol skips the blanks after it and
// stops at the unit: "VmRSS:   1234 kB" gives 1234. A field that isn't there gives 0.
long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with(field)) return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// The parent and the load child both build their source here from the same base, so the floor's
// URL carries the same account as the load it is compared with.
livetv::Source bench_source(const std::string& base) {
    livetv::Source s;
    s.id = "s0123456789ab";
    s.kind = "xtream";
    s.name = "Bench";
    s.server = base;
    s.username = kUser;
    s.password = kPassword;
    return s;
}

// One forced load in this process: "<ms> <growth KiB> <channels>".
int run_load(const std::string& base, const std::string& folder) {
    const fs::path dir(folder);
    fs::create_directories(dir / "livetv");
    auto prefs = store::load_prefs(dir / "prefs.json");
    auto state = std::make_shared<livetv::LiveTvState>(dir / "livetv", prefs);
    livetv::Source source = bench_source(base);
    // Writing 5 resets the kernel's peak RSS mark (VmHWM) to the present RSS, so earlier peaks
    // don't count. The temporary stream is flushed and closed at the end of this statement, before
    // the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    const auto t = Clock::now();
    auto loaded = async::block_on(livetv::load_xtream(state, source, true));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    // A failed load still prints its line, with 0 channels and the error's text in the place of
    // "ok"; the parent learns of it from that field, not from the exit status.
    std::printf("%.1f %ld %zu %s\n", ms, status_kib("VmHWM:") - before,
                loaded ? loaded->channels.size() : 0, loaded ? "ok" : loaded.error().c_str());
    return 0;
}

// Each value handler returns true, which tells the parser to go on, and keeps nothing, so no tree
// is built. parse_error returns false, which makes sax_parse report failure.
struct Empty : nlohmann::json_sax<nlohmann::json> {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

// libcurl takes any return value other than the bytes it passed as a write error and ends the
// transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// The floor in this process: the stream list fetched by libcurl into memory and SAX-parsed.
int run_floor(const std::string& url) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = status_kib("VmRSS:");
    const auto t = Clock::now();
    std::string body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    Empty sax;
    // The parse runs only when the transfer succeeded; a failure of either gives "unread".
    const bool parsed = code == CURLE_OK && nlohmann::json::sax_parse(body, &sax);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    // The same four fields as run_load prints, but the third is the body's size in bytes rather
    // than a channel count.
    std::printf("%.1f %ld %zu %s\n", ms, status_kib("VmHWM:") - before, body.size(),
                parsed ? "ok" : "unread");
    return 0;
}

// Runs this program again with args; its one line of output.
std::string child(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the pipe's write end becomes standard output, so what it prints with printf
    // arrives here.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::vector<std::string> all = {"/proc/self/exe"};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so all must not change from here until the spawn.
    // posix_spawn needs the closing null pointer.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    // The parent's copy of the write end is closed by now; while it stayed open, the read loop
    // would never see the end of the output.
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    // Waiting comes after the output is drained: a child blocked on a full pipe would never exit.
    // It also reaps the child.
    if (spawned == 0) ::waitpid(pid, &status, 0);
    return out;
}

struct Run {
    double ms = 0;
    long growth_kib = 0;
    std::size_t count = 0;
    std::string result;
};

// "812.4 40960 100000 ok" gives 812.4 ms, 40960 KiB, 100000 and "ok". The rest of the line is
// taken whole because an error text may hold spaces. An empty line, as from a failed spawn, leaves
// the zeros and an empty result.
Run parse_run(const std::string& line) {
    Run r;
    std::istringstream in(line);
    in >> r.ms >> r.growth_kib >> r.count;
    std::getline(in >> std::ws, r.result);
    return r;
}

// Takes a copy, so the caller's runs stay in the order they were made for printing. Needs at least
// one value; of 7 it takes the fourth, of 14 the higher of the middle two.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string loadavg() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

template <class F> double time_ms(F&& f) {
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The child roles branch off before the answers are built, so the parent's 30 MB of text is
    // never part of a child's memory.
    if (args.size() == 3 && args[0] == "load") return run_load(args[1], args[2]);
    if (args.size() == 2 && args[0] == "floor") return run_floor(args[1]);

    const std::string streams = streams_answer();
    const std::string categories = categories_answer();
    const std::string account = account_answer();
    const double mb = static_cast<double>(streams.size()) / (1024.0 * 1024.0);
    test::FakeIptv iptv;
    // The handler refers to the three answers above rather than owning them; they are declared
    // before iptv and so outlive it.
    iptv.respond(
        "/player_api.php",
        [&](const std::string& query) {
            if (query.find("action=get_live_streams") != std::string::npos)
                return std::pair(200, streams);
            if (query.find("action=get_live_categories") != std::string::npos)
                return std::pair(200, categories);
            // This test must follow the two named actions, since it matches them too. A query with
            // no action at all is the account request.
            if (query.find("action=") != std::string::npos) return std::pair(404, std::string());
            return std::pair(200, account);
        },
        "application/octet-stream"); // the server would brotli-compress a JSON type on the fly
    const auto source = bench_source(iptv.base());
    const auto context = livetv::xtream_context(source);
    const test::ScratchDir dir;

    // (1)
    std::vector<double> loads, floors;
    long load_growth = 0, floor_growth = 0;
    Run last;
    for (int i = 0; i < kRuns; ++i) {
        // Each load gets a folder of its own, so it finds nothing stored by an earlier run. The
        // floor follows at once, so both meet much the same machine load.
        last = parse_run(child({"load", iptv.base(), (dir / fmt::format("run{}", i)).string()}));
        const auto f = parse_run(child({"floor", livetv::streams_url(context)}));
        loads.push_back(last.ms);
        floors.push_back(f.ms);
        // For memory the worst run counts, not the median.
        load_growth = std::max(load_growth, last.growth_kib);
        floor_growth = std::max(floor_growth, f.growth_kib);
        fs::remove_all(dir / fmt::format("run{}", i));
    }
    const double load_ms = median(loads), floor_ms = median(floors);
    fmt::print("stream list: {} streams, {:.1f} MiB of JSON; {} channels read ({}); load {}\n",
               kStreams, mb, last.count, last.result, loadavg());
    fmt::print("load_xtream: median {:.1f} ms, runs {:.1f}\n", load_ms, fmt::join(loads, " "));
    fmt::print("floor, libcurl + SAX: median {:.1f} ms, runs {:.1f}\n", floor_ms,
               fmt::join(floors, " "));
    fmt::print("ratio {:.2f} (target 1.5 or less)\n", load_ms / floor_ms);
    // KiB / 1024 is MiB, then divided by the answer's MiB: a growth of 61,440 KiB on a 30 MiB
    // answer is 2.00 x.
    fmt::print("peak RSS growth: load {:.1f} MiB = {:.2f} x the answer (target 2 or less); floor "
               "{:.1f} MiB\n",
               load_growth / 1024.0, load_growth / 1024.0 / mb, floor_growth / 1024.0);

    // (2)
    auto x = context;
    // The categories go in before the reader is built from x.
    x.categories = livetv::xtream_categories(Json::parse(categories));
    livetv::StreamListReader reader(x);
    reader.read_text(streams);
    const std::vector<livetv::Channel> channels = reader.take();
    const std::vector<std::string> shown = {"UK", "US", "CA", "AR", "RU"};
    std::vector<double> filters, words;
    std::size_t kept = 0, countries = 0, word_count = 0;
    for (int i = 0; i < kRuns * 2; ++i) {
        // The filters shrink the list they are given, so every round needs a fresh copy, made
        // outside the timed part.
        auto copy = channels;
        filters.push_back(time_ms([&] {
            // Counted first, while the list still holds every country; the two filters after it
            // each work on what the step before left.
            countries = livetv::count_countries(copy).size();
            livetv::keep_shown_countries(copy, shown);
            livetv::keep_english(copy);
            kept = copy.size();
        }));
        words.push_back(time_ms([&] {
            // Reset each round, so the printed figure is one pass's total, not the sum of 14.
            word_count = 0;
            for (const auto& c : channels)
                word_count += livetv::split_words(c.name()).size();
        }));
    }
    const double filter_ms = median(filters), words_ms = median(words);
    fmt::print("filters over {} channels ({} countries, {} kept): median {:.1f} ms, runs {:.1f}\n",
               channels.size(), countries, kept, filter_ms, fmt::join(filters, " "));
    fmt::print("floor, split_words of every name ({} words): median {:.1f} ms, runs {:.1f}\n",
               word_count, words_ms, fmt::join(words, " "));
    fmt::print("ratio {:.2f} (reported, 3 or less); load after {}\n", filter_ms / words_ms,
               loadavg());
    return 0;
}
