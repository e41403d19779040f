// Turning a torrent stream into a link: the order of the services, the message that wins, the
// 15-minute link cache, and each service's requests as its fake logs them.
#include "debrid/resolve.h"
#include "debrid_rig.h"
#include "fast_clock.h"

#include <gtest/gtest.h>

namespace vt::debrid {
namespace {

using namespace std::chrono_literals;
using test::rig_now;

// 40 lowercase hex digits, the form in which every request must carry a hash.
const std::string hash = "0123456789abcdef0123456789abcdef01234567";

// An API key without expiry or refresh data, so no renewal request shows up in the logs.
Credential key(const std::string& token) {
    return {token, {}, {}, {}, 0, {}, true, 0};
}

// A new resolver comes with its own link cache and availability marks, so nothing carries over
// from another test although the rig is shared.
struct Resolving {
    test::DebridRig& rig = test::fresh_rig();
    std::shared_ptr<DebridResolver> resolver = build_resolver(rig.service);

    void connect(std::initializer_list<Provider> providers) {
        // The token names its service, for example "torbox-key", so a request's log shows whose
        // key it carried.
        for (Provider p : providers)
            rig.service->store_credential(p, key(std::string(info(p).id) + "-key"));
    }
    tl::expected<ResolvedLink, std::string> resolve(TorrentStream s,
                                                    std::optional<std::int32_t> season = {},
                                                    std::optional<std::int32_t> episode = {}) {
        // Goes the whole way: checks the hash, picks the services and uses the cache. step() below
        // skips all of that.
        return async::block_on(resolve_torrent(season, episode, resolver, std::move(s)));
    }
    // Records that the hash was asked about and nothing was found, which leaves a "not cached"
    // mark on this service.
    void mark_not_cached(Provider p) { resolver->availability().record(p, {hash}, {}, rig_now); }
    // Runs the steps of one service with a token passed in. No stored account is needed, which is
    // why the DebridSteps tests never connect one.
    ServiceOutcome step(Provider p, FileHints hints = {}) {
        FileHint hint{"magnet:?xt=urn:btih:" + hash, std::move(hints)};
        return async::block_on(resolve_on(p, resolver, std::string(info(p).id) + "-key", hint, {}));
    }
};

// The last field names the service on which the source claims to be cached; resolve_torrent() asks
// that one first.
TorrentStream torrent(std::optional<std::string> mark = {}) {
    return {hash, {}, {}, {}, std::move(mark)};
}

TorrentStream with_hash(std::string info_hash) {
    return {std::move(info_hash), {}, {}, {}, {}};
}

// An unexpected success becomes "link ..." and so shows up in a failed comparison instead of being
// read as an empty error.
std::string error_of(const tl::expected<ResolvedLink, std::string>& r) {
    return r ? "link " + r->url : r.error();
}

// Reduces a log to "METHOD /path" in the order of arrival, so a test can compare the whole
// sequence and notice extra requests too.
std::vector<std::string> routes(const test::FakeDebrid& fake) {
    std::vector<std::string> out;
    for (const auto& e : fake.log())
        out.push_back(e.method + " " + e.path);
    return out;
}

// What makes each service answer "not cached", "failed" or nothing at all.
void not_cached(test::DebridRig& rig, Provider p) {
    // The three services say it differently: Real-Debrid keeps waiting for a selection, TorBox
    // answers 409, and Premiumize sends a 200 whose message says "Not found". FAIL() returns from
    // the function, which works only because this one returns void.
    switch (p) {
    case Provider::RealDebrid:
        rig.realdebrid.script("GET /rest/1.0/torrents/info/RDT1",
                              {{200, R"({"status":"waiting_files_selection","files":[
                                {"id":1,"path":"/a.mkv","bytes":5,"selected":0}],"links":[]})"}});
        break;
    case Provider::TorBox:
        rig.torbox.script("POST /v1/api/torrents/createtorrent",
                          {{409, R"({"success":false,"error":"DOWNLOAD_NOT_CACHED"})"}});
        break;
    case Provider::Premiumize:
        rig.premiumize.script("POST /api/transfer/directdl",
                              {{200, R"({"status":"error","message":"Not found in cache"})"}});
        break;
    default:
        FAIL();
    }
}

TEST(DebridResolve, RefusesWhatIsNoTorrentBeforeAnyRequest) {
    Resolving r;
    // No account is connected yet, so the message also shows that the hash is checked before the
    // accounts.
    EXPECT_EQ(error_of(r.resolve(TorrentStream{})), "This source has no torrent to play.");
    r.connect({Provider::RealDebrid});
    // Empty, too short, 39 digits followed by text that would add a parameter to the magnet link,
    // and 40 characters of which the last is no hex digit.
    for (const char* bad : {"", "abc", "0123456789abcdef0123456789abcdef0123456&tr=http://x",
                            "0123456789abcdef0123456789abcdef0123456g"})
        EXPECT_EQ(error_of(r.resolve(with_hash(bad))), "This source has no torrent to play.")
            << bad;
    // A rejected hash must not cost a request, even with an account connected.
    EXPECT_EQ(r.rig.requests(), 0u);

    // 32 base-32 characters are the same hash in hex.
    auto link = r.resolve(with_hash("  AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH "));
    ASSERT_TRUE(link) << link.error();
    // The spaces are gone and the hash has been rewritten in hex, so both spellings lead to the
    // same magnet link.
    EXPECT_EQ(r.rig.realdebrid.log().at(0).params.at("magnet"), "magnet:?xt=urn:btih:" + hash);

    r.rig.reset();
    EXPECT_EQ(error_of(r.resolve(torrent())),
              "Connect a debrid service in Settings → Debrid to play torrents.");
}

TEST(DebridResolve, KeepsALinkForFifteenMinutesWhileItsServiceStays) {
    // Declared before the resolver, so it is still running when the resolver goes. Without it the
    // services' poll waits would take real time.
    test::FastClock fast;
    Resolving r;
    r.connect({Provider::RealDebrid, Provider::TorBox});
    // Both services could serve this; Real-Debrid comes first in the fixed order.
    auto first = r.resolve(torrent(), 1, 2);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (ResolvedLink{"https://dl.real-debrid.com/U1/Show.S01E02.mkv",
                                    "Show.S01E02.mkv", 1200, Provider::RealDebrid}));
    const auto asked = r.rig.requests();

