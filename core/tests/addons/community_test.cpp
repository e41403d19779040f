// "addons.community" against a fake catalogue host: the records made from every shape of entry,
// the six-hour cache on a virtual clock, and the failures (a stale copy included).
#include "addons/commands.h"
#include "addons/community.h"
#include "addons/installed.h"
#include "runtime/clock.h"
#include "support/core_rig.h"
#include "support/fake_web.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

using namespace vt;
using namespace std::chrono_literals;

namespace {

// The community list at its documented path; the answer can be changed between calls.
struct FakeCatalog {
    test::FakeServer server;
    // Atomic because the server's handler raises it while the test thread reads it.
    std::atomic<int> requests{0};
    // Guards status, type and body, which the test replaces while the server may be answering.
    std::mutex mutex;
    int status = 200;
    std::string type = "application/json";
    std::string body = R"({"addons":[]})";

    FakeCatalog() {
        // The handler keeps a pointer to this object, so the object must stay where it is for as
        // long as the server runs. The route is added before the server starts.
        server.routes().Get("/addon_catalog/all/community.json",
                            [this](const httplib::Request&, httplib::Response& res) {
                                // Counted before the answer is chosen, so requests that get an
                                // error status count too.
                                ++requests;
                                std::lock_guard lock(mutex);
                                res.status = status;
                                res.set_content(body, type);
                            });
        server.start();
    }
    // All three values change under one lock, so a reply cannot pair the status of one answer with
    // the body of another. The new answer stays until the next call.
    void answer(int s, std::string b, std::string t = "application/json") {
        std::lock_guard lock(mutex);
        status = s;
        body = std::move(b);
        type = std::move(t);
    }
};

// A core's stores with the "addons.community" row on its own table and cache.
struct Rig {
    // Members are built in this order and destroyed in reverse: the catalogue is serving before
    // the constructor body needs its address, and the rig lets go of its table before the cache
    // and the core are destroyed.
    FakeCatalog catalog;
    test::Core core;
    addons::CommunityCache cache;
    std::shared_ptr<dispatch::CommandTable> table = std::make_shared<dispatch::CommandTable>();
    std::int64_t id = 0;

    Rig() {
        ::setenv("VANTREL_ENDPOINT_ADDON_CATALOG", catalog.server.base().c_str(), 1);
        // The endpoint variable is set before the row is registered, so the command cannot pick up
        // another host, whether the address is read now or at the first call.
        addons::register_community_commands(
            *table, {core.records(), core.prefs(), cache, http::build_client()});
    }
    ~Rig() { ::unsetenv("VANTREL_ENDPOINT_ADDON_CATALOG"); }
    Outcome call() {
        // Each call runs as the profile "default" with no arguments, which is why the tests save
        // their installed add-ons under that name. Ids count up from 1.
        dispatch::Request req{++id, "addons.community", Json::object(), "default"};
        return async::block_on(dispatch::dispatch(table, std::move(req)));
    }
    // Turns either outcome into one string, so a test can compare a list or a failure with the
    // same check. The "error: " prefix keeps a failure from reading as a JSON reply.
    std::string dumped() {
        auto r = call();
        return r ? r->dump() : "error: " + r.error();
    }
};

// The entry is pasted in as raw JSON, so it may also be several entries already joined by commas,
// or none.
std::string catalog_of(const std::string& entry) {
    return R"({"addons":[)" + entry + "]}";
}

} // namespace

