// The Stremio add-on collection sync: a collection of 400 add-ons with full manifests (about
// 4 MB) against a profile of 400, half of them shared (a first run: 600 merged, the list stored,
// 600 descriptors pushed), then a run with nothing to change (the profile, the snapshot and the
// collection alike). The floor, in the same run: a bare nlohmann parse of the collection answer,
// the parsed document freed again, plus one serialisation of the push body; the second run is
// held against the bare parse and free alone. (The floor's document was once freed after its
// clock stopped: freeing the 4 MB of manifests is a third of a parse's time, and every run frees
// the collection it parsed, so the floor left out work ours does.)
// The API is a loopback server that answers prepared texts and reads nothing of the push.
// Under `valgrind --tool=callgrind` each floor, preparation and run is dumped apart, so that
// instruction counts stand beside the wall times on a loaded machine.
#include "accounts/stremio.h"
#include "addons/installed.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <fmt/format.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VT_PHASE(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define VT_PHASE(name)
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAddons = 400;
constexpr int kRuns = 15;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string url_of(int i) {
    return fmt::format("https://addon-{}.example.org/c3RyZWFtcy1jb25maWc/manifest.json", i);
}

// A manifest of about 10 KB, as a large catalogue add-on has.
Json manifest(int i) {
    Json m = Json::object();
    m["id"] = fmt::format("org.example.addon{}", i);
    m["version"] = "2.14.1";
    m["name"] = fmt::format("Addon number {}", i);
    m["description"] = std::string(300, 'd');
    m["logo"] = fmt::format("https://addon-{}.example.org/logo.png", i);
    m["background"] = fmt::format("https://addon-{}.example.org/background.jpg", i);
    m["types"] = Json::array({"movie", "series", "anime", "tv"});
    m["idPrefixes"] = Json::array({"tt", "kitsu:", "mal:", "tmdb:"});
    Json resources = Json::array();
    for (const char* r : {"catalog", "meta", "stream", "subtitles"})
        resources.push_back({{"name", r}, {"types", {"movie", "series"}}, {"idPrefixes", {"tt"}}});
    m["resources"] = std::move(resources);
    Json catalogs = Json::array();
    for (int c = 0; c < 40; ++c) {
        Json extra = Json::array();
        extra.push_back({{"name", "search"}, {"isRequired", false}});
        extra.push_back({{"name", "skip"}, {"isRequired", false}});
        extra.push_back(
            {{"name", "genre"},
             {"options", {"Action", "Comedy", "Drama", "Horror", "Thriller", "Romance"}},
             {"isRequired", false}});
        catalogs.push_back({{"type", c % 2 ? "movie" : "series"},
                            {"id", fmt::format("catalog-{}-{}", i, c)},
                            {"name", fmt::format("Catalogue {} of addon {}", c, i)},
                            {"extra", std::move(extra)}});
    }
    m["catalogs"] = std::move(catalogs);
    m["behaviorHints"] = {{"configurable", true}, {"configurationRequired", false}};
    return m;
}

Json descriptor(int i) {
    return {{"transportUrl", url_of(i)},
            {"transportName", "http"},
            {"manifest", manifest(i)},
            {"flags", {{"official", false}, {"protected", false}}}};
}

Json entry(int i) {
    return {
        {"url", url_of(i)}, {"manifest", manifest(i)}, {"manual", true}, {"streamsEnabled", true}};
}

std::string load() {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) < 0) return "?";
    return fmt::format("{:.2f} {:.2f} {:.2f}", l[0], l[1], l[2]);
}

struct Api {
    test::FakeServer server;
    std::string answer;
    Api(std::string collection_answer) : answer(std::move(collection_answer)) {
        server.on_post("/api/addonCollectionGet",
                       [this](const test::WebRequest&, test::WebAnswer& res) {
                           res.set(answer, std::string(test::kUncompressedJson));
                       });
        server.on_post(
            "/api/addonCollectionSet", [](const test::WebRequest&, test::WebAnswer& res) {
                res.set(R"({"result":{"success":true}})", std::string(test::kUncompressedJson));
            });
        server.start();
    }
};

// The floor of one iteration: a bare parse of the collection answer, the document freed, and
// one serialisation of the push body.
struct Floor {
    double parse = 0;
    double both = 0;
};
Floor measure_floor(const std::string& answer, const Json& push_body) {
    Floor f;
    auto t = Clock::now();
    {
        Json parsed = Json::parse(answer);
        if (!parsed.is_object()) std::abort();
    }
    f.parse = ms_since(t);
    VT_PHASE("parse");
    t = Clock::now();
    const std::string text = push_body.dump();
    f.both = f.parse + ms_since(t);
    return f;
}