    // 15 minutes are 900000 ms. One millisecond earlier the link is still served from the cache,
    // without a request.
    r.rig.now->store(rig_now + 899999);
    EXPECT_EQ(r.resolve(torrent(), 1, 2), first);
    EXPECT_EQ(r.rig.requests(), asked);

    // Another episode of the same torrent is its own resolution.
    ASSERT_TRUE(r.resolve(torrent(), 1, 1));
    EXPECT_GT(r.rig.requests(), asked);

    // At exactly 900000 ms the link has expired. The log is cleared first so that the count below
    // covers this resolution alone.
    r.rig.now->store(rig_now + 900000);
    r.rig.realdebrid.clear_log();
    ASSERT_TRUE(r.resolve(torrent(), 1, 2));
    EXPECT_EQ(r.rig.realdebrid.count("POST /rest/1.0/torrents/addMagnet"), 1u);

    // The clock hasn't moved since the last link was cached, so only the missing account can rule
    // it out. The cache must not hand out links of a service that was removed.
    r.rig.service->store_credential(Provider::RealDebrid, std::nullopt);
    // The file name matches season 1, episode 2, so TorBox can take over for the same request.
    r.rig.torbox.script("GET /v1/api/torrents/mylist",
                        {{200, R"({"data":{"id":55,"files":[{"id":0,"name":"S01E02.mkv"}]}})"}});
    auto again = r.resolve(torrent(), 1, 2);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->service, Provider::TorBox);
}