TEST(AddonsCommunity, RecordsFromEveryShapeOfEntry) {
    struct Case {
        const char* what;
        const char* entry;
        const char* record; // "" when the entry is left out
    };
    // The records pin these rules. Each "manifest.json" in the URL becomes "configure", even when
    // there are two, and a query after it stays; a URL without it is kept as it is. A name of 7
    // becomes "7", and a missing one "Addon". Types are copied in any shape. Resources keep texts
    // and the names of objects, so the nameless object and the 3 drop out; a value that is no
    // array gives null. Only a real true sets configure, not the text "true".
    const Case cases[] = {
        {"every key", R"({"transportUrl":"https://a.example/manifest.json","manifest":{"name":"A",
          "description":"Does a","logo":"https://a.example/l.png","types":["movie"],
          "resources":["stream"],"behaviorHints":{"configurationRequired":true}}})",
         R"({"url":"https://a.example/manifest.json","name":"A","description":"Does a",)"
         R"("logo":"https://a.example/l.png","types":["movie"],"resources":["stream"],)"
         R"("configure":true,"configureUrl":"https://a.example/configure","installed":false})"},
        {"no name, nothing else", R"({"transportUrl":"https://b.example/x","manifest":{}})",
         R"({"url":"https://b.example/x","name":"Addon","description":null,"logo":null,)"
         R"("types":null,"resources":null,"configure":false,"configureUrl":"https://b.example/x",)"
         R"("installed":false})"},
        {"mixed resources, configure as text, two manifest.json",
         R"({"transportUrl":"https://c.example/manifest.json/manifest.json","manifest":{"name":7,
          "types":{"odd":1},"resources":["catalog",{"name":"meta"},{"types":[]},3,"subtitles"],
          "behaviorHints":{"configurationRequired":"true"}}})",
         R"({"url":"https://c.example/manifest.json/manifest.json","name":"7","description":null,)"
         R"("logo":null,"types":{"odd":1},"resources":["catalog","meta","subtitles"],)"
         R"("configure":false,"configureUrl":"https://c.example/configure/configure",)"
         R"("installed":false})"},
        {"resources not an array", R"({"transportUrl":"https://d.example","manifest":{"name":"D",
          "resources":"stream"}})",
         R"({"url":"https://d.example","name":"D","description":null,"logo":null,"types":null,)"
         R"("resources":null,"configure":false,"configureUrl":"https://d.example",)"
         R"("installed":false})"},
        {"the installed one", R"({"transportUrl":"https://mine.example/manifest.json",
          "manifest":{"name":"Mine"}})",
         R"({"url":"https://mine.example/manifest.json","name":"Mine","description":null,)"
         R"("logo":null,"types":null,"resources":null,"configure":false,)"
         R"("configureUrl":"https://mine.example/configure","installed":true})"},
        {"differs in case", R"({"transportUrl":"https://MINE.example/manifest.json",
          "manifest":{"name":"M"}})",
         R"({"url":"https://MINE.example/manifest.json","name":"M","description":null,)"
         R"("logo":null,"types":null,"resources":null,"configure":false,)"
         R"("configureUrl":"https://MINE.example/configure","installed":false})"},
        {"differs by a query", R"({"transportUrl":"https://mine.example/manifest.json?x=1",
          "manifest":{"name":"M"}})",
         R"({"url":"https://mine.example/manifest.json?x=1","name":"M","description":null,)"
         R"("logo":null,"types":null,"resources":null,"configure":false,)"
         R"("configureUrl":"https://mine.example/configure?x=1","installed":false})"},
        {"no transportUrl", R"({"manifest":{"name":"E"}})", ""},
        {"blank transportUrl", R"({"transportUrl":"  ","manifest":{"name":"E"}})", ""},
        {"no manifest", R"({"transportUrl":"https://f.example/manifest.json"})", ""},
        {"not an object", R"("https://g.example/manifest.json")", ""},
    };
    Rig rig;
    // Stores the same installed URL that the loop passes by hand, so the command must produce the
    // same marks from the profile.
    addons::save_list(rig.core.records(), "default",
                      {Json{{"transportUrl", "https://mine.example/manifest.json"}}});
    std::string entries;
    std::string expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second argument lists the installed URLs. They are matched exactly: neither
        // "MINE.example" nor an added "?x=1" counts as installed.
        const auto alone = addons::community_records(Json::parse(catalog_of(c.entry)),
                                                     {"https://mine.example/manifest.json"});
        // The text is compared, so the order of keys matters as well as the values. A case with an
        // empty record expects "[]".
        EXPECT_EQ(alone.dump(), "[" + std::string(c.record) + "]");
        // Every entry goes into the joined input, but only those with a record go into the
        // expected text: 11 entries in, 7 records out. An entry that is left out must not disturb
        // its neighbours.
        entries += (entries.empty() ? "" : ",") + std::string(c.entry);
        if (*c.record) expected += (expected.empty() ? "" : ",") + std::string(c.record);
    }
    // The whole list through the command, in the catalogue's order, marks from the profile.
    rig.catalog.answer(200, catalog_of(entries));
    EXPECT_EQ(rig.dumped(), "[" + expected + "]");

    // Documents without a usable "addons" array give an empty list.
    for (const char* doc : {R"({})", R"({"addons":{}})", R"([1,2])", R"({"addons":null})"})
        EXPECT_EQ(addons::community_records(Json::parse(doc), {}).dump(), "[]") << doc;
}

