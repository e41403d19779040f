// Two computers on one account: two whole cores, each in a process and a data folder of its own,
// linked to the one fake account. What either watched before or after linking ends up on both,
// and the newer watch of an episode wins over the older one: nothing is lost.
#include "support/child_core.h"
#include "support/fake_account.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChild = "PlenwickChild.Serve";
constexpr std::int64_t kLength = 3'000'000;

TEST(PlenwickChild, Serve) {
    if (!test::in_child_core()) GTEST_SKIP() << "only as a child core";
    test::serve_child_core();
}

Json watched(const std::string& episode, std::int64_t position) {
    return {{"meta", {{"id", "tt0903747"}, {"type", "series"}, {"name", "Breaking Bad"}}},
            {"videoId", "tt0903747:1:" + episode},
            {"positionMs", position},
            {"durationMs", kLength}};
}

// The episode → position of a "progress" event's entries.
std::map<std::string, std::int64_t> positions(const Json& progress) {
    std::map<std::string, std::int64_t> out;
    for (const auto& entry : progress["all"])
        out[entry["videoId"]] = entry["positionMs"];
    return out;
}

const std::map<std::string, std::int64_t> kEveryWatch{
    {"tt0903747:1:1", kLength}, {"tt0903747:1:2", kLength}, {"tt0903747:1:3", kLength}};

// Links the child and waits for the first sync to end.
void link(test::ChildCore& core) {
    ASSERT_EQ(core.call("plenwick.startLink")["ok"], true);
    ASSERT_TRUE(core.event("plenwick", [](const Json& v) {
        return v["signedIn"] == true && v["lastSync"] != 0 && v["syncing"] == false;
    }));
}

void save(test::ChildCore& core, const std::string& episode, std::int64_t position) {
    ASSERT_EQ(core.call("progress.save", watched(episode, position))["ok"], true);
}

bool account_holds(const test::FakeAccount& account, const std::string& episode,
                   std::int64_t position) {
    for (int i = 0; i < 400; ++i) {
        auto records = account.records();
        auto it = records.find("profiles/default/progress/tt0903747:1:" + episode);
        if (it != records.end() && Json::parse(it->second)["value"]["position"] == position)
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Waits (up to 5 s) until the wall clock has passed ms.
bool later_than(std::int64_t ms) {
    using namespace std::chrono;
    for (int i = 0; i < 500; ++i) {
        if (duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() > ms)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The progress records a data folder holds, episode → position.
std::map<std::string, std::int64_t> stored_positions(const std::filesystem::path& data) {
    std::map<std::string, std::int64_t> out;
    const Json file = Json::parse(test::slurp(data / "records.json"));
    for (const auto& record : file["records"]) {
        const std::string key = record["key"];
        constexpr std::string_view prefix = "profiles/default/progress/";
        if (key.starts_with(prefix) && !record.value("deleted", false))
            out[key.substr(prefix.size())] = record["value"]["position"];
    }
    return out;
}

TEST(PlenwickTwoComputers, NothingWatchedIsLost) {
    test::FakeAccount account;
    account.use_in_environment();
    account.accept("TOKEN-A", {"Ada", "ada@example.org"});
    account.accept("TOKEN-B", {"Ada", "ada@example.org"});
    test::ScratchDir dir;
    test::ChildCore b(kChild, dir / "b", {{"COMPUTERNAME", "COMPUTER-B"}});
    test::ChildCore a(kChild, dir / "a", {{"COMPUTERNAME", "COMPUTER-A"}});

    // B, linked first: S1E2 finished, S1E3 at 30 %, on the account.
    account.script("/devices/poll", {test::FakeAccount::granted("TOKEN-B")});
    link(b);
    save(b, "2", kLength);
    save(b, "3", kLength * 3 / 10);
    ASSERT_EQ(b.call("plenwick.sync")["ok"], true);
    ASSERT_TRUE(account_holds(account, "3", kLength * 3 / 10));
    // A's watches come later, by the clock too.
    const std::int64_t b_watched =
        Json::parse(account.records().at("profiles/default/progress/tt0903747:1:3"))["modified"];
    ASSERT_TRUE(later_than(b_watched));

    // A, before it is linked: S1E1 finished, then S1E3.
    save(a, "1", kLength);
    save(a, "3", kLength);
    account.script("/devices/poll", {test::FakeAccount::granted("TOKEN-A")});
    link(a);
    ASSERT_TRUE(account_holds(account, "3", kLength));
    ASSERT_TRUE(a.event("progress", [](const Json& v) { return positions(v) == kEveryWatch; }));

    ASSERT_EQ(b.call("plenwick.sync")["ok"], true);
    ASSERT_TRUE(b.event("progress", [](const Json& v) { return positions(v) == kEveryWatch; }));

    // And on disk, once both have ended.
    a.finish();
    b.finish();
    EXPECT_EQ(stored_positions(dir / "a"), kEveryWatch);
    EXPECT_EQ(stored_positions(dir / "b"), kEveryWatch);
    std::vector<std::string> names;
    for (const auto& seen : account.log())
        if (seen.route == "/devices/start") names.push_back(seen.body);
    EXPECT_EQ(names, (std::vector<std::string>{R"({"name":"Vantrel on COMPUTER-B"})",
                                               R"({"name":"Vantrel on COMPUTER-A"})"}));
}

} // namespace
} // namespace vt