TEST(DebridResolve, KeysTellEveryHintApartAndAbsenceFromAnyValue) {
    // Pairs that a careless key would merge: index 0 and no index, season and episode swapped, a
    // name that contains a separator, and names that look like a placeholder for "absent". Two
    // hints sharing a key would make the cache return the wrong file.
    const FileHints variants[] = {
        {},
        {{}, 0, {}, {}},
        {"x.mkv", {}, {}, {}},
        {"-", {}, {}, {}},
        {"\"-\"", {}, {}, {}},
        {{}, {}, 1, {}},
        {{}, {}, {}, 1},
        {{}, {}, 1, 2},
        {{}, {}, 2, 1},
        {"a|b", 1, {}, {}},
        {"a", {}, {}, {}},
    };
    std::set<std::string> keys;
    for (const auto& v : variants)
        keys.insert(resolution_key(hash, v));
    // The set drops duplicates, so equal sizes mean that no two variants share a key.
    EXPECT_EQ(keys.size(), std::size(variants));
    EXPECT_EQ(resolution_key(hash, {"x", 3, 1, 2}), resolution_key(hash, {"x", 3, 1, 2}));
}

TEST(DebridResolve, OrderAndWhichMessageWins) {
    test::FastClock fast;
    using P = Provider;
    // The fields marked_false and mark steer the choice before any request; not_cached decides
    // what a service answers once it is asked.
    struct Case {
        std::string what;
        std::vector<P> connected;
        std::vector<P> marked_false;
        std::optional<std::string> mark;
        std::vector<P> not_cached;
        std::string answer;
        std::vector<P> asked;
    };
    // The names in the answer follow the order of asking. A false mark skips a service, except the
    // one the source itself names. AllDebrid's error wins although "not cached" answers come both
    // before and after it. If every service is skipped, there is nothing specific to report and
    // the general message is used.
    const Case cases[] = {
        {"mark first, then the fixed order",
         {P::RealDebrid, P::TorBox, P::Premiumize},
         {},
         "Premiumize",
         {P::RealDebrid, P::TorBox, P::Premiumize},
         "Not cached on Premiumize, Real-Debrid or TorBox. Pick another source.",
         {P::Premiumize, P::RealDebrid, P::TorBox}},
        {"a false mark skips TorBox",
         {P::RealDebrid, P::TorBox},
         {P::TorBox},
         {},
         {P::RealDebrid, P::TorBox},
         "Not cached on Real-Debrid. Pick another source.",
         {P::RealDebrid}},
        {"the preferred service is asked whatever its mark",
         {P::RealDebrid, P::TorBox},
         {P::TorBox},
         "TorBox",
         {P::RealDebrid, P::TorBox},
         "Not cached on TorBox or Real-Debrid. Pick another source.",
         {P::TorBox, P::RealDebrid}},
        {"an error beats not cached",
         {P::RealDebrid, P::AllDebrid, P::TorBox},
         {},
         {},
         {P::RealDebrid, P::TorBox},
         "AllDebrid couldn't add this torrent.",
         {P::RealDebrid, P::AllDebrid, P::TorBox}},
        {"nobody asked",
         {P::TorBox, P::Premiumize},
         {P::TorBox, P::Premiumize},
         {},
         {},
         "Couldn't get a link for this source.",
         {}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, because marks from one case would change which services the
        // next one asks.
        Resolving r;
        for (P p : c.connected)
            r.rig.service->store_credential(p, key("k"));
        for (P p : c.marked_false)
            r.mark_not_cached(p);
        for (P p : c.not_cached)
            not_cached(r.rig, p);
        // Matters only where AllDebrid is connected. The service's error code doesn't reach the
        // message.
        r.rig.alldebrid.script("POST /v4/magnet/upload",
                               {{200, R"({"status":"success","data":{"magnets":[
                                 {"hash":"aa","error":{"code":"MAGNET_INVALID_URI"}}]}})"}});
        EXPECT_EQ(error_of(r.resolve(torrent(c.mark))), c.answer) << c.what;
        std::vector<P> asked;
        // Collected in the fixed order of the services, not in the order of asking, so the
        // expected list is sorted to match. The actual order is checked through the answer's
        // wording.
        for (P p : all_providers)
            if (!r.rig.fake(p).log().empty()) asked.push_back(p);
        std::vector<P> expected = c.asked;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected) << c.what;
    }
}

