// Stream lists in a started core, sent as vt_call sends them, against add-ons that answer at the
// edges: a name that is not UTF-8, a list closed while its title still loads, and one add-on
// with a hundred thousand streams.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "streams/core_calls.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::PlainAddon;
using test::value;
using test::views;

// An add-on that serves meta slowly and streams at once, and counts the stream requests.
class SlowMetaAddon {
  public:
    // The routes are registered before start(), so the server never runs with a path still unset.
    // The manifest handler copies its string, because the local one is gone once the constructor
    // returns.
    explicit SlowMetaAddon(std::chrono::milliseconds meta_delay) {
        const std::string manifest = Json{
            {"id", "org.vantrel.slowmeta"}, {"version", "1.0.0"},
            {"name", "Slow meta"},          {"types", {"movie"}},
            {"idPrefixes", {"tt"}},         {"resources", {"meta", "stream"}},
            {"catalogs", Json::array()}}.dump();
        server_.routes().Get("/manifest.json",
                             [manifest](const httplib::Request&, httplib::Response& res) {
                                 res.set_content(manifest, "application/json");
                             });
        // The wait blocks inside the handler, so the meta answer stays open for the whole delay
        // while stream requests have a handler that doesn't wait.
        server_.routes().Get(R"(/meta/.*)", [meta_delay](const httplib::Request&,
                                                         httplib::Response& res) {
            std::this_thread::sleep_for(meta_delay);
            res.set_content(
                R"({"meta":{"id":"tt0000003","type":"movie","name":"Slow","releaseInfo":"2001"}})",
                "application/json");
        });
        // This handler holds the object's address, so a SlowMetaAddon must stay where it was built
        // for as long as its server runs.
        server_.routes().Get(R"(/stream/.*)", [this](const httplib::Request&,
                                                     httplib::Response& res) {
            ++streams_asked_;
            res.set_content(R"({"streams":[{"name":"S","url":"http://s/1"}]})", "application/json");
        });
        server_.start();
    }
    std::string manifest() const { return server_.base() + "/manifest.json"; }
    int streams_asked() const { return streams_asked_; }

  private:
    // Handlers raise the count while the test's thread reads it, hence the atomic. It is declared
    // before the server because members are destroyed in reverse order: the server goes first,
    // while the counter its handler writes to still exists.
    std::atomic<int> streams_asked_{0};
    test::FakeServer server_;
};

// The size of the largest "streams" event of token, and its settled view (60 s at most).
std::pair<std::size_t, Json> settled(std::int64_t token) {
    for (int i = 0; i < 600; ++i) {
        // Each round reads all captured texts again from the start, so the size is the largest
        // over all the token's events so far, while the view is that of the latest one.
        std::size_t largest = 0;
        Json last;
        for (const auto& text : Capture::instance().texts()) {
            Json m = Json::parse(text);
            if (m["t"] != "e" || m["n"] != "streams" || m["v"]["token"] != token) continue;
            // Measures the whole event as posted, envelope included, not just its view.
            largest = std::max(largest, text.size());
            last = m["v"]["view"];
        }
        // Before the first event the view is null, so it is tested for being an object first. A
        // view with add-ons still searching is not settled, and another round follows.
        if (last.is_object() && last["searching"] == 0) return {largest, last};
        std::this_thread::sleep_for(100ms);
    }
    // On a timeout the view is null, which the callers catch with their is_object() assertion
    // before they look inside it.
    return {0, Json()};
}

// Leaving out the year gives the core a title with incomplete meta, which is how the slow-meta
// test makes the opening wait for the add-on's meta answer.
Json open_args(std::int64_t token, const std::string& id, bool with_year = true) {
    Json meta = {{"id", id}, {"type", "movie"}, {"name", "The Long Way"}};
    if (with_year) meta["releaseInfo"] = "2019";
    return {{"token", token}, {"meta", meta}, {"videoId", id}, {"display", nullptr}};
}

// Each test installs its add-ons on the one started core of this process.
void start_once() {
    // The static's initializer runs on the first call only, so later tests find the core already
    // running. The poster and port are set before the start so that nothing the core posts is
    // missed. The directory is never deleted, since the core uses it until the process ends.
    static test::ScratchDir* dir = [] {
        auto* made = new test::ScratchDir();
        bridge::set_poster(&Capture::post);
        bridge::set_port(8);
        test::start_core(*made / "data", *made / "cache", "0.3.12");
        return made;
    }();
    (void)dir;
}

// The core is shared by the tests, so an add-on left installed would also be asked by the next
// test's list, after its local server has gone.
void remove_addon(const std::string& manifest) {
    value("addons.remove", {{"url", manifest}});
}

TEST(StreamAnswersCore, ABadByteInOneNameKeepsTheWholeAnswer) {
    start_once();
    // The body is written by hand to carry the lone byte E9, which is é in Latin-1 but not valid
    // UTF-8 before a closing quote.
    PlainAddon latin1("Latin", 200,
                      "{\"streams\":[{\"name\":\"Good\",\"url\":\"http://a/1\"},"
                      "{\"name\":\"Caf\xe9\",\"url\":\"http://a/2\"}]}");
    ASSERT_EQ(value("addons.install", Json{{"url", latin1.manifest()}}), nullptr);
    ASSERT_EQ(value("streams.open", open_args(21, "tt0000021")), nullptr);
    const Json view = settled(21).second;
    ASSERT_TRUE(view.is_object());
    const Json& group = view["groups"][0];
    EXPECT_EQ(group["error"], false);
    EXPECT_EQ(group["total"], 2);
    // EF BF BD is U+FFFD, the replacement character, in UTF-8: the one bad byte is replaced and
    // the letters before it stay.
    EXPECT_NE(view.dump().find("Caf\xef\xbf\xbd"), std::string::npos) << view.dump();
    value("streams.close", {{"token", 21}});
    remove_addon(latin1.manifest());
}

TEST(StreamAnswersCore, AListClosedWhileItsTitleLoadsStartsNothing) {
    start_once();
    SlowMetaAddon addon(5s);
    ASSERT_EQ(value("addons.install", Json{{"url", addon.manifest()}}), nullptr);
    // Counts up from 1001 and is static, so a repeated run in the same process doesn't find the
    // reply to an earlier opening.
    static std::int64_t id = 1000;
    const std::int64_t opening = ++id;
    // Submitted without waiting for the answer, as the close has to be sent while this call is
    // still under way.
    dispatch::submit(opening, "streams.open", open_args(3, "tt0000003", false).dump().c_str());
    // One second lets the meta request reach the add-on and leaves about four of its five seconds
    // for the close to fall in.
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(value("streams.close", {{"token", 3}}), nullptr);
    // The closed opening must still get a reply. Ten seconds outlast the meta delay, so this holds
    // whether the reply comes at once or only after the title has loaded.
    EXPECT_FALSE(Capture::instance().reply(opening, 10s).empty());
    // Gives a stream request started by mistake time to arrive; without this pause the two zero
    // checks could pass too early.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(views(3).size(), 0u);
    EXPECT_EQ(addon.streams_asked(), 0);
    remove_addon(addon.manifest());
}

TEST(StreamAnswersCore, AHugeAnswerShowsItsFirstRowsAndKeepsItsBest) {
    start_once();
    constexpr int count = 100000;
    Json streams = Json::array();
    // Only the last row, index 99999, is 2160p. The best stream thus sits far beyond the first 500
    // rows, and a core that ranked just the rows it shows would miss it.
    for (int i = 0; i < count; ++i)
        streams.push_back({{"name", "S" + std::to_string(i)},
                           {"title", i == count - 1 ? "The.Long.Way.2019.2160p.WEB-DL"
                                                    : "The.Long.Way.2019.480p.WEB-DL"},
                           {"url", "http://big/" + std::to_string(i)}});
    PlainAddon big("Big", 200, Json{{"streams", streams}}.dump());
    ASSERT_EQ(value("addons.install", Json{{"url", big.manifest()}}), nullptr);
    ASSERT_EQ(value("streams.open", open_args(31, "tt0000031")), nullptr);
    const auto [largest, view] = settled(31);
    ASSERT_TRUE(view.is_object());
    const Json& group = view["groups"][0];
    EXPECT_EQ(group["total"], count);
    // Every row reads as English: the English list shows its first 500, the group none.
    EXPECT_EQ(view["english"].size() + group["streams"].size(), 500u);
    // The number after # is the row's place in the add-on's answer, so the key expected here is
    // "0#99999".
    EXPECT_EQ(view["best"]["key"], "0#" + std::to_string(count - 1));
    // A million bytes over 100,000 rows is 10 bytes a row, less than the shortest URL here, so an
    // event carrying the full list can't pass.
    EXPECT_LT(largest, 1000000u);
    value("streams.close", {{"token", 31}});
    remove_addon(big.manifest());
    EXPECT_TRUE(test::first_update_check_ended());
}

} // namespace
} // namespace vt
