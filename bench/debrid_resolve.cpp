// Link resolution against its floor. A Real-Debrid resolution (add, info, select, info,
// unrestrict, each answered after 5 ms) against the same five requests sent back to back with
// bare http::send; a link-cache hit; a 250-hash TorBox check (three requests) against three
// bare POSTs of the same bodies.
#include "debrid/cache_check.h"
#include "debrid/resolve.h"
#include "store/prefs_store.h"
#include "support/fake_debrid.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;
using namespace std::chrono_literals;

// An odd count gives median a true middle sample, v[7] of 15. With the even kHits it returns the
// upper of the two middle ones, v[10000].
constexpr int kRounds = 15;
constexpr int kHits = 20000;
// Both sides use this hash: five_requests puts it in the magnet it posts, and main hands it to
// resolve_torrent.
const std::string kHash = "0123456789abcdef0123456789abcdef01234567";
const std::string kInfo = "GET /rest/1.0/torrents/info/RDT1";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process clock adds up the CPU time of all threads, so work the runtime does away from the
// calling thread is counted too. Time spent waiting for a delayed reply adds nothing.
double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Takes a copy, so sorting leaves the caller's samples in the order they were taken. The vector
// must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The info route lists two replies because a resolution asks twice: the first says a file
// selection is awaited, the second, after the selection, carries the link to unrestrict. main
// scripts the routes again before each resolution and each floor run, so that both start from the
// waiting state.
void script(test::FakeDebrid& rd) {
    const auto d = 5ms;
    rd.script("POST /rest/1.0/torrents/addMagnet", {{201, R"({"id":"RDT1"})", d}});
    rd.script(kInfo, {{200, R"({"status":"waiting_files_selection","files":[
                        {"id":1,"path":"/Film.mkv","bytes":9,"selected":0}],"links":[]})",
                       d},
                      {200, R"({"status":"downloaded","files":[
                        {"id":1,"path":"/Film.mkv","bytes":9,"selected":1}],
                        "links":["https://rd/L1"]})",
                       d}});
    rd.script("POST /rest/1.0/torrents/selectFiles/RDT1", {{204, "", d}});
    rd.script(
        "POST /rest/1.0/unrestrict/link",
        {{200, R"({"download":"https://dl/Film.mkv","filename":"Film.mkv","filesize":9})", d}});
}

// Each send is awaited before the next one starts, so the five 5 ms delays add up and the floor
// can't fall below about 25 ms. The result only says that every send produced a reply; status
// codes are not examined.
awaitable<bool> five_requests(http::Client client, std::string base) {
    const std::string auth = "Bearer KEY";
    auto add = http::form_post(client, base + "/rest/1.0/torrents/addMagnet",
                               {{"magnet", "magnet:?xt=urn:btih:" + kHash}}, "KEY");
    bool ok = (co_await http::send(std::move(add))).has_value();
    // Kept as a named request and passed without a move, because the same one is sent again after
    // the file selection.
    auto info = client.get(base + "/rest/1.0/torrents/info/RDT1");
    info.header("Authorization", auth);
    // The await stands left of the && so that the request goes out even when an earlier one
    // failed; the other way round, short-circuiting would skip it and shorten the floor.
    ok = (co_await http::send(info)).has_value() && ok;
    auto select = http::form_post(client, base + "/rest/1.0/torrents/selectFiles/RDT1",
                                  {{"files", "1"}}, "KEY");
    ok = (co_await http::send(std::move(select))).has_value() && ok;
    ok = (co_await http::send(info)).has_value() && ok;
    auto unrestrict = http::form_post(client, base + "/rest/1.0/unrestrict/link",
                                      {{"link", "https://rd/L1"}}, "KEY");
    ok = (co_await http::send(std::move(unrestrict))).has_value() && ok;
    co_return ok;
}

// Sends the batches strictly one after another, so with three batches the floor holds three full
// reply delays.
awaitable<bool> three_posts(http::Client client, std::string base,
                            std::vector<std::vector<std::string>> batches) {
    bool ok = true;
    for (auto& batch : batches) {
        auto r = client.post(base + "/v1/api/torrents/checkcached");
        r.query("format", "object").query("list_files", "false");
        r.header("Authorization", "Bearer KEY");
        r.with_json(Json{{"hashes", batch}});
        ok = (co_await http::send(std::move(r))).has_value() && ok;
    }
    co_return ok;
}

// Per-call times of resolutions answered from the link cache, awaited one after another.
awaitable<std::vector<double>> cache_hits(std::shared_ptr<debrid::DebridResolver> resolver,
                                          debrid::TorrentStream stream) {
    std::vector<double> us;
    us.reserve(kHits);
    for (int i = 0; i < kHits; ++i) {
        // Only the resolution lies between the two clock readings; the check for failure comes
        // after the sample is taken.
        const auto start = Clock::now();
        auto again = co_await debrid::resolve_torrent({}, {}, resolver, stream);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (!again) std::fprintf(stderr, "a cached resolution failed\n");
    }
    co_return us;
}

// Each entry has 40 hex digits, 8 for the round and 32 for the index: round 3, index 10 gives
// 00000003 followed by 30 zeros and 0a. No hash repeats within a list or between rounds, so an
// answer remembered from an earlier round can't replace a request.
std::vector<std::string> hashes(int round) {
    std::vector<std::string> out;
    for (int i = 0; i < 250; ++i)
        out.push_back(fmt::format("{:08x}{:032x}", round, i));
    return out;
}

} // namespace

int main() {
    test::FakeDebrid rd, tb;
    script(rd);
    tb.script("POST /v1/api/torrents/checkcached", {{200, R"({"success":true,"data":{}})", 5ms}});
    ::setenv("VANTREL_ENDPOINT_REALDEBRID", rd.base().c_str(), 1);
    ::setenv("VANTREL_ENDPOINT_TORBOX", tb.base().c_str(), 1);
    test::ScratchDir dir;
    auto service = debrid::load_accounts(store::load_prefs(dir / "prefs.json"), http::Client());
    const debrid::Credential key{"KEY", {}, {}, {}, 0, "ada", true, 0};
    service->store_credential(debrid::Provider::RealDebrid, key);
    service->store_credential(debrid::Provider::TorBox, key);
    const http::Client client;
    async::block_on(five_requests(client, rd.base())); // connections open for both from here

    std::vector<double> floors, walls, cpus, check_floors, checks;
    bool ok = true;
    for (int r = 0; r < kRounds; ++r) {
        script(rd);
        auto start = Clock::now();
        ok = async::block_on(five_requests(client, rd.base())) && ok;
        floors.push_back(ms_since(start));

        script(rd);
        // A new resolver each round, since the hash stays the same and a resolver that has already
        // answered it would serve the link from its cache. It is built before the clocks start, so
        // its construction isn't measured.
        auto resolver = debrid::build_resolver(service);
        const double cpu = cpu_ms();
        start = Clock::now();
        auto link =
            async::block_on(debrid::resolve_torrent({}, {}, resolver, {kHash, {}, {}, {}, {}}));
        walls.push_back(ms_since(start));
        cpus.push_back(cpu_ms() - cpu);
        ok = link.has_value() && ok;

        auto list = hashes(r);
        // The 250 hashes split into 100, 100 and 50, the bodies the floor posts.
        std::vector<std::vector<std::string>> batches = {{list.begin(), list.begin() + 100},
                                                         {list.begin() + 100, list.begin() + 200},
                                                         {list.begin() + 200, list.end()}};
        start = Clock::now();
        ok = async::block_on(three_posts(client, tb.base(), batches)) && ok;
        check_floors.push_back(ms_since(start));
        // Read after the floor's own posts, so that the difference taken below counts only what
        // check_cache sent.
        const std::size_t before = tb.log().size();
        start = Clock::now();
        ok = async::block_on(debrid::check_cache(resolver, debrid::Provider::TorBox, list))
                 .has_value() &&
             ok;
        checks.push_back(ms_since(start));
        // Exactly three requests are required: a check that sent fewer or more would not be
        // comparable with the floor, and fails the run.
        ok = tb.log().size() - before == 3 && ok;
    }

    auto resolver = debrid::build_resolver(service);
    script(rd);
    const debrid::TorrentStream stream{kHash, {}, {}, {}, {}};
    // This first resolution fills the link cache of the resolver that cache_hits goes on to use,
    // and so is left out of the samples.
    ok = async::block_on(debrid::resolve_torrent({}, {}, resolver, stream)).has_value() && ok;
    const auto asked = rd.log().size();
    auto hits = async::block_on(cache_hits(resolver, stream));
    // An unchanged log length proves that none of the kHits resolutions reached the fake service.
    ok = rd.log().size() == asked && ok;

    const double floor = median(floors), wall = median(walls);
    const double check_floor = median(check_floors), check = median(checks);
    const double hit = median(hits);
    // The limit is a tenth above the floor measured in this same run: a floor of 26.00 ms allows
    // 28.60 ms.
    const bool resolve_met = wall <= 1.1 * floor, check_met = check <= 1.1 * check_floor;
    std::printf("resolution: %.2f ms wall, %.2f ms CPU (median of %d); floor five bare sends: "
                "%.2f ms; limit %.2f ms: %s\n",
                wall, median(cpus), kRounds, floor, 1.1 * floor, resolve_met ? "met" : "MISSED");
    std::printf("link-cache hit: median %.2f us, limit 20 us: %s\n", hit,
                hit < 20 ? "met" : "MISSED");
    std::printf("250-hash TorBox check: %.2f ms in 3 requests; floor three bare POSTs: %.2f ms; "
                "limit %.2f ms: %s\n",
                check, check_floor, 1.1 * check_floor, check_met ? "met" : "MISSED");
    if (!ok) std::printf("a request or a resolution FAILED\n");
    // The conditional binds last, so the exit code is 0 only if all requests succeeded and all
    // three limits were met.
    return ok && resolve_met && check_met && hit < 20 ? 0 : 1;
}