TEST(DebridResolve, AServiceThatDoesNotAnswer) {
    Resolving r;
    // TorBox is connected and then removed again, so the first part sees Real-Debrid alone, at an
    // address where no fake answers.
    r.connect({Provider::RealDebrid, Provider::TorBox});
    ::setenv("VANTREL_ENDPOINT_REALDEBRID", "http://127.0.0.1:1", 1);
    r.rig.service->store_credential(Provider::TorBox, std::nullopt);
    EXPECT_EQ(error_of(r.resolve(torrent())), "Real-Debrid didn't respond.");

    // Real-Debrid still doesn't respond, but TorBox now gives a reason. That reason is what the
    // user sees.
    r.connect({Provider::TorBox});
    r.rig.torbox.script("POST /v1/api/torrents/createtorrent",
                        {{400, R"({"success":false,"detail":"Invalid magnet."})"}});
    EXPECT_EQ(error_of(r.resolve(torrent())), "Invalid magnet.");
    // Restores the endpoint variable changed above, which belongs to the whole process.
    r.rig.reset();
}

TEST(DebridSteps, RealDebridWaitsForTheFileListAndDeletesWhatGaveNoLink) {
    test::FastClock fast;
    Resolving r;
    const std::string info_route = "GET /rest/1.0/torrents/info/RDT1";
    const std::string queued = R"({"status":"queued","files":[],"links":[]})";
    // Three answers without files make the step poll; the fourth brings the file list.
    r.rig.realdebrid.script(
        info_route,
        {{200, queued}, {200, queued}, {200, queued}, {200, R"({"status":"downloaded","files":[
                                           {"id":1,"path":"/E01.mkv","bytes":9,"selected":1},
                                           {"id":2,"path":"/E02.mkv","bytes":8,"selected":1}],
                                           "links":["https://rd/L1","https://rd/L2"]})"}});
    // Season 1, episode 2 picks E02.mkv. It is the second selected file, so its link is the second
    // one, L2.
    auto link = r.step(Provider::RealDebrid, {{}, {}, 1, 2});
    ASSERT_TRUE(std::holds_alternative<ResolvedLink>(link));
    // The whole sequence counts: no selection is sent, since the files are already selected, and
    // there is no delete, since the torrent gave a link.
    EXPECT_EQ(routes(r.rig.realdebrid),
              (std::vector<std::string>{"POST /rest/1.0/torrents/addMagnet", info_route, info_route,
                                        info_route, info_route, info_route,
                                        "POST /rest/1.0/unrestrict/link"}));
    EXPECT_EQ(r.rig.realdebrid.log().back().params.at("link"), "https://rd/L2");
    // Measured on the test's clock: the polls asked for at least 1.8 seconds of waiting between
    // them, which didn't pass in real time.
    EXPECT_GE(fast.passed(), 1800ms);

    // The field selects tells whether the step is expected to choose files itself, seen as a
    // selectFiles request.
    struct Case {
        std::string what;
        std::string info;
        bool selects;
        std::optional<std::string> failure; // none: not cached
    };
    // In the last case the file list is there but nothing is selected yet, so the step selects and
    // then waits for a download that doesn't come. That counts as not cached, while a dead torrent
    // or one without files is a failure with its own message.
    const Case cases[] = {
        // The wanted episode isn't among the selected files: its link isn't there.
        {"chosen file not selected",
         R"({"status":"downloaded","files":[{"id":1,"path":"/E01.mkv","bytes":9,"selected":1},
            {"id":2,"path":"/E02.mkv","bytes":8,"selected":0}],"links":["https://rd/L1"]})",
         false, std::nullopt},
        {"dead", R"({"status":"dead"})", false, "Real-Debrid can't fetch this torrent."},
        {"still queued, no files", queued, false, "Couldn't find the video in this torrent."},
        {"never downloaded",
         R"({"status":"queued","files":[{"id":2,"path":"/E02.mkv","bytes":8}]})", true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears the log as well, so the counts below belong to this case alone.
        r.rig.reset();
        r.rig.realdebrid.script(info_route, {{200, c.info}});
        auto outcome = r.step(Provider::RealDebrid, {{}, {}, 1, 2});
        if (c.failure) {
            ASSERT_TRUE(std::holds_alternative<StepFailed>(outcome)) << c.what;
            EXPECT_EQ(std::get<StepFailed>(outcome).message, *c.failure);
        } else {
            EXPECT_TRUE(std::holds_alternative<NotCached>(outcome)) << c.what;
        }
        // However the step ends without a link, the torrent it added is removed exactly once, so
        // it doesn't stay behind in the user's account.
        EXPECT_EQ(r.rig.realdebrid.count("DELETE /rest/1.0/torrents/delete/RDT1"), 1u) << c.what;
        EXPECT_EQ(r.rig.realdebrid.count("POST /rest/1.0/torrents/selectFiles/RDT1"),
                  c.selects ? 1u : 0u)
            << c.what;
    }

    r.rig.reset();
    // The add itself fails, so there is no torrent id and nothing to delete: one request in total.
    r.rig.realdebrid.script("POST /rest/1.0/torrents/addMagnet", {{500, R"({"error":"x"})"}});
    auto refused = r.step(Provider::RealDebrid);
    ASSERT_TRUE(std::holds_alternative<StepFailed>(refused));
    EXPECT_EQ(std::get<StepFailed>(refused).message, "Real-Debrid couldn't add this torrent.");
    EXPECT_EQ(r.rig.realdebrid.log().size(), 1u);
}

