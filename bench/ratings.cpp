// "ratings" through the exports against its floor. The MDBList fake answers every title at once
// with seven sources. Cold: 1,000 calls for 1,000 distinct IMDb ids, one at a time (vt_call →
// the reply reaching the posting function), against the same 1,000 GETs made by a bare loop on
// the shared client, each parsed once (http::get_json). Warm: the same 1,000 calls again, now
// from the cache, against a floor that does the same work without the feature: one round trip
// of a command no row has through the same exports (copy, parse, request task, table look-up,
// reply envelope, post), then one dump() of the cached reply. A bare dump alone (printed too)
// leaves out the road every call takes, which is most of a cached answer's time. Medians of the
// per-call times; the targets are cold ≤ 1.2× and warm ≤ 3× the floor. Run it a few times: the
// machine is shared.
#include "http/client.h"
#include "http/endpoints.h"
#include "runtime/async.h"
#include "runtime/json.h"
#include "support/fake_mdblist.h"
#include "tree_path.h"
#include "web_local.h"

#include <vantrel_core_loader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

constexpr int kTitles = 1000;
constexpr const char* kKey = "bench-key";

std::mutex lock;
std::string reply_text; // the last reply, guarded by lock
std::atomic<long> replied{-1};

bool poster(std::int64_t, const vt_message* message) {
    if (std::strncmp(message->text, R"({"t":"r")", 8) != 0) return true; // state events
    const long id = std::strtol(message->text + std::strlen(R"({"t":"r","id":)"), nullptr, 10);
    {
        std::lock_guard guard(lock);
        reply_text = message->text;
    }
    replied.store(id, std::memory_order_release);
    return true;
}

std::string id_of(int i) {
    char id[16];
    std::snprintf(id, sizeof id, "tt%07d", 100000 + i);
    return id;
}

// One call, waited for; its reply's text.
std::string call(decltype(&vt_call) vt, long id, const char* name, const std::string& args) {
    vt(id, name, args.c_str());
    while (replied.load(std::memory_order_acquire) != id)
        std::this_thread::yield();
    std::lock_guard guard(lock);
    return reply_text;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

} // namespace

int main() {
    vt::test::FakeMdbList mdblist;
    mdblist.accept(kKey);
    mdblist.any_title(vt::test::FakeMdbList::seven_sources());
    mdblist.use_in_environment();
    vt::bench::keep_endpoints_local();

    auto core = vt::core_loader::load(vt::test::tree_path(VT_STAGE_DIR) + "/libvantrel_core.so");
    if (!core.missing.empty()) {
        std::fprintf(stderr, "ratings: %s\n", core.missing.c_str());
        return 1;
    }
    const auto root = std::filesystem::temp_directory_path() / "vt-bench-ratings";
    std::filesystem::remove_all(root);
    core.register_poster(&poster);
    core.init(1, (root / "data").c_str(), (root / "cache").c_str(), "bench");
    long id = 0;
    const auto set =
        call(core.call, ++id, "mdblist.setKey", std::string(R"({"key":")") + kKey + "\"}");
    if (set.find(R"("ok":true)") == std::string::npos) {
        std::fprintf(stderr, "ratings: mdblist.setKey: %s\n", set.c_str());
        return 1;
    }

    // Warm-up of both roads on ids outside the measured set.
    auto client = vt::http::build_client();
    const std::string base = vt::endpoints::address(vt::endpoints::Service::MdbList);
    for (int i = 0; i < 50; ++i) {
        call(core.call, ++id, "ratings",
             R"({"type":"movie","id":"tt9)" + std::to_string(i) + "\"}");
        vt::async::block_on(vt::http::get_json(
            client, base + "/imdb/movie/tt8" + std::to_string(i) + "?apikey=" + kKey, {}));
    }

    std::vector<double> cold, warm, floor_cold, floor_warm;
    std::vector<vt::Json> cached;
    for (int i = 0; i < kTitles; ++i) {
        const std::string args = R"({"type":"movie","id":")" + id_of(i) + "\"}";
        const auto begin = Clock::now();
        const std::string text = call(core.call, ++id, "ratings", args);
        cold.push_back(micros(begin, Clock::now()));
        auto value = vt::Json::parse(text)["v"];
        if (value.size() != 7) {
            std::fprintf(stderr, "ratings: %s answered %s\n", id_of(i).c_str(), text.c_str());
            return 1;
        }
        cached.push_back(std::move(value));
    }
    for (int i = 0; i < kTitles; ++i) {
        const std::string url = base + "/imdb/movie/" + id_of(i) + "?apikey=" + kKey;
        const auto begin = Clock::now();
        auto answer = vt::async::block_on(vt::http::get_json(client, url, {}));
        floor_cold.push_back(micros(begin, Clock::now()));
        if (!answer) return 1;
    }
    const std::size_t asked = mdblist.seen().size();
    std::size_t bytes = 0;
    // Warm, each title's call then its floor, so that both see the same load.
    std::vector<double> bare_dump;
    for (int i = 0; i < kTitles; ++i) {
        const std::string args = R"({"type":"movie","id":")" + id_of(i) + "\"}";
        auto begin = Clock::now();
        bytes += call(core.call, ++id, "ratings", args).size();
        warm.push_back(micros(begin, Clock::now()));
        begin = Clock::now();
        call(core.call, ++id, "bench.noop", args);
        bytes += vt::json::dump(cached[i]).size();
        floor_warm.push_back(micros(begin, Clock::now()));
        begin = Clock::now();
        bytes += vt::json::dump(cached[i]).size();
        bare_dump.push_back(micros(begin, Clock::now()));
    }
    if (mdblist.seen().size() != asked) {
        std::fprintf(stderr, "ratings: the warm pass asked MDBList again\n");
        return 1;
    }

    const double c = median(cold), fc = median(floor_cold), w = median(warm),
                 fw = median(floor_warm);
    std::printf("%d titles, 7 sources each (%zu bytes of replies)\n", kTitles, bytes);
    std::printf("cold  median %8.1f us   floor (GET + parse) %8.1f us   ratio %.2f (target 1.2)\n",
                c, fc, c / fc);
    std::printf("warm  median %8.1f us   floor (call + dump) %8.1f us   ratio %.2f (target 3)\n", w,
                fw, w / fw);
    std::printf("      a bare dump alone %.1f us\n", median(bare_dump));
    std::fflush(stdout);
    std::filesystem::remove_all(root);
    _exit(0); // the core's threads run to the process's end
}
