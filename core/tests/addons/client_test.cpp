// The add-on client against fake add-ons: answers of every shape, installation and the list
// commands, the manifest cache, and the title and series lookups.
#include "addons/installed.h"
#include "addons/lookup.h"
#include "support/fake_web.h"
#include "support/temp_store.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace vt;
using namespace vt::addons;
using namespace std::chrono_literals;

namespace {

// A fake add-on that logs the paths it was asked for.
struct FakeAddon {
    test::FakeServer server;
    // Guards the log: requests arrive on the server's own threads while the test thread reads
    // counts through asked().
    std::mutex mutex;
    std::vector<std::string> log;

    explicit FakeAddon(test::FakeServer::Scheme scheme = test::FakeServer::Scheme::Http)
        : server(scheme) {
        // The pre-routing hook runs before any route is matched, so a request with no route,
        // answered 404, is logged as well. Returning Unhandled lets the normal routing go on.
        server.routes().set_pre_routing_handler(
            [this](const httplib::Request& req, httplib::Response&) {
                std::lock_guard lock(mutex);
                // The path comes without its query string, so two addresses that differ only after
                // the question mark count as one path.
                log.push_back(req.path);
                return httplib::Server::HandlerResponse::Unhandled;
            });
    }
    // Registers one fixed answer. The body is captured by value because the handler runs long
    // after the caller's string is gone. The server reads the path as a regular expression, in
    // which a dot matches any character. The tests register their routes before they start the
    // server.
    void json(const std::string& path, std::string body, int status = 200) {
        server.routes().Get(path, [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    // Counts exact matches since the fixture was built. The log is not cleared in between, so
    // later checks in a test expect running totals, not the requests of the last step.
    std::size_t asked(const std::string& path) {
        std::lock_guard lock(mutex);
        return std::count(log.begin(), log.end(), path);
    }
    std::string base() const { return server.base(); }
};

// A client that gives up after 1.5 s in total, half of the 3 s that the slow route sleeps, so the
// timeout is reached without a long test. The extra CA file lets it accept the certificate of a
// fake server started with the Https scheme.
http::Client quick_client() {
    http::Settings s = http::client_settings();
    s.total = 1500ms;
    s.extra_ca_file = test::test_certificates().ca_file;
    return http::Client(s);
}

// A valid manifest for movies and series whose ids start with "tt". The extra text goes in just
// before the closing brace, so it has to begin with its own comma, as in ,"extra":{"kept":true}.
std::string manifest_json(const std::string& id, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","name":"Addon )" + id +
           R"(","version":"1.0.0","types":["movie","series"],"resources":["meta"],"idPrefixes":["tt"])" +
           extra + "}";
}

// Pairs an entry with its manifest without any request. Both read results are dereferenced
// unchecked, so the url and the manifest text have to be readable ones.
LoadedAddon loaded(const std::string& url, const std::string& manifest) {
    Json object = Json::object();
    object["url"] = url;
    return LoadedAddon{*read_entry(object), *read_manifest(Json::parse(manifest))};
}

// Gives "none" when the profile has no stored list, which keeps that case apart from a stored but
// empty list, "[]".
std::string dump_list(store::RecordStore& records) {
    auto v = store::get(records, list_key("p"));
    return v ? v->dump() : "none";
}

} // namespace

// Ids keep their colons, while a slash inside an id becomes %2F so that it can't split the path.
// Catalog extras form one more path segment, not a query string: the & inside "Sci-Fi & more" is
// written %26, and the plain & is left to separate the pairs, in the order given.
TEST(AddonsClient, ResourceUrlsEncodeEachPart) {
    EXPECT_EQ(meta_url("http://a/x", "series", "tt1:2:3"), "http://a/x/meta/series/tt1:2:3.json");
    EXPECT_EQ(stream_url("http://a", "movie", "a/b c"), "http://a/stream/movie/a%2Fb%20c.json");
    EXPECT_EQ(catalog_url("http://a", "movie", "top", {}), "http://a/catalog/movie/top.json");
    EXPECT_EQ(
        catalog_url("http://a", "movie", "top", {{"genre", "Sci-Fi & more"}, {"skip", "100"}}),
        "http://a/catalog/movie/top/genre=Sci-Fi%20%26%20more&skip=100.json");
}

TEST(AddonsClient, AnswersOfEveryShape) {
    FakeAddon addon;
    addon.json("/ok/meta/movie/tt1.json",
               R"({"meta":{"id":"tt1","name":"One","posterShape":"landscape"}})");
    // Valid JSON whose meta lacks an id: the request counts as a success that found no title, not
    // as a failure.
    addon.json("/noid/meta/movie/tt1.json", R"({"meta":{"name":"One"}})");
    addon.json("/error/meta/movie/tt1.json", R"({"error":"nope"})", 404);
    addon.json("/nested/meta/movie/tt1.json", R"({"error":{"message":"deep nope"}})", 500);
    addon.server.routes().Get(
        "/html/meta/movie/tt1.json", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html><body>Not here</body></html>", "text/html");
        });
    // An empty body with status 200 also means "no title" or "no entries". The /text answer below,
    // which isn't empty but can't be parsed, is an error instead.
    addon.json("/blank/meta/movie/tt1.json", "");
    addon.json("/blank/catalog/movie/top.json", "");
    addon.json("/text/meta/movie/tt1.json", "not json");
    addon.server.routes().Get("/moved/meta/movie/tt1.json",
                              [](const httplib::Request&, httplib::Response& res) {
                                  res.set_redirect("/ok/meta/movie/tt1.json");
                              });
    addon.server.routes().Get("/slow/meta/movie/tt1.json",
                              [](const httplib::Request&, httplib::Response& res) {
                                  std::this_thread::sleep_for(3s);
                                  res.set_content("{}", "application/json");
                              });
    // Four entries, of which two survive: "b" has no name and 7 is not an object. For the kept
    // ones, a numeric releaseInfo stays a number and a null one reads as absent.
    addon.json(
        "/ok/catalog/movie/top.json",
        R"({"metas":[{"id":"a","name":"A","releaseInfo":2019},{"id":"b"},{"id":"c","name":"C","releaseInfo":null},7]})");
    // Here metas is an object where a list belongs; the result is an empty page, not an error.
    addon.json("/odd/catalog/movie/top.json", R"({"metas":{"id":"a"}})");
    // The bare string is dropped, the text "3" is read as the number 3, and a behaviorHints that
    // is a list rather than an object is ignored without losing its stream.
    addon.json(
        "/ok/stream/movie/tt1.json",
        R"({"streams":["skip",{"url":"http://v","fileIdx":"3","behaviorHints":[1]},{"infoHash":"abc","behaviorHints":{"bingeGroup":"x"}}]})");
    addon.server.start();
    const auto b = addon.base();
    auto client = quick_client();

    // With both fields empty, a case expects a request that succeeds but yields no title.
    struct Case {
        std::string base;
        std::optional<std::string> meta_id; // the title read, when the answer has one
        std::optional<std::string> error;   // the failure text, when the request fails
    };
    // The failure text is taken from the answer where it has one, either as a plain string
    // (/error) or as a nested message (/nested). The HTML page offers neither, so its status is
    // reported instead. The ftp address is refused for its scheme.
    const Case cases[] = {
        {b + "/ok", "tt1", std::nullopt},
        {b + "/noid", std::nullopt, std::nullopt},
        {b + "/blank", std::nullopt, std::nullopt},
        {b + "/moved", "tt1", std::nullopt},
        {b + "/error", std::nullopt, "nope"},
        {b + "/nested", std::nullopt, "deep nope"},
        {b + "/html", std::nullopt, "Request failed (404)"},
        {"ftp://127.0.0.1", std::nullopt, "Only http and https add-on addresses can be asked."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        auto r = async::block_on(fetch_meta(client, c.base, "movie", "tt1"));
        if (c.error) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(r) << r.error();
        // There are two layers: r tells whether the request worked, and the optional inside it
        // whether the answer held a title.
        EXPECT_EQ(r->has_value(), c.meta_id.has_value());
        if (*r) {
            EXPECT_EQ((*r)->id, *c.meta_id);
            // The /ok answer does carry a posterShape of "landscape", yet the title read from it
            // has none.
            EXPECT_FALSE((*r)->posterShape);
        }
    }
    auto text = async::block_on(fetch_meta(client, b + "/text", "movie", "tt1"));
    ASSERT_FALSE(text);
    // Only the start of the text is compared, because what follows it is not fixed by this test.
    EXPECT_EQ(text.error().rfind("Unexpected reply: ", 0), 0u) << text.error();
    EXPECT_FALSE(async::block_on(fetch_meta(client, b + "/slow", "movie", "tt1")));

    auto page = async::block_on(fetch_catalog(client, b + "/ok", "movie", "top", {}));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ((*page)[0].releaseInfo, Json(2019));
    // The entries name no type of their own; it is filled in from the type that was asked for.
    EXPECT_EQ((*page)[0].type, "movie");
    EXPECT_FALSE((*page)[1].releaseInfo);
    EXPECT_TRUE(async::block_on(fetch_catalog(client, b + "/odd", "movie", "top", {}))->empty());
    EXPECT_TRUE(async::block_on(fetch_catalog(client, b + "/blank", "movie", "top", {}))->empty());

    auto streams = async::block_on(fetch_streams(client, b + "/ok", "movie", "tt1"));
    ASSERT_TRUE(streams);
    ASSERT_EQ(streams->size(), 2u);
    EXPECT_EQ((*streams)[0].fileIdx, 3);
    EXPECT_FALSE((*streams)[0].behaviorHints);
    EXPECT_EQ((*streams)[1].behaviorHints->dump(), R"({"bingeGroup":"x"})");
}

TEST(AddonsClient, MetaReaderRules) {
    // Of the three videos the one without an id is dropped. Season "2" becomes the number 2, while
    // "two" leaves the season empty but keeps the video. Trailers are collected from
    // trailerStreams first and then from trailers, keeping 11-character ids once each: the 5- and
    // 14-character ones, the repeated "abcdefghijk" and the bare "x" all fall away.
    auto m = read_meta(Json::parse(
        R"({"id":"s","videos":[{"id":"e1","season":"2"},{"season":1},{"id":"e2","season":"two"}],
        "trailerStreams":[{"ytId":"abcdefghijk"},{"ytId":"short"}],"trailers":[{"source":"abcdefghijk"},{"source":"bcdefghijkl"},{"source":"toolongtoolong"},"x"]})"));
    ASSERT_TRUE(m);
    // A missing name reads as empty text and does not make the title unreadable.
    EXPECT_EQ(m->name, "");
    ASSERT_EQ(m->videos.size(), 2u);
    EXPECT_EQ(m->videos[0].season, 2);
    EXPECT_FALSE(m->videos[1].season);
    EXPECT_EQ(m->trailers, (std::vector<std::string>{"abcdefghijk", "bcdefghijkl"}));
}

TEST(AddonsClient, LinkRules) {
    const std::pair<const char*, const char*> cases[] = {
        {" https://a.example/manifest.json\n", "https://a.example/manifest.json"},
        {"stremio://a.example/manifest.json", "https://a.example/manifest.json"},
        {"http://a.example/manifest.json", "http://a.example/manifest.json"},
        {"HTTPS://a.example/manifest.json", nullptr},
        {"STREMIO://a.example/manifest.json", nullptr},
        {"a.example/manifest.json", nullptr},
        {"ftp://a.example/manifest.json", nullptr},
    };
    // The fallback "refused" turns an unexpected refusal into an ordinary mismatch that shows the
    // link.
    for (const auto& [link, url] : cases) {
        auto r = manifest_link(link);
        if (url)
            EXPECT_EQ(r.value_or("refused"), url) << link;
        else
            EXPECT_EQ(r.error(), "Use an http(s) manifest link.") << link;
    }
}

TEST(AddonsClient, InstallAndTheListCommands) {
    FakeAddon addon(test::FakeServer::Scheme::Https);
    addon.json("/one/manifest.json", manifest_json("one", R"(,"extra":{"kept":true})"));
    addon.json("/noid/manifest.json", R"({"name":"No id"})");
    addon.server.start();
    // Sets the address behind the built-in default entry, so that the list checks below can name
    // it exactly. It is cleared again at the end because the environment is shared by the whole
    // process.
    setenv("VANTREL_ENDPOINT_CINEMETA", "https://cinemeta.example", 1);
    test::TempStore records;
    ManifestCache cache(quick_client());
    const std::string url = addon.base() + "/one/manifest.json";
    const std::string stremio = "stremio://" + url.substr(8);

    // The profile has no stored list yet, so the install adds to the default one: Cinemeta first,
    // the new add-on second. The entry is stored under its https address, not the stremio link,
    // and its manifest keeps keys the client doesn't know, such as "extra".
    ASSERT_TRUE(async::block_on(install(records.get(), &cache, "p", stremio)));
    auto list = installed(*records, "p");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(transport_url(list[0]), "https://cinemeta.example/manifest.json");
    EXPECT_EQ(list[1].object["url"], url);
    EXPECT_EQ(list[1].object["manifest"]["extra"]["kept"], true);
    EXPECT_EQ(display_name(list[1]), "Addon one");

    // The manifest is checked before the list is touched, so a refused one leaves the two entries
    // as they were.
    auto bad =
        async::block_on(install(records.get(), &cache, "p", addon.base() + "/noid/manifest.json"));
    EXPECT_EQ(bad.error(), "This link does not contain a valid addon manifest.");
    EXPECT_EQ(installed(*records, "p").size(), 2u);

    // Reinstalling moves the add-on to the end and drops keys of its old entry.
    auto stored = store::get(*records, list_key("p"));
    (*stored)[1]["source"] = "stremio";
    (*stored)[1]["streamsEnabled"] = false;
    (*stored).push_back(Json::parse(R"({"url":"https://b.example/manifest.json","x":1})"));
    (*stored).push_back(Json::parse(R"({"url":")" + url + R"("})"));
    (*stored).push_back(Json::parse(R"({"transportUrl":")" + url + R"("})"));
    store::put(*records, list_key("p"), *stored);
    ASSERT_TRUE(async::block_on(install(records.get(), &cache, "p", url)));
    list = installed(*records, "p");
    // Five entries were stored: Cinemeta, the installed one, b.example, a second with the same
    // url, and one naming it only as transportUrl. Installing drops the two whose "url" matches,
    // keeps the transportUrl one and appends a fresh entry, which makes four.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(transport_url(list[1]), "https://b.example/manifest.json");
    EXPECT_EQ(list[2].object.dump(), R"({"transportUrl":")" + url + R"("})");
    // The new entry takes nothing over from the old one: the source is gone and streams are on
    // again, although they had been switched off.
    EXPECT_FALSE(list[3].object.contains("source"));
    EXPECT_EQ(list[3].object["streamsEnabled"], true);

    // Toggle flips every exact match, remove drops them all, moveUp moves the first only.
    toggle_streams(*records, "p", url);
    // This entry had no streamsEnabled key, so its being off after one toggle shows that a missing
    // key counts as on. It also shows that toggling matches an address held under transportUrl,
    // which reinstalling left alone.
    EXPECT_FALSE(streams_enabled(installed(*records, "p")[2]));
    EXPECT_FALSE(streams_enabled(installed(*records, "p")[3]));
    // With a trailing slash the address matches no entry, so this changes nothing.
    toggle_streams(*records, "p", url + "/");
    move_up(*records, "p", url);
    list = installed(*records, "p");
    // Before the move the order was Cinemeta, b.example, the transportUrl entry, the reinstalled
    // one. Only the first match changes places with b.example; had the second moved too, b.example
    // would now be last instead of third.
    EXPECT_EQ(transport_url(list[1]), url);
    EXPECT_EQ(transport_url(list[2]), "https://b.example/manifest.json");
    EXPECT_EQ(list[2].object["x"], 1);
    // Takes the record's time stamp, to show that the next two calls don't write at all, rather
    // than writing the same list again.
    const auto before = store::list_by_prefix(*records, list_key("p"), list_key("p"))[0].modified;
    // The first entry has nowhere to go, and the upper-case address in the next call matches
    // nothing, since addresses are compared exactly.
    move_up(*records, "p", transport_url(list[0]));
    move_up(*records, "p", "HTTPS://B.EXAMPLE/manifest.json");
    EXPECT_EQ(store::list_by_prefix(*records, list_key("p"), list_key("p"))[0].modified, before);
    // Both entries with this address go at once, leaving Cinemeta and b.example.
    remove(*records, "p", url);
    EXPECT_EQ(installed(*records, "p").size(), 2u);
    remove(*records, "p", "https://cinemeta.example/manifest.json");
    remove(*records, "p", "https://b.example/manifest.json");
    // The emptied list stays stored as "[]". That is what keeps the default entry from coming
    // back: only a profile without a stored list gets the default.
    EXPECT_EQ(dump_list(*records), "[]");
    EXPECT_TRUE(installed(*records, "p").empty());

    // A new profile's first toggle stores the default list with its change.
    toggle_streams(*records, "q", "https://cinemeta.example/manifest.json");
    EXPECT_EQ(
        store::get(*records, list_key("q"))->dump(),
        R"([{"url":"https://cinemeta.example/manifest.json","manual":false,"streamsEnabled":false}])");
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}

// A bad link answers a sentence the user can act on; the transfer's own words stay in the log.
TEST(AddonsClient, ABadManifestLinkAnswersAPlainSentence) {
    FakeAddon addon;
    // This is sent as application/json with status 200, so it is the body that shows it isn't an
    // add-on.
    addon.json("/page/manifest.json", "<html>hello</html>");
    addon.json("/gone/manifest.json", R"({"error":"nope"})", 404);
    // Valid JSON, but not an object. It gets a different sentence from the page above, which isn't
    // JSON at all.
    addon.json("/list/manifest.json", R"([])");
    addon.server.start();
    ManifestCache cache(quick_client());
    // The first address relies on nothing listening on port 1 of this machine, so the connection
    // itself fails. The others get an answer, except the ftp one, which is refused for its scheme.
    const std::pair<std::string, const char*> cases[] = {
        {"http://127.0.0.1:1/manifest.json", "Couldn't reach that address."},
        {addon.base() + "/page/manifest.json", "That address isn't an add-on."},
        {addon.base() + "/gone/manifest.json", "That address isn't an add-on."},
        {addon.base() + "/list/manifest.json", not_a_manifest},
        {"ftp://127.0.0.1/manifest.json", not_http},
    };
    for (const auto& [url, text] : cases) {
        auto fetched = async::block_on(fetch_manifest(&cache, url, false));
        ASSERT_FALSE(fetched) << url;
        EXPECT_EQ(fetched.error(), text) << url;
    }
}

TEST(AddonsClient, ManifestCacheAndParallelResolution) {
    FakeAddon addon;
    addon.json("/a/manifest.json", manifest_json("a"));
    addon.json("/b/manifest.json", manifest_json("b"));
    addon.json("/bad/manifest.json", R"([])");
    addon.server.start();
    ManifestCache cache(quick_client());
    const std::string a = addon.base() + "/a/manifest.json";

    // With true, a remembered manifest may be used: the second call is answered without a request,
    // so the count stays at 1. With false the add-on is asked again, which brings it to 2.
    EXPECT_EQ(async::block_on(fetch_manifest(&cache, a, true))->id, "a");
    EXPECT_EQ(async::block_on(fetch_manifest(&cache, a, true))->id, "a");
    EXPECT_EQ(addon.asked("/a/manifest.json"), 1u);
    EXPECT_EQ(async::block_on(fetch_manifest(&cache, a, false))->id, "a");
    EXPECT_EQ(addon.asked("/a/manifest.json"), 2u);

    std::vector<AddonEntry> list;
    for (const char* path :
         {"/bad/manifest.json", "/b/manifest.json", "/a/manifest.json", "/missing/manifest.json"}) {
        Json o = Json::object();
        o["url"] = addon.base() + path;
        list.push_back(*read_entry(o));
    }
    // Nothing answers at this address, but the entry carries a manifest of its own. That stored
    // copy stands in when the fetch fails, even though it has no id.
    Json stored =
        Json::parse(R"({"url":"http://127.0.0.1:1/manifest.json","manifest":{"name":"Stored"}})");
    list.push_back(*read_entry(stored));
    // The five entries resolve to three, still in list order. The bad and the missing one have no
    // stored manifest to fall back on and are left out, without failing the others.
    auto resolved = async::block_on(resolve_all(&cache, list));
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0].manifest.id, "b");
    EXPECT_EQ(resolved[1].manifest.id, "a");
    EXPECT_EQ(resolved[2].manifest.name, "Stored");
    EXPECT_EQ(addon.asked("/a/manifest.json"), 2u); // from the cache
    async::block_on(resolve_all(&cache, list));
    // The first resolve_all fetched this manifest and remembered it, so the second round needs no
    // request.
    EXPECT_EQ(addon.asked("/b/manifest.json"), 1u);
    EXPECT_EQ(addon.asked("/bad/manifest.json"), 2u); // failures are not remembered
}

TEST(AddonsClient, FindMetaAsksInOrderAndPassesOverFailures) {
    FakeAddon addon;
    addon.json("/broken/meta/movie/tt1.json", R"({"error":"down"})", 500);
    addon.json("/second/meta/movie/tt1.json", R"({"meta":{"id":"tt1","name":"From second"}})");
    addon.json("/third/meta/movie/tt1.json", R"({"meta":{"id":"tt1","name":"From third"}})");
    addon.server.start();
    const auto b = addon.base();
    // The order of this list is the order of asking. The first add-on only takes ids starting with
    // "kitsu:", so it is skipped for "tt1" without a request; the broken one is asked and passed
    // over; the second answers, and so the third is not reached.
    const std::vector<LoadedAddon> addons = {
        loaded(b + "/kitsu/manifest.json",
               R"({"id":"k","types":["movie"],"resources":["meta"],"idPrefixes":["kitsu:"]})"),
        loaded(b + "/broken/manifest.json", manifest_json("x")),
        loaded(b + "/second/manifest.json", manifest_json("y")),
        loaded(b + "/third/manifest.json", manifest_json("z")),
    };
    auto meta = async::block_on(find_meta(quick_client(), addons, "movie", "tt1"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->name, "From second");
    EXPECT_EQ(addon.asked("/kitsu/meta/movie/tt1.json"), 0u);
    EXPECT_EQ(addon.asked("/third/meta/movie/tt1.json"), 0u);
    // "other1" starts with none of the listed prefixes, so the lookup ends without a title.
    EXPECT_FALSE(async::block_on(find_meta(quick_client(), addons, "movie", "other1")));
}

TEST(AddonsClient, SeriesLookupPrefersTheWantedEpisodeAndCaches) {
    FakeAddon addon;
    addon.json("/a/meta/series/tt5.json",
               R"({"meta":{"id":"tt5","name":"A","videos":[{"id":"tt5:1:1"}]}})");
    addon.json("/b/meta/series/tt5.json",
               R"({"meta":{"id":"tt5","name":"B","videos":[{"id":"tt5:1:1"}]}})");
    addon.json(
        "/cinemeta/meta/series/tt5.json",
        R"({"meta":{"id":"tt5","name":"Cinemeta","videos":[{"id":"tt5:1:1"},{"id":"tt5:1:2"}]}})");
    addon.server.start();
    const auto b = addon.base();
    // Cinemeta is not in the add-on list below; the lookup reaches it through this setting.
    setenv("VANTREL_ENDPOINT_CINEMETA", (b + "/cinemeta").c_str(), 1);
    std::int64_t now = 1'000'000;
    // The cache reads its time through this function, and the variable is captured by reference,
    // so raising it moves the cache's clock without any waiting.
    SeriesCache cache([&] { return now; });
    // The movie add-on offers no series and is passed over. The two "a" entries differ only in
    // their query, so they share one base address and lead to a single request.
    const std::vector<LoadedAddon> addons = {
        loaded(b + "/movies/manifest.json", R"({"id":"m","types":["movie"],"resources":["meta"]})"),
        loaded(b + "/a/manifest.json", manifest_json("a")),
        loaded(b + "/a/manifest.json?again=1", manifest_json("a2")),
        loaded(b + "/b/manifest.json", manifest_json("b")),
    };
    auto client = quick_client();

    // Add-ons A and B answer first but list only episode 1. The search goes on past them because a
    // wanted episode outweighs the order of the list.
    auto wanted =
        async::block_on(series_meta(&cache, client, addons, "tt5", std::string("tt5:1:2"), false));
    ASSERT_TRUE(wanted);
    EXPECT_EQ(wanted->name, "Cinemeta"); // the only answer with the episode, asked last
    EXPECT_EQ(addon.asked("/a/meta/series/tt5.json"), 1u); // one base URL is asked once
    EXPECT_EQ(addon.asked("/movies/meta/series/tt5.json"), 0u);

    // Within six hours nobody is asked, whatever the wanted episode.
    now += SeriesCache::fresh_ms - 1;
    // One millisecond short of the limit the stored answer still holds, and it is returned
    // although it doesn't list tt5:9:9.
    EXPECT_EQ(
        async::block_on(series_meta(&cache, client, addons, "tt5", std::string("tt5:9:9"), false))
            ->name,
        "Cinemeta");
    EXPECT_EQ(addon.asked("/cinemeta/meta/series/tt5.json"), 1u);

    // Then the add-ons are asked again; an episode nobody lists falls back to the first answer.
    now += 1;
    // At exactly fresh_ms the stored answer is out of date. No add-on lists tt5:9:9, so A, the
    // first to answer, is returned and becomes the new stored answer.
    EXPECT_EQ(
        async::block_on(series_meta(&cache, client, addons, "tt5", std::string("tt5:9:9"), false))
            ->name,
        "A");
    // Without a wanted episode this is served from the cache, so A's total stays at 2: once for
    // the first lookup and once after it went out of date.
    EXPECT_EQ(
        async::block_on(series_meta(&cache, client, addons, "tt5", std::nullopt, false))->name,
        "A");
    EXPECT_EQ(addon.asked("/a/meta/series/tt5.json"), 2u);
    // The last argument, true, passes over the stored answer even though it is still fresh, which
    // brings A's total to 3.
    EXPECT_EQ(async::block_on(series_meta(&cache, client, addons, "tt5", std::nullopt, true))->name,
              "A");
    EXPECT_EQ(addon.asked("/a/meta/series/tt5.json"), 3u);

    // No route exists for this id, so every add-on asked answers 404 and the lookup fails with a
    // text that names the id.
    auto none = async::block_on(series_meta(&cache, client, addons, "tt404", std::nullopt, false));
    EXPECT_EQ(none.error(), "no addon answered for tt404");
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}
