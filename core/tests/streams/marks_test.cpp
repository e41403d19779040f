// The debrid marks of one answer against a fake set of connected services and cache checks.
#include "debrid/marks.h"
#include "stream_rig.h"

#include <gtest/gtest.h>

#include <map>

using namespace vt;
using dispatch::Provider;

namespace {

// Connected services and what each checking one answers (none: the check failed); every
// request is kept.
class FakeChecks final : public debrid::CacheChecks {
  public:
    // A provider left out of answers stands for a failed check, while one mapped to an empty set
    // stands for a check that worked and found nothing held. The cases below depend on that
    // difference.
    FakeChecks(std::vector<Provider> connected,
               std::map<Provider, std::optional<std::set<std::string>>> answers)
        : connected_(std::move(connected)), answers_(std::move(answers)) {}
    std::vector<Provider> connected_services() const override { return connected_; }
    // Keeps the hashes it was asked about, then answers from the fixed map. The lock covers only
    // the write to asked and is released before co_return, so checks for several services may
    // overlap. A second request for the same provider would replace the first one's hashes.
    awaitable<std::optional<std::set<std::string>>>
    check_cached(Provider p, std::vector<std::string> hashes, async::CancelToken) override {
        {
            std::lock_guard lock(m_);
            asked[p] = hashes;
        }
        co_return answers_.contains(p) ? answers_.at(p) : std::nullopt;
    }
    // Read by the tests without the lock, which holds because they look at it only after block_on
    // has returned.
    std::map<Provider, std::vector<std::string>> asked;

  private:
    std::mutex m_;
    std::vector<Provider> connected_;
    std::map<Provider, std::optional<std::set<std::string>>> answers_;
};

// The rows differ in what makes a torrent: t1 and "t1 again" share one hash in different case, and
// the latter's url of spaces counts as no link. "both" has a hash but also a real link, so it gets
// no mark, just like "plain".
const Json kStreams = Json::parse(R"([
    {"name":"t1","infoHash":"AAA111"},
    {"name":"t2","infoHash":"bbb222"},
    {"name":"both","url":"http://x","infoHash":"ccc333"},
    {"name":"t1 again","url":"  ","infoHash":"aaa111"},
    {"name":"plain","url":"http://y"}])");

// Each stream's mark as JSON text, "none" for no mark.
std::vector<std::string> marks(const std::vector<addons::Stream>& streams) {
    // Keeps one entry per stream in the given order, so a test can compare by position and tell a
    // mark with null fields from no mark at all.
    std::vector<std::string> out;
    for (const auto& s : streams)
        out.push_back(s.debrid ? json::dump(media::write_debrid_mark(s.debrid)) : "none");
    return out;
}

// Runs the marking to its end before returning. The caller keeps its own shared pointer to the
// fake, so it can look at the recorded requests afterwards.
std::vector<addons::Stream> marked(std::shared_ptr<FakeChecks> checks) {
    return async::block_on(
        debrid::mark_streams(checks, test::streams_of(kStreams), async::CancelToken()));
}

// A mark whose cached is null means that no connected service could settle the question. It is
// still a mark, unlike "none".
constexpr const char* kUnknown = R"({"cached":null,"provider":null,"providerShort":null})";
constexpr const char* kNotCached = R"({"cached":false,"provider":null,"providerShort":null})";
constexpr const char* kTorBox = R"({"cached":true,"provider":"TorBox","providerShort":"TB"})";
constexpr const char* kPremiumize =
    R"({"cached":true,"provider":"Premiumize","providerShort":"PM"})";

} // namespace

