// The Stremio add-on collection sync: a collection of 400 add-ons with full manifests (about
// 4 MB) against a profile of 400, half of them shared (a first run: 600 merged, the list stored,
// 600 descriptors pushed), then a run with nothing to change (the profile, the snapshot and the
// collection alike). The floor, in the same run: a bare nlohmann parse of the collection answer
// plus one serialisation of the push body; the second run is held against the bare parse alone.
// The API is a loopback server that answers prepared texts and reads nothing of the push.
#include "accounts/stremio.h"
#include "addons/installed.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include <fmt/format.h>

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

// Median of kRuns timed runs, each from the same stores: prepare() sets them, then one run.
template <class Prepare>
double time_runs(std::shared_ptr<accounts::StremioSync> sync, Prepare prepare,
                 std::string& message) {
    std::vector<double> times;
    for (int r = 0; r < kRuns; ++r) {
        prepare();
        const auto t = Clock::now();
        async::block_on(accounts::run_stremio_sync(sync));
        times.push_back(ms_since(t));
        auto s = accounts::stremio_state(*sync);
        message = s.error ? *s.error : s.message.value_or("?");
    }
    return median(times);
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
    std::vector<double> parses, floors;
    std::size_t push_bytes = 0;
    for (int r = 0; r < kRuns; ++r) {
        auto t = Clock::now();
        Json parsed = Json::parse(answer);
        const double parse = ms_since(t);
        t = Clock::now();
        push_bytes = push_body.dump().size();
        parses.push_back(parse);
        floors.push_back(parse + ms_since(t));
    }

    Api api(answer);
    test::ScratchDir dir;
    auto prefs = store::load_prefs(dir / "prefs.json");
    auto records = store::open(dir / "records.json");
    store::update_prefs(*prefs, [](store::PrefsData& d) { d.stremio_auth = "KEY"; });
    auto sync = accounts::new_stremio_sync(http::Client(), records, prefs,
                                           {api.server.base() + "/api", [] { return 1; }});

    std::string first_message;
    const double first = time_runs(
        sync,
        [&] {
            addons::save_list(*records, "default", profile);
            store::update_prefs(*prefs, [](store::PrefsData& d) { d.stremio_snapshots.clear(); });
        },
        first_message);

    std::vector<Json> same;
    std::vector<std::string> same_urls;
    for (int i = 0; i < kAddons; ++i) {
        same.push_back(entry(i));
        same_urls.push_back(url_of(i));
    }
    addons::save_list(*records, "default", same);
    store::update_prefs(*prefs,
                        [&](store::PrefsData& d) { d.stremio_snapshots["default"] = same_urls; });
    std::string quiet_message;
    const double quiet = time_runs(
        sync, [] {}, quiet_message);

    const double floor = median(floors), parse = median(parses);
    std::printf("collection answer %.2f MB, push body %.2f MB; load %s\n", answer.size() / 1e6,
                push_bytes / 1e6, load().c_str());
    std::printf("floor: parse %.1f ms + serialise push = %.1f ms (median of %d)\n", parse, floor,
                kRuns);
    std::printf("first run (%s): %.1f ms = %.2fx the floor (target <= 2.0)\n",
                first_message.c_str(), first, first / floor);
    std::printf("run with nothing to change (%s): %.1f ms = %.2fx the bare parse (target <= 1.3)\n",
                quiet_message.c_str(), quiet, quiet / parse);
    return (first / floor <= 2.0 && quiet / parse <= 1.3) ? 0 : 1;
}