TEST(AddonsCommunity, KeptForSixHoursOnTheRuntimeClock) {
    async::ManualClock clock;
    // The manual clock is in place before the rig is built and outlives it, so the fetch time and
    // every later age come from the same clock.
    async::ScopedClock use(clock);
    Rig rig;
    rig.catalog.answer(200, catalog_of(R"({"transportUrl":"https://a/m","manifest":{}})"));
    ASSERT_TRUE(rig.call());
    EXPECT_EQ(rig.catalog.requests, 1);

    // Marks come afresh from the profile even when the document is cached.
    addons::save_list(rig.core.records(), "default", {Json{{"transportUrl", "https://a/m"}}});
    // Six hours are 21,600,000 ms, so the copy is now one millisecond short of the limit and must
    // still be used.
    clock.advance(21'599'999ms);
    auto cached = rig.call();
    ASSERT_TRUE(cached);
    EXPECT_EQ(rig.catalog.requests, 1);
    // The add-on was not installed when the document was fetched, so a cache of finished records
    // would still say false here.
    EXPECT_EQ((*cached)[0]["installed"], true);

    // The age is now exactly six hours, which already counts as stale.
    clock.advance(1ms);
    // The host's answer changes only now, so seeing the new URL proves a second fetch, as does the
    // request count.
    rig.catalog.answer(200, catalog_of(R"({"transportUrl":"https://b/m","manifest":{}})"));
    auto fetched = rig.call();
    ASSERT_TRUE(fetched);
    EXPECT_EQ(rig.catalog.requests, 2);
    EXPECT_EQ((*fetched)[0]["url"], "https://b/m");
}

TEST(AddonsCommunity, EveryFailureGivesTheSentenceEvenWithAStaleCopy) {
    async::ManualClock clock;
    async::ScopedClock use(clock);
    Rig rig;
    const std::string failed = std::string("error: ") + addons::community_failed;
    struct Case {
        const char* what;
        int status;
        const char* body;
        const char* type;
    };
    // The 404 carries a valid document, so its status alone must make it fail. The other two come
    // with status 200 and fail on their content.
    const Case failures[] = {
        {"404", 404, R"({"addons":[]})", "application/json"},
        {"HTML", 200, "<html><body>Moved</body></html>", "text/html"},
        {"blank", 200, "", "application/json"},
    };
    for (const auto& f : failures) {
        rig.catalog.answer(f.status, f.body, f.type);
        // The cache is still empty in this round. The good answer after the loop must work, so a
        // failure may not be kept as a result.
        EXPECT_EQ(rig.dumped(), failed) << f.what;
    }

    // A good answer, then stale with every failure: the stale copy is never served.
    rig.catalog.answer(200, catalog_of(R"({"transportUrl":"https://a/m","manifest":{}})"));
    ASSERT_TRUE(rig.call());
    // Moves the clock by the cache's own limit, so the copy just stored has reached the age at
    // which it is stale.
    clock.advance(addons::CommunityCache::fresh_for);
    for (const auto& f : failures) {
        rig.catalog.answer(f.status, f.body, f.type);
        EXPECT_EQ(rig.dumped(), failed) << f.what;
    }
    // With the server stopped there is no HTTP answer at all, and the caller still gets the same
    // sentence.
    rig.catalog.server.stop();
    EXPECT_EQ(rig.dumped(), failed) << "host down";
    // The failures left the stale copy in place; nothing fresher replaced it.
    EXPECT_FALSE(rig.cache.fresh(async::now()));
}