TEST(DebridMarks, FollowTheConnectedServicesAndTheirAnswers) {
    // One t1 expectation serves two rows, since "t1 again" has the same hash and must get the same
    // mark.
    struct Case {
        const char* what;
        std::vector<Provider> connected;
        std::map<Provider, std::optional<std::set<std::string>>> answers;
        std::string t1, t2;
    };
    // Not cached needs an answer from each connected service. In the last case TorBox answers with
    // an empty set, yet both stay unknown because Real-Debrid is connected and isn't asked. In the
    // failed case TorBox gives nothing, so t1 is unknown, while Premiumize's yes is enough for t2.
    const Case cases[] = {
        {"only Real-Debrid: nobody is asked", {Provider::RealDebrid}, {}, kUnknown, kUnknown},
        {"Premiumize answers",
         {Provider::Premiumize},
         {{Provider::Premiumize, std::set<std::string>{"bbb222"}}},
         kNotCached,
         kPremiumize},
        {"both hold it: TorBox comes first",
         {Provider::TorBox, Provider::Premiumize},
         {{Provider::TorBox, std::set<std::string>{"aaa111"}},
          {Provider::Premiumize, std::set<std::string>{"aaa111", "bbb222"}}},
         kTorBox,
         kPremiumize},
        {"TorBox spells the hash in capitals",
         {Provider::TorBox},
         {{Provider::TorBox, std::set<std::string>{"AAA111"}}},
         kTorBox,
         kNotCached},
        {"a failed check leaves what it would have said unknown",
         {Provider::TorBox, Provider::Premiumize},
         {{Provider::Premiumize, std::set<std::string>{"bbb222"}}},
         kUnknown,
         kPremiumize},
        {"an unasked service keeps the rest unknown",
         {Provider::RealDebrid, Provider::TorBox},
         {{Provider::TorBox, std::set<std::string>{}}},
         kUnknown,
         kUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto checks = std::make_shared<FakeChecks>(c.connected, c.answers);
        auto got = marks(marked(checks));
        // Positions three and five are the rows with a real link, which stay unmarked whatever the
        // services say.
        EXPECT_EQ(got, (std::vector<std::string>{c.t1, c.t2, "none", c.t1, "none"}));
        // Each service asked gets the same list: hashes in lower case, AAA111 and aaa111 merged
        // into one, first-seen order kept, and ccc333 left out because its row has a link.
        for (const auto& [provider, hashes] : checks->asked)
            EXPECT_EQ(hashes, (std::vector<std::string>{"aaa111", "bbb222"}));
        const bool checks_any = std::any_of(c.connected.begin(), c.connected.end(), [](Provider p) {
            return p == Provider::TorBox || p == Provider::Premiumize;
        });
        // The loop above passes when nothing was recorded, so this ties the presence of requests
        // to whether a checking service is connected.
        EXPECT_EQ(checks->asked.empty(), !checks_any);
    }
}

TEST(DebridMarks, NoServiceOrNoTorrentAsksNothing) {
    using Answers = std::map<Provider, std::optional<std::set<std::string>>>;
    // With nothing connected even the torrents get no mark, not an unknown one.
    auto none = std::make_shared<FakeChecks>(std::vector<Provider>{}, Answers{});
    EXPECT_EQ(marks(marked(none)), std::vector<std::string>(5, "none"));

    // The empty answers would make a check fail, but the single stream has a link and leaves no
    // hash to ask about, so TorBox is never reached.
    auto torbox = std::make_shared<FakeChecks>(std::vector<Provider>{Provider::TorBox}, Answers{});
    auto direct = test::streams_of(Json::parse(R"([{"url":"http://x","infoHash":"abc"}])"));
    auto out = async::block_on(debrid::mark_streams(torbox, direct, async::CancelToken()));
    EXPECT_FALSE(out[0].debrid);
    EXPECT_TRUE(torbox->asked.empty());
}

TEST(DebridMarks, CheckingServicesAreTorBoxAndPremiumize) {
    // Starts from the full provider list, so a provider that begins to count as checking changes
    // the result here.
    const std::vector<Provider> all(debrid::all_providers.begin(), debrid::all_providers.end());
    EXPECT_EQ(debrid::cache_checking_services(all),
              (std::vector<Provider>{Provider::TorBox, Provider::Premiumize}));
}
