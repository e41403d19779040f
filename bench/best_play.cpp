// "play.best" over 10 add-ons × 200 streams (half direct links, half torrents), each add-on
// answering after 10, 20, … 100 ms, with TorBox connected and its cache check answering after
// 20 ms (it holds nothing, so a direct link is ranked first): the time from the call to its
// reply and the CPU the process spent meanwhile, against the floor, the slowest add-on's answer
// and one cache check fetched one after the other with bare http::get_json and http::send.
// Then the same call answered from the link cache.
#include "addons/installed.h"
#include "debrid/accounts.h"
#include "debrid/resolver.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "streams/commands.h"
#include "streams/link_cache.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include "stream_answers.h"

#include <httplib.h>

#include <fmt/format.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAddons = 10;
constexpr int kStreams = 200;
constexpr int kRuns = 15;
constexpr auto kCheckDelay = std::chrono::milliseconds(20);

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class Fake {
  public:
    Fake(std::string body, std::chrono::milliseconds delay) : body_(std::move(body)) {
        const auto answer = [this, delay](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(delay);
            // Not a bare "application/json": cpp-httplib would brotli-compress it.
            res.set_content(body_, "application/json; charset=utf-8");
        };
        server_.routes().Get(R"(/stream/.*)", answer);
        server_.routes().Post("/v1/api/torrents/checkcached", answer);
        server_.start();
    }
    std::string base() const { return server_.base(); }

  private:
    std::string body_;
    test::FakeServer server_;
};

Json entry_of(const std::string& base, int a) {
    Json manifest = {{"id", fmt::format("org.bench.{}", a)},
                     {"name", fmt::format("Bench {}", a)},
                     {"version", "1.0.0"},
                     {"types", {"movie", "series"}},
                     {"idPrefixes", {"tt"}},
                     {"resources", {"stream"}},
                     {"catalogs", Json::array()}};
    return {{"transportUrl", base + "/manifest.json"}, {"manifest", manifest}};
}

} // namespace

int main() {
    const auto corpus = test::corpus_texts(VT_STREAMS_NAMES);
    std::vector<std::unique_ptr<Fake>> addons;
    std::vector<Json> entries;
    for (int a = 0; a < kAddons; ++a) {
        addons.push_back(std::make_unique<Fake>(bench::answer_of(a, kStreams, corpus).dump(),
                                                std::chrono::milliseconds(10 * (a + 1))));
        entries.push_back(entry_of(addons.back()->base(), a));
    }
    Fake torbox(R"({"success":true,"error":null,"detail":"Found cached.","data":{}})", kCheckDelay);
    ::setenv("VANTREL_ENDPOINT_TORBOX", torbox.base().c_str(), 1);

    test::ScratchDir dir;
    streams::play::Services services;
    services.prefs = store::load_prefs(dir / "prefs.json");
    services.records = store::open(dir / "records.json");
    services.manifests = std::make_shared<addons::ManifestCache>();
    services.sessions = std::make_shared<streams::play::StreamSessionTable>();
    services.cached_only = [] { return false; };
    addons::save_list(*services.records, "default", entries);
    auto accounts = debrid::load_accounts(services.prefs, services.client);
    accounts->store_credential(debrid::Provider::TorBox,
                               accounts::Credential{"KEY", {}, {}, {}, 0, {}, true, 0});

    // A table with a resolver of its own, so that no cache check is remembered from a run
    // before.
    const auto fresh_table = [&] {
        auto resolver = debrid::build_resolver(accounts);
        auto s = services;
        s.cache_checks = resolver;
        streams::play::PlayServices play;
        play.resolver = resolver;
        auto table = std::make_shared<dispatch::CommandTable>();
        streams::register_commands(*table, s, play);
        return std::shared_ptr<const dispatch::CommandTable>(table);
    };
    const Json args = {
        {"token", 1},
        {"videoId", "tt0000001:1:2"},
        {"meta", Json::parse(R"({"id":"tt0000001","type":"series","name":"The Long Way",
                                 "releaseInfo":"2021"})")}};
    const std::string slowest_url = addons.back()->base() + "/stream/series/tt0000001%3A1%3A2.json";
    const std::string check_url = torbox.base() + "/v1/api/torrents/checkcached";

    std::vector<double> replies, cpus, floors, hits;
    for (int run = 0; run < kRuns; ++run) {
        streams::play::forget_cached_link(*services.prefs, "tt0000001:1:2");
        auto commands = fresh_table();
        const double cpu = cpu_ms();
        const auto start = Clock::now();
        auto reply = async::block_on(
            dispatch::dispatch(commands, dispatch::Request{run, "play.best", args, "default"}));
        replies.push_back(ms_since(start));
        cpus.push_back(cpu_ms() - cpu);
        if (!reply || (*reply)["ok"] != true) {
            fmt::print(stderr, "play.best didn't play: {}\n",
                       reply ? reply->dump() : reply.error());
            return 1;
        }

        const auto hit = Clock::now();
        auto cached = async::block_on(
            dispatch::dispatch(commands, dispatch::Request{run, "play.best", args, "default"}));
        hits.push_back(ms_since(hit));
        if (!cached || (*cached)["cached"] != true) return 1;

        const auto alone = Clock::now();
        auto slowest = async::block_on(http::get_json(services.client, slowest_url, {}));
        auto check = async::block_on(http::send(services.client.post(check_url)));
        if (!slowest || !check) return 1;
        floors.push_back(ms_since(alone));
    }

    const double reply_ms = median(replies), floor_ms = median(floors);
    fmt::print("play.best to its reply, {} add-ons x {} streams: {:.1f} ms, {:.1f} ms CPU "
               "(medians of {})\n",
               kAddons, kStreams, reply_ms, median(cpus), kRuns);
    fmt::print("floor, the slowest add-on's answer and one cache check: {:.1f} ms\n", floor_ms);
    fmt::print("over the floor: {:.1f} ms (target 30 ms or less)\n", reply_ms - floor_ms);
    fmt::print("link-cache hit end to end: {:.3f} ms (target under 1 ms)\n", median(hits));
    return 0;
}