struct Timed {
    double run = 0;      // median run
    double parse = 0;    // median bare parse and free
    double floor = 0;    // median floor
    double to_floor = 0; // median of each iteration's run / floor
    double to_parse = 0; // median of each iteration's run / parse
    std::string message;
};

// kRuns iterations, each a floor and then one run from the same stores (prepare() sets them),
// so that the machine's load weighs on both alike.
template <class Prepare>
Timed time_runs(std::shared_ptr<accounts::StremioSync> sync, Prepare prepare,
                const std::string& answer, const Json& push_body, const char* phase) {
    std::vector<double> runs, parses, floors, to_floor, to_parse;
    Timed out;
    for (int r = 0; r < kRuns; ++r) {
        VT_PHASE("between");
        const Floor f = measure_floor(answer, push_body);
        VT_PHASE("serialise");
        prepare();
        VT_PHASE("prepare");
        const auto t = Clock::now();
        async::block_on(accounts::run_stremio_sync(sync));
        const double run = ms_since(t);
        VT_PHASE(phase);
        runs.push_back(run);
        parses.push_back(f.parse);
        floors.push_back(f.both);
        to_floor.push_back(run / f.both);
        to_parse.push_back(run / f.parse);
        auto s = accounts::stremio_state(*sync);
        out.message = s.error ? *s.error : s.message.value_or("?");
    }
    out.run = median(runs);
    out.parse = median(parses);
    out.floor = median(floors);
    out.to_floor = median(to_floor);
    out.to_parse = median(to_parse);
    return out;
}

} // namespace

int main() {
    // The collection: 0..399; the profile: 0..199 shared and 400..599 its own.
    Json addons = Json::array();
    for (int i = 0; i < kAddons; ++i)
        addons.push_back(descriptor(i));
    const Json collection = {{"result", {{"addons", addons}, {"lastModified", 1700000000000LL}}}};
    const std::string answer = collection.dump();
    std::vector<Json> profile;
    for (int i = 0; i < kAddons / 2; ++i)
        profile.push_back(entry(i));
    for (int i = kAddons; i < kAddons + kAddons / 2; ++i)
        profile.push_back(entry(i));

    // The floor: the push body of the first run as it will be built, serialised once.
    Json push = Json::array();
    for (const auto& e : profile)
        push.push_back({{"transportUrl", e["url"]},
                        {"transportName", "http"},
                        {"manifest", e["manifest"]},
                        {"flags", Json::object()}});
    for (int i = kAddons / 2; i < kAddons; ++i)
        push.push_back(descriptor(i));
    const Json push_body = {{"type", "AddonCollectionSet"}, {"authKey", "KEY"}, {"addons", push}};
    const std::size_t push_bytes = push_body.dump().size();

    Api api(answer);
    test::ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    auto records = store::open(dir / "records.json");
    store::update_prefs(*prefs, [](store::PrefsData& d) { d.stremio_auth = "KEY"; });
    auto sync = accounts::new_stremio_sync(http::Client(), records, prefs,
                                           {api.server.base() + "/api", [] { return 1; }});

    const Timed first = time_runs(
        sync,
        [&] {
            addons::save_list(*records, "default", profile);
            store::update_prefs(*prefs, [](store::PrefsData& d) { d.stremio_snapshots.clear(); });
        },
        answer, push_body, "first");

    std::vector<Json> same;
    std::vector<std::string> same_urls;
    for (int i = 0; i < kAddons; ++i) {
        same.push_back(entry(i));
        same_urls.push_back(url_of(i));
    }
    addons::save_list(*records, "default", same);
    store::update_prefs(*prefs,
                        [&](store::PrefsData& d) { d.stremio_snapshots["default"] = same_urls; });
    const Timed quiet = time_runs(
        sync, [] {}, answer, push_body, "quiet");

    std::printf("collection answer %.2f MB, push body %.2f MB; load %s\n", answer.size() / 1e6,
                push_bytes / 1e6, load().c_str());
    std::printf("first run (%s): median %.1f ms; floor (parse and free %.1f + serialise push) "
                "%.1f ms; "
                "run/floor %.2f (target <= 2.0)\n",
                first.message.c_str(), first.run, first.parse, first.floor, first.to_floor);
    std::printf("run with nothing to change (%s): median %.1f ms; bare parse and free %.1f ms; "
                "run/parse %.2f (target <= 1.3)\n",
                quiet.message.c_str(), quiet.run, quiet.parse, quiet.to_parse);
    std::printf("medians of %d iterations, each a floor and then a run; load %s\n", kRuns,
                load().c_str());
    return (first.to_floor <= 2.0 && quiet.to_parse <= 1.3) ? 0 : 1;
}
