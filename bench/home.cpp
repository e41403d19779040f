// The home rebuild against its floor. A local add-on with 14 catalogues of 100 titles answers
// each request after 30 ms; "home.reload" is timed until the event in which the last row is
// filled. The floor, in the same run: one fetch of the slowest catalogue alone.
#include "addons/installed.h"
#include "addons/resources.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "home/commands.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

using namespace vt;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kCatalogs = 14;
constexpr int kItems = 100;
constexpr int kRounds = 20;
constexpr auto kDelay = 30ms;

std::string catalog_answer() {
    Json list = Json::array();
    for (int i = 0; i < kItems; ++i)
        list.push_back({{"id", fmt::format("tt{:07}", i)},
                        {"type", "movie"},
                        {"name", fmt::format("Title {}", i)},
                        {"poster", fmt::format("https://images.example/{}.jpg", i)},
                        {"description", "A title of the benchmark's catalogues."},
                        {"releaseInfo", "2020"},
                        {"genres", {"Drama", "Comedy"}}});
    return Json{{"metas", list}}.dump();
}

// Counts the "home" events in which no row is loading any more.
struct Finish {
    std::mutex m;
    std::condition_variable cv;
    int filled = 0;
    Clock::time_point at;
};
Finish finish;

// glibc's memmem: string_view::find stops at every '"' of the ~280 KB text, about 0.6 ms a
// search, which is more than the host's copy of the message costs its poster.
bool contains(std::string_view text, std::string_view part) {
    return ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

// Takes its copy of the message, as the host's poster does, and then looks at it.
bool post(std::int64_t, const vt_message* message) {
    const std::string copy = message->text;
    const std::string_view text = copy;
    if (!text.starts_with(R"({"t":"e","n":"home")")) return true;
    if (contains(text, R"("loading":true)")) return true;
    if (contains(text, R"("items":[])")) return true;
    std::lock_guard lock(finish.m);
    ++finish.filled;
    finish.at = Clock::now();
    finish.cv.notify_all();
    return true;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    const std::string answer = catalog_answer();
    test::FakeServer addon;
    addon.routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
    addon.routes().Get(R"(/catalog/movie/(c\d+)\.json)",
                       [&](const httplib::Request&, httplib::Response& res) {
                           std::this_thread::sleep_for(kDelay);
                           // A type cpp-httplib doesn't compress: brotli on this side would
                           // cost more than everything measured on the core's.
                           res.set_content(answer, "application/x-catalog");
                       });
    addon.start();

    test::ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    auto records = store::open(dir / "records.json");
    Json catalogs = Json::array();
    for (int i = 0; i < kCatalogs; ++i)
        catalogs.push_back({{"type", "movie"}, {"id", fmt::format("c{:02}", i)}});
    Json manifest = {{"id", "bench"},      {"name", "Bench"},
                     {"version", "1.0.0"}, {"resources", {"catalog"}},
                     {"types", {"movie"}}, {"catalogs", catalogs}};
    addons::save_list(*records, "default",
                      {Json{{"url", addon.base() + "/manifest.json"}, {"manifest", manifest}}});

    bridge::set_poster(&post);
    bridge::set_port(1);
    home::Services services{records, prefs, std::make_shared<addons::ManifestCache>(),
                            std::make_shared<home::Rows>(), http::build_client()};
    auto table = std::make_shared<dispatch::CommandTable>();
    home::register_commands(*table, services);
    std::shared_ptr<const dispatch::CommandTable> commands = table;

    std::vector<double> reloads, floors;
    for (int round = 0; round < kRounds + 1; ++round) {
        // The floor: every catalogue fetched alone, the slowest counted.
        double slowest = 0;
        for (int i = 0; i < kCatalogs; ++i) {
            auto start = Clock::now();
            auto got = async::block_on(addons::fetch_catalog(services.client, addon.base(), "movie",
                                                             fmt::format("c{:02}", i), {}));
            slowest = std::max(slowest, ms(Clock::now() - start));
            if (!got || got->size() != kItems) {
                std::fprintf(stderr, "the floor's fetch failed\n");
                return 1;
            }
        }
        int before;
        {
            std::lock_guard lock(finish.m);
            before = finish.filled;
        }
        bridge::clear_last_events();
        auto start = Clock::now();
        dispatch::Request req{round + 1, "home.reload", Json::object(), "default"};
        auto replied = async::block_on(dispatch::dispatch(commands, std::move(req)));
        if (!replied) return 1;
        std::unique_lock lock(finish.m);
        if (!finish.cv.wait_for(lock, 10s, [&] { return finish.filled > before; })) {
            std::fprintf(stderr, "the rows were never filled\n");
            return 1;
        }
        if (round == 0) continue; // warm-up: connections and first allocations
        reloads.push_back(ms(finish.at - start));
        floors.push_back(slowest);
    }
    const double reload = median(reloads), floor = median(floors);
    std::printf("home.reload to the last row (14 x 100 titles, 30 ms each): %.1f ms median\n",
                reload);
    std::printf("floor, the slowest catalogue fetched alone:               %.1f ms median\n",
                floor);
    std::printf("ratio %.2f (target <= 1.30)\n", reload / floor);
    bridge::set_poster(nullptr);
    return reload / floor <= 1.3 ? 0 : 2;
}