TEST(DebridSteps, AllDebridPollsADelayedLinkAndDeletesWhatIsNotReady) {
    test::FastClock fast;
    Resolving r;
    // The unlock answer has an id in place of a link, which means the link must be asked for again
    // until it is ready.
    r.rig.alldebrid.script("POST /v4/link/unlock",
                           {{200, R"({"status":"success","data":{"delayed":"D9",
                             "filename":"Film.mkv","filesize":5000}})"}});
    const std::string pending = R"({"status":"success","data":{"status":1,"time_left":30}})";
    // Status 1 means keep waiting, status 2 comes with the link. Three waiting answers and the
    // final one make the four requests counted below.
    r.rig.alldebrid.script("POST /v4/link/delayed",
                           {{200, pending},
                            {200, pending},
                            {200, pending},
                            {200, R"({"status":"success","data":{"status":2,
                              "link":"https://dl.alldebrid.com/D9/Film.mkv"}})"}});
    auto link = r.step(Provider::AllDebrid);
    ASSERT_TRUE(std::holds_alternative<ResolvedLink>(link));
    // Put together from two answers: the URL from the delayed link, the name and size from the
    // unlock before it.
    EXPECT_EQ(std::get<ResolvedLink>(link), (ResolvedLink{"https://dl.alldebrid.com/D9/Film.mkv",
                                                          "Film.mkv", 5000, Provider::AllDebrid}));
    EXPECT_EQ(r.rig.alldebrid.count("POST /v4/link/delayed"), 4u);
    EXPECT_EQ(r.rig.alldebrid.log().back().params.at("id"), "D9");
    EXPECT_GE(fast.passed(), 6000ms);
    // The third request is the unlock, and it carries the link from the torrent's file list.
    EXPECT_EQ(r.rig.alldebrid.log()[2].params.at("link"), "https://alldebrid.com/f/FILM");

    r.rig.reset();
    // The torrent was accepted but is not ready. The step doesn't wait for it: it deletes the
    // torrent by the id just received, without asking for files.
    r.rig.alldebrid.script("POST /v4/magnet/upload",
                           {{200, R"({"status":"success","data":{"magnets":[
                             {"hash":"aa","ready":false,"id":78}]}})"}});
    EXPECT_TRUE(std::holds_alternative<NotCached>(r.step(Provider::AllDebrid)));
    EXPECT_EQ(routes(r.rig.alldebrid),
              (std::vector<std::string>{"POST /v4/magnet/upload", "POST /v4/magnet/delete"}));
    EXPECT_EQ(r.rig.alldebrid.log().back().params.at("id"), "78");
}

