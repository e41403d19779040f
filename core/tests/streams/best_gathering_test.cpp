// The candidates of best play gathered from instances of our add-on built with the add-on SDK,
// with the limits shortened tenfold: a first phase of 1 s and 3 s per add-on.
#include "best_rig.h"
#include "streams/best_candidates.h"
#include "support/node_peer.h"
#include "tree_path.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace vt;
using namespace std::chrono_literals;

namespace {

// An add-on peer whose behaviour is chosen by mode and delay. Its settings travel through
// environment variables, which configured() sets while the argument for the NodePeer constructor
// is being evaluated, so they are in place before the base class starts its work.
class BestPeer : public test::NodePeer {
  public:
    // Installed under its tag as the add-on's name.
    BestPeer(const std::string& tag, const std::string& mode, int delay_ms)
        : NodePeer(configured(tag, mode, delay_ms, "http://127.0.0.1:9/" + tag + ".mkv")),
          name_(tag) {}
    // A failed request for the log reads as an empty list, so to saw_dropped() it is the same as
    // no drop yet, and it simply asks again.
    Json dropped() const {
        httplib::Client client("127.0.0.1", port());
        auto log = client.Get("/__dropped");
        return log ? Json::parse(log->body) : Json::array();
    }
    Json entry() const { return test::addon_entry(base(), name_); }

  private:
    std::string name_;
    // Static because it runs before the base class and name_ exist. The environment belongs to the
    // whole process and each peer overwrites the last one's values, so peers have to be built one
    // after another, never in parallel.
    static std::string configured(const std::string& tag, const std::string& mode, int delay_ms,
                                  const std::string& links) {
        ::setenv("VT_PEER_TAG", tag.c_str(), 1);
        ::setenv("VT_PEER_MODE", mode.c_str(), 1);
        ::setenv("VT_PEER_DELAY_MS", std::to_string(delay_ms).c_str(), 1);
        ::setenv("VT_PEER_LINKS", links.c_str(), 1);
        ::setenv("VT_PEER_HASH", "0123456789abcdef0123456789abcdef01234567", 1);
        ::setenv("VT_PEER_TRACKER", "http://127.0.0.1:9/announce", 1);
        return vt::test::tree_path(VT_BEST_PEER);
    }
};

// A failed start is reported with EXPECT, because ASSERT returns without a value and can't be used
// in a function that returns one. The test then goes on with a peer that has no port.
std::unique_ptr<BestPeer> peer(const std::string& name, const std::string& mode, int delay_ms) {
    auto p = std::make_unique<BestPeer>(name, mode, delay_ms);
    EXPECT_GT(p->port(), 0) << "the best-play peer did not start";
    return p;
}

// Whether the peer saw one request dropped, within a second.
bool saw_dropped(const BestPeer& peer) {
    // Forty looks 25 ms apart make the second. Polling is needed because the peer may notice the
    // closed connection only after the gathering has returned. The count must be exactly one, so a
    // peer with two drops doesn't pass.
    for (int i = 0; i < 40; ++i, std::this_thread::sleep_for(25ms))
        if (peer.dropped().size() == 1) return true;
    return false;
}

struct Gathered {
    streams::play::BestCandidates found;
    std::chrono::milliseconds took;
};

// Installs the peers in the order given, resolves their manifests, then runs one gathering to its
// end on the calling thread.
Gathered gather(test::BestRig& rig, const std::vector<const BestPeer*>& peers) {
    std::vector<Json> entries;
    for (const auto* p : peers)
        entries.push_back(p->entry());
    rig.install(entries);
    auto installed = addons::installed_addons(*rig.services.records, *rig.services.prefs);
    auto loaded =
        async::block_on(addons::resolve_all(rig.services.manifests.get(), std::move(installed)));
    media::MetaPreview title;
    title.id = "tt0111161";
    title.type = "movie";
    title.name = "The Long Way";
    // The clock starts after the manifests are resolved, so their loading doesn't count in the
    // times that the tests compare with the limits.
    const auto start = std::chrono::steady_clock::now();
    auto found = async::block_on(streams::play::gather_best_candidates(
        rig.services, rig.play.limits, std::move(loaded), title, "tt0111161", {}));
    return {std::move(found), std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - start)};
}

// Keeps the ranked order and gives one name per candidate, so an add-on with two ranked streams
// would appear twice.
std::vector<std::string> addons_of(const streams::play::BestCandidates& found) {
    std::vector<std::string> out;
    for (const auto& r : found.ranked)
        out.push_back(r.addonName);
    return out;
}

// The first phase, then the limit per add-on.
const streams::play::BestLimits kShort{1000ms, 3000ms};

} // namespace

