// "play.best" over 10 add-ons × 200 streams (half direct links, half torrents), each add-on
// answering after 10, 20, … 100 ms, with TorBox connected and its cache check answering after
// 20 ms (it holds nothing, so a direct link is ranked first): the time from the call to its
// reply and the CPU the process spent meanwhile, against the floor, the slowest add-on's answer
// and one cache check fetched one after the other with bare http::get_json and http::send.
// Then the same call answered from the link cache.
// Then five candidates of one add-on: four torrents TorBox says it holds, then a direct link.
// TorBox stops answering once its check is in: the time to the reply that plays the direct
// link, against the floor, a play of the direct link alone plus one of TorBox's time-outs, both
// measured in the same run. The silent service is waited for once, then skipped.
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
#include <atomic>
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
constexpr int kSilentRuns = 5;
// How long the debrid client waits for data in the silent-service runs: shorter than the
// default 30 s so that a run takes seconds, and the same for the play and its floor.
constexpr auto kSilence = std::chrono::seconds(4);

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

// TorBox holding every torrent it is asked about, then answering nothing else: each request past
// the check is held until the client gives up (and a little more).
class SilentTorBox {
  public:
    explicit SilentTorBox(std::string check_body) : check_body_(std::move(check_body)) {
        server_.routes().Post("/v1/api/torrents/checkcached",
                              [this](const httplib::Request&, httplib::Response& res) {
                                  std::this_thread::sleep_for(kCheckDelay);
                                  res.set_content(check_body_, "application/json; charset=utf-8");
                              });
        const auto silent = [this](const httplib::Request&, httplib::Response& res) {
            ++asked_;
            const auto until = Clock::now() + kSilence + std::chrono::seconds(1);
            while (!stopping_ && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            res.status = 504;
        };
        // Routes are matched in the order given: the check above comes first.
        server_.routes().Post(R"(/v1/api/.*)", silent);
        server_.routes().Get(R"(/v1/api/.*)", silent);
        server_.start();
    }
    ~SilentTorBox() { stopping_ = true; }
    std::string base() const { return server_.base(); }
    int asked() const { return asked_; }

  private:
    std::string check_body_;
    std::atomic<int> asked_ = 0;
    std::atomic<bool> stopping_ = false;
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

std::string hash_of(int n) {
    return fmt::format("{:040x}", 0xbe9c0000 + n);
}

// One add-on's answer: four torrents in 2160p (so that, held by TorBox, they rank first), then
// the direct link in 1080p; or the direct link alone.
Json silent_answer(bool torrents) {
    Json streams = Json::array();
    if (torrents)
        for (int i = 0; i < 4; ++i)
            streams.push_back({{"name", fmt::format("Peers {}", i)},
                               {"title", "The.Long.Way.S01E02.2160p.WEB-DL.x265"},
                               {"infoHash", hash_of(i)}});
    streams.push_back({{"name", "Direct"},
                       {"title", "The.Long.Way.S01E02.1080p.WEB-DL.x264"},
                       {"url", "https://cdn.example/direct/the-long-way-s01e02.mkv"}});
    return {{"streams", streams}};
}

// A play of five candidates against TorBox falling silent, and its floor; false on a wrong
// answer.
bool silent_service_runs() {
    Json held = Json::object();
    for (int i = 0; i < 4; ++i)
        held[hash_of(i)] = Json::object();
    SilentTorBox torbox(Json{{"success", true}, {"data", held}}.dump());
    ::setenv("VANTREL_ENDPOINT_TORBOX", torbox.base().c_str(), 1);
    Fake five(silent_answer(true).dump(), std::chrono::milliseconds(10));
    Fake alone(silent_answer(false).dump(), std::chrono::milliseconds(10));

    test::ScratchDir dir;
    http::Settings settings = http::client_settings();
    settings.read = kSilence;
    const http::Client client(settings);
    // Two record stores, one for each add-on list, each under the default profile.
    streams::play::Services services;
    services.client = client;
    services.prefs = store::load_prefs(dir / "prefs.json");
    services.manifests = std::make_shared<addons::ManifestCache>();
    services.sessions = std::make_shared<streams::play::StreamSessionTable>();
    services.cached_only = [] { return false; };
    auto five_records = store::open(dir / "five.json");
    auto alone_records = store::open(dir / "alone.json");
    addons::save_list(*five_records, "default", {entry_of(five.base(), 0)});
    addons::save_list(*alone_records, "default", {entry_of(alone.base(), 1)});
    auto accounts = debrid::load_accounts(services.prefs, client);
    accounts->store_credential(debrid::Provider::TorBox,
                               accounts::Credential{"KEY", {}, {}, {}, 0, {}, true, 0});
    const Json args = {
        {"token", 1},
        {"videoId", "tt0000001:1:2"},
        {"meta", Json::parse(R"({"id":"tt0000001","type":"series","name":"The Long Way",
                                 "releaseInfo":"2021"})")}};
    // A play on a fresh table (no link or check remembered); its time when it played the link.
    const auto play = [&](std::shared_ptr<store::RecordStore> records) -> std::optional<double> {
        streams::play::forget_cached_link(*services.prefs, "tt0000001:1:2");
        auto resolver = debrid::build_resolver(accounts);
        auto s = services;
        s.records = std::move(records);
        s.cache_checks = resolver;
        streams::play::PlayServices play;
        play.resolver = resolver;
        auto table = std::make_shared<dispatch::CommandTable>();
        streams::register_commands(*table, s, play);
        std::shared_ptr<const dispatch::CommandTable> commands = table;
        const auto start = Clock::now();
        auto reply = async::block_on(
            dispatch::dispatch(commands, dispatch::Request{1, "play.best", args, "default"}));
        const double ms = ms_since(start);
        if (!reply || (*reply)["ok"] != true ||
            (*reply)["url"] != "https://cdn.example/direct/the-long-way-s01e02.mkv") {
            fmt::print(stderr, "play.best didn't play the direct link: {}\n",
                       reply ? reply->dump() : reply.error());
            return std::nullopt;
        }
        return ms;
    };

    std::vector<double> plays, floors, alones, waits;
    for (int run = 0; run < kSilentRuns; ++run) {
        const int asked = torbox.asked();
        const auto ms = play(five_records);
        if (!ms) return false;
        if (torbox.asked() - asked != 1) {
            fmt::print(stderr, "TorBox was asked {} times past its check in one play\n",
                       torbox.asked() - asked);
            return false;
        }
        plays.push_back(*ms);

        const auto direct = play(alone_records);
        if (!direct) return false;
        const auto wait = Clock::now();
        auto silent = async::block_on(
            http::send(client.post(torbox.base() + "/v1/api/torrents/createtorrent")));
        const double wait_ms = ms_since(wait);
        if (silent) return false;
        alones.push_back(*direct);
        waits.push_back(wait_ms);
        floors.push_back(*direct + wait_ms);
    }
    const double play_ms = median(plays), floor_ms = median(floors);
    fmt::print("play.best, four torrents on a silent TorBox then a direct link: {:.1f} ms "
               "(median of {}; runs",
               play_ms, kSilentRuns);
    for (double p : plays)
        fmt::print(" {:.0f}", p);
    fmt::print(")\n");
    fmt::print("floor, the direct link alone ({:.1f} ms) plus one of TorBox's time-outs "
               "({:.1f} ms): {:.1f} ms\n",
               median(alones), median(waits), floor_ms);
    fmt::print("ratio: {:.3f} (target 1.2 or less)\n", play_ms / floor_ms);
    return true;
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
    return silent_service_runs() ? 0 : 1;
}