TEST(DebridSteps, TorBoxAddsOnlyWhatIsCached) {
    Resolving r;
    // The file id 3 differs from the 0 in the fake's fixed download URL, so a request with the
    // wrong id can be told apart below.
    r.rig.torbox.script("GET /v1/api/torrents/mylist",
                        {{200, R"({"success":true,"data":{"id":55,"files":[
                          {"id":3,"name":"Film/Film.mkv","size":5000}]}})"}});
    auto link = r.step(Provider::TorBox);
    ASSERT_TRUE(std::holds_alternative<ResolvedLink>(link));
    // The name is the last part of "Film/Film.mkv". The URL ends in 0 because the fake answers the
    // same for any file.
    EXPECT_EQ(std::get<ResolvedLink>(link), (ResolvedLink{"https://store.torbox.app/dl/55/0",
                                                          "Film.mkv", 5000, Provider::TorBox}));
    // One copy of the log, so all the checks below look at the same three requests: add, list,
    // link.
    const auto log = r.rig.torbox.log();
    ASSERT_EQ(log.size(), 3u);
    // The comparison covers the whole map, so an added or lost field fails too. With
    // add_only_if_cached TorBox must not start a download of its own.
    EXPECT_EQ(log[0].params,
              (std::map<std::string, std::string>{{"magnet", "magnet:?xt=urn:btih:" + hash},
                                                  {"add_only_if_cached", "true"},
                                                  {"allow_zip", "false"}}));
    EXPECT_EQ(log[0].fields.size(), 3u); // read by the fake as multipart parts
    EXPECT_EQ(log[0].authorization, "Bearer torbox-key");
    EXPECT_EQ(log[1].params.at("id"), "55");
    // The link request carries the token as a parameter, unlike the add above, which has it in the
    // header.
    EXPECT_EQ(log[2].params.at("token"), "torbox-key");
    EXPECT_EQ(log[2].params.at("file_id"), "3");

    struct Case {
        int status;
        std::string body;
        std::optional<std::string> failure; // none: not cached
    };
    // A 409 means not cached whatever its text, and a 400 does if its detail mentions the cache in
    // any case. Other details are shown as they are. A 200 with success false is still a failure,
    // even though it contains a torrent id.
    const Case cases[] = {
        {409, R"({"success":false})", std::nullopt},
        {400, R"({"success":false,"detail":"Torrent is not in CACHE"})", std::nullopt},
        {400, R"({"success":false,"detail":"Bad Magnet Link."})", "Bad Magnet Link."},
        {200, R"({"success":false,"data":{"torrent_id":5}})", "TorBox couldn't add this torrent."},
        {403, R"({})", "TorBox refused: is the account premium? Check Settings → Debrid."},
    };
    for (const auto& c : cases) {
        r.rig.reset();
        r.rig.torbox.script("POST /v1/api/torrents/createtorrent", {{c.status, c.body}});
        auto outcome = r.step(Provider::TorBox);
        if (c.failure)
            EXPECT_EQ(std::get<StepFailed>(outcome).message, *c.failure) << c.body;
        else
            EXPECT_TRUE(std::holds_alternative<NotCached>(outcome)) << c.body;
        // None of these outcomes may go on to list files or ask for a link.
        EXPECT_EQ(r.rig.torbox.log().size(), 1u);
    }

    r.rig.reset();
    // Neither answer has a "success" field, and the step carries on: only an explicit false stops
    // it. It ends at the link, which is no web address.
    r.rig.torbox.script("POST /v1/api/torrents/createtorrent",
                        {{200, R"({"data":{"torrent_id":55}})"}});
    r.rig.torbox.script("GET /v1/api/torrents/mylist",
                        {{200, R"({"data":{"files":[{"id":3,"name":"F.mkv"}]}})"}});
    r.rig.torbox.script("GET /v1/api/torrents/requestdl", {{200, R"({"data":"ftp://x"})"}});
    EXPECT_EQ(std::get<StepFailed>(r.step(Provider::TorBox)).message, "TorBox didn't give a link.");
}

TEST(DebridSteps, PremiumizeAndDebridLink) {
    Resolving r;
    auto link = r.step(Provider::Premiumize);
    ASSERT_TRUE(std::holds_alternative<ResolvedLink>(link));
    EXPECT_EQ(std::get<ResolvedLink>(link).url, "https://pm.example/dl/Film.mkv");
    // Premiumize gets the key as a parameter, so the authorization header must stay empty.
    EXPECT_EQ(r.rig.premiumize.log().at(0).params.at("apikey"), "premiumize-key");
    EXPECT_EQ(r.rig.premiumize.log().at(0).authorization, "");

    // "Not found" is recognised in any case. An empty message is replaced by a general text, and a
    // success without any files counts as not cached.
    const std::pair<std::string, std::optional<std::string>> premiumize[] = {
        {R"({"status":"error","message":"Item NOT FOUND"})", std::nullopt},
        {R"({"status":"error","message":""})", "Premiumize couldn't get this torrent."},
        {R"({"status":"success","content":[]})", std::nullopt},
    };
    for (const auto& [answer, failure] : premiumize) {
        r.rig.reset();
        r.rig.premiumize.script("POST /api/transfer/directdl", {{200, answer}});
        auto outcome = r.step(Provider::Premiumize);
        if (failure)
            EXPECT_EQ(std::get<StepFailed>(outcome).message, *failure) << answer;
        else
            EXPECT_TRUE(std::holds_alternative<NotCached>(outcome)) << answer;
    }

    r.rig.reset();
    EXPECT_TRUE(std::holds_alternative<ResolvedLink>(r.step(Provider::DebridLink)));
    EXPECT_EQ(r.rig.debridlink.log().at(0).params.at("async"), "true");
    // The file has a URL but is at 40 percent, so the step treats it as not cached and removes the
    // torrent it has just added.
    r.rig.debridlink.script("POST /api/v2/seedbox/add",
                            {{200, R"({"success":true,"value":{"id":"DL1","files":[
                              {"name":"Film.mkv","downloadPercent":40,
                               "downloadUrl":"https://dl/Film.mkv"}]}})"}});
    // There was no reset since the successful step, so its requests must go before the sequence is
    // compared.
    r.rig.debridlink.clear_log();
    EXPECT_TRUE(std::holds_alternative<NotCached>(r.step(Provider::DebridLink)));
    EXPECT_EQ(routes(r.rig.debridlink),
              (std::vector<std::string>{"POST /api/v2/seedbox/add",
                                        "DELETE /api/v2/seedbox/DL1/remove"}));
    r.rig.debridlink.script("POST /api/v2/seedbox/add",
                            {{400, R"({"success":false,"error":"torrent_is_not_valid"})"}});
    // Debrid-Link sends an error code instead of a sentence; its underscores become spaces to make
    // it readable.
    EXPECT_EQ(std::get<StepFailed>(r.step(Provider::DebridLink)).message, "torrent is not valid");
}

} // namespace
} // namespace vt::debrid