// B answers at 100 ms and A at 300 ms, yet A comes first, so arrival order doesn't decide. Ending
// under 900 ms shows that the gathering didn't sit out the 1 s phase once both had answered.
TEST(BestGathering, RanksOnceEveryAddonAnsweredAndInInstalledOrder) {
    test::BestRig rig({}, kShort);
    auto a = peer("A", "direct", 300);
    auto b = peer("B", "direct", 100); // answers first
    const auto g = gather(rig, {a.get(), b.get()});
    EXPECT_LT(g.took, 900ms);
    EXPECT_EQ(addons_of(g.found), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(g.found.torrentsOnly);
    EXPECT_TRUE(g.found.unanswered.empty());
}

// Slow's 2500 ms lie past the 1 s phase but within its own 3 s limit, so only the end of the phase
// can explain the drop. The lower bound leaves 50 ms for timer slack, and the upper one is well
// short of Slow's answer.
TEST(BestGathering, TheFirstPhaseEndsAtItsDeadlineAndDropsTheSlowQuery) {
    test::BestRig rig({}, kShort);
    auto quick = peer("Quick", "direct", 300);
    auto slow = peer("Slow", "direct", 2500);
    const auto g = gather(rig, {quick.get(), slow.get()});
    EXPECT_GE(g.took, 950ms);
    EXPECT_LT(g.took, 1800ms);
    EXPECT_EQ(addons_of(g.found), std::vector<std::string>{"Quick"});
    EXPECT_TRUE(saw_dropped(*slow)) << "the slow add-on never saw its request dropped";
}

// Empty answers in time but with nothing to rank, so the gathering goes on at 1 s and Later's
// answer at 1400 ms ends it. The upper bound of 2100 ms stays below Slower's 2200 ms, which shows
// that it wasn't waited for.
TEST(BestGathering, AfterTheFirstPhaseTheFirstAnswerThatRanksEndsIt) {
    test::BestRig rig({}, kShort);
    auto empty = peer("Empty", "empty", 100);
    auto later = peer("Later", "direct", 1400);
    auto slower = peer("Slower", "direct", 2200);
    const auto g = gather(rig, {empty.get(), later.get(), slower.get()});
    EXPECT_GE(g.took, 1350ms);
    EXPECT_LT(g.took, 2100ms);
    EXPECT_EQ(addons_of(g.found), std::vector<std::string>{"Later"});
}

// Failing does answer, if only with an error, so it isn't listed as unanswered. Never keeps the
// gathering going until its own 3 s limit, hence the lower bound of 2950 ms.
TEST(BestGathering, WhenNothingRanksTheSilentAddonsAreNamedAndTorrentsAreSaid) {
    test::BestRig rig({}, kShort);
    auto torrents = peer("Torrents", "torrent", 100);
    auto failing = peer("Failing", "fail", 0);
    auto never = peer("Never", "never", 0);
    const auto g = gather(rig, {torrents.get(), failing.get(), never.get()});
    EXPECT_GE(g.took, 2950ms);
    EXPECT_TRUE(g.found.ranked.empty());
    EXPECT_EQ(g.found.unanswered, std::vector<std::string>{"Never"});
    EXPECT_TRUE(g.found.torrentsOnly);
    EXPECT_TRUE(saw_dropped(*never));
}

// A silent add-on is named whichever limit ends its request: the HTTP client's wait for data or
// the add-on's own. With the two the same they race; each run still names it.
TEST(BestGathering, ASilentAddonIsNamedWhicheverLimitEndsItsRequest) {
    // The read limit goes to the HTTP client, the per_addon limit to the gathering.
    struct Case {
        const char* what;
        std::chrono::milliseconds read, per_addon;
        int runs;
    };
    // The first two cases keep the limits 1700 ms apart, so the order in which they end is
    // certain. Equal limits can end either way round, so that case runs five times.
    const Case cases[] = {{"the client's wait first", 300ms, 2000ms, 1},
                          {"the add-on's limit first", 2000ms, 300ms, 1},
                          {"both at once", 400ms, 400ms, 5}};
    // The peers serve all seven runs; only the rig is new each time, so no installed add-on or
    // client setting carries over.
    auto empty = peer("Empty", "empty", 0);
    auto never = peer("Never", "never", 0);
    for (const auto& c : cases) {
        for (int run = 0; run < c.runs; ++run) {
            test::BestRig rig({}, {1000ms, c.per_addon});
            // Starts from the usual client settings and changes the read wait alone. The client
            // must be replaced before gather(), which sends its requests through the rig's
            // services.
            http::Settings settings = http::client_settings();
            settings.read = c.read;
            rig.services.client = http::Client(settings);
            const auto g = gather(rig, {empty.get(), never.get()});
            EXPECT_TRUE(g.found.ranked.empty()) << c.what;
            EXPECT_EQ(g.found.unanswered, std::vector<std::string>{"Never"})
                << c.what << ", run " << run + 1;
        }
    }
}
