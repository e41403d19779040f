// The cloud: each service's listing mapped to items, "cloud.list" joining them newest first
// with a problem line per failure, and "cloud.play" by key.
#include "debrid/cloud.h"
#include "debrid_rig.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

namespace vt::debrid::cloud {
namespace {

using test::rig_now;

// Every test starts with one of these. The rig comes first because the resolver is built from its
// service, and fresh_rig() has by then dropped the accounts, logs and scripts of the test before.
struct Cloud {
    test::DebridRig& rig = test::fresh_rig();
    std::shared_ptr<DebridResolver> resolver = build_resolver(rig.service);

    // Stores an account directly, without a sign-in. Expiry 0 and the empty refresh fields make it
    // a plain API key that no listing tries to renew.
    void connect(Provider p) {
        rig.service->store_credential(p, Credential{"key", {}, {}, {}, 0, {}, true, 0});
    }
    // Asks a single service, so a failure comes back as its own text. list_files() is the call
    // that joins several services and turns such texts into problem lines.
    tl::expected<std::vector<CloudItem>, std::string> list(Provider p) {
        return async::block_on(list_service(resolver, p));
    }
    Json play(const std::string& key) { return async::block_on(play_file(resolver, key)); }
};

TEST(DebridCloud, MapsEachServicesListing) {
    Cloud c;
    for (Provider p : {Provider::RealDebrid, Provider::TorBox, Provider::Premiumize})
        c.connect(p);
    // Only torrent 3 survives. Torrent 1 is not downloaded, torrent 2 has the text "true" where a
    // boolean is needed, and the id "x" is not a number although that torrent is finished. Within
    // torrent 3 the blank name of file 7 gives way to its short_name, and the .nfo is no video.
    c.rig.torbox.script("GET /v1/api/torrents/mylist", {{200, R"({"data":[
        {"id":1,"download_finished":false,"download_present":false,"files":[{"id":0,"name":"a.mkv"}]},
        {"id":"x","download_finished":true,"files":[{"id":0,"name":"b.mkv"}]},
        {"id":2,"download_present":"true","files":[{"id":0,"name":"c.mkv"}]},
        {"id":3,"download_present":true,"created_at":"2026-12-03T10:00:00Z","files":[
          {"id":7,"name":" ","short_name":"Show/S01/e01.MKV","size":9},
          {"id":8,"name":"a/b\\c.mkv"},{"id":9,"name":"sample.nfo"}]}]})"}});
    // The key is service, torrent and file id. Names are cut after the last slash or backslash, so
    // "a/b\c.mkv" becomes "c.mkv". A missing size stays empty instead of 0, and created_at is
    // turned into milliseconds since 1970.
    EXPECT_EQ(
        c.list(Provider::TorBox),
        (std::vector<CloudItem>{{"torbox:3:7", "e01.MKV", 9, "TorBox", 1796292000000},
                                {"torbox:3:8", "c.mkv", std::nullopt, "TorBox", 1796292000000}}));
    EXPECT_EQ(c.rig.torbox.log().back().params.at("bypass_cache"), "true");

    // P1 has no name, so the last part of its path serves. P2 is no video and the third entry has
    // no id to build a key from. The last one shows that a numeric id and a size given as text are
    // both accepted.
    c.rig.premiumize.script("GET /api/item/listall", {{200, R"({"status":"success","files":[
        {"id":"P1","path":"Movies/Film.MKV","created_at":1700000000},
        {"id":"P2","name":"notes.txt"},{"name":"noid.mkv"},{"id":5,"name":"n.mp4","size":"12"}]})"}});
    // created_at is in seconds here, so 1700000000 becomes 1700000000000. An entry without a date
    // gets 0, which sorts it as the oldest.
    EXPECT_EQ(c.list(Provider::Premiumize),
              (std::vector<CloudItem>{
                  {"premiumize:P1", "Film.MKV", std::nullopt, "Premiumize", 1700000000000},
                  {"premiumize:5", "n.mp4", 12, "Premiumize", 0}}));

    // Uses the rig's default script. Real-Debrid gives one item per torrent, not per file, so the
    // key has no file part; the expected date is two days before 2026-12-03T10:00Z.
    auto rd = c.list(Provider::RealDebrid);
    ASSERT_TRUE(rd);
    EXPECT_EQ(*rd, (std::vector<CloudItem>{{"realdebrid:RDT1", "Show.S01", 2200, "Real-Debrid",
                                            1796292000000 - 86400000 * 2}}));
    EXPECT_EQ(c.rig.realdebrid.log().back().params.at("limit"), "200");

    struct Failing {
        Provider provider;
        int status;
        std::string body;
        std::string failure;
    };
    // Three ways to fail: a 200 that is not JSON, a refused token, and an error status whose body
    // would parse as an empty list. The status has to be checked before the body, or the 503 would
    // pass for an empty cloud. The service's own detail, "bad token", is not shown.
    const Failing failing[] = {
        {Provider::Premiumize, 200, "not json", "Premiumize didn't answer"},
        {Provider::TorBox, 401, R"({"detail":"bad token"})", "TorBox didn't answer"},
        {Provider::RealDebrid, 503, "[]", "Real-Debrid didn't answer"},
    };
    for (const auto& f : failing) {
        // Each script replaces the answer set earlier in this test for the same route, so the good
        // listings above have to be checked before this loop.
        c.rig.fake(f.provider)
            .script(f.provider == Provider::Premiumize ? "GET /api/item/listall"
                    : f.provider == Provider::TorBox   ? "GET /v1/api/torrents/mylist"
                                                       : "GET /rest/1.0/torrents",
                    {{f.status, f.body}});
        EXPECT_EQ(c.list(f.provider), tl::unexpected(f.failure));
    }
    // A successful answer without any entries is an empty cloud and not a failure, both when the
    // list is absent and when the JSON has another shape.
    c.rig.premiumize.script("GET /api/item/listall", {{200, R"({"status":"success"})"}});
    EXPECT_EQ(c.list(Provider::Premiumize), std::vector<CloudItem>());
    c.rig.realdebrid.script("GET /rest/1.0/torrents", {{200, R"({"torrents":[]})"}});
    EXPECT_EQ(c.list(Provider::RealDebrid), std::vector<CloudItem>());

    // After the reset no account is left, and the listing asks for a new sign-in instead of
    // reporting a service that didn't answer.
    c.rig.reset();
    EXPECT_EQ(c.list(Provider::TorBox),
              tl::unexpected(std::string("Sign in again in Settings › Debrid")));
    // The address set next has no fake behind it, so the request fails in transport. The trailing
    // slash checks that joining it with the route doesn't matter to the outcome.
    c.connect(Provider::TorBox);
    ::setenv("VANTREL_ENDPOINT_TORBOX", "http://127.0.0.1:1/", 1);
    auto silent = c.list(Provider::TorBox);
    ASSERT_FALSE(silent);
    // Transport errors often quote the full URL. The text shown to the user may hold neither that
    // address nor "key", which is the token that connect() stored.
    EXPECT_EQ(silent.error().find("127.0.0.1:1/v1"), std::string::npos) << silent.error();
    EXPECT_EQ(silent.error().find("key"), std::string::npos) << silent.error();
    // Points the endpoint variables back at the fakes. They belong to the process, so the dead
    // address would otherwise outlast this test.
    c.rig.reset();
}

TEST(DebridCloud, ListsNewestFirstWithAProblemPerFailure) {
    Cloud c;
    c.connect(Provider::RealDebrid);
    c.connect(Provider::AllDebrid);
    c.connect(Provider::TorBox);
    c.connect(Provider::Premiumize);
    // Same "added" as the Real-Debrid torrent: the service order decides.
    c.rig.torbox.script("GET /v1/api/torrents/mylist", {{200, R"({"data":[
        {"id":3,"download_present":true,"created_at":"2026-12-01T10:00:00Z","files":[
          {"id":1,"name":"old.mkv"}]},
        {"id":4,"download_present":true,"created_at":"2026-12-09T10:00:00Z","files":[
          {"id":1,"name":"new.mkv"}]}]})"}});
    // One listing fails while the others succeed, so the result has to carry both the items and a
    // problem.
    c.rig.premiumize.script("GET /api/item/listall", {{500, "{}"}});
    Json listed = async::block_on(list_files(c.resolver));
    // Premiumize is named although its listing failed: this array tells which connected services
    // have a cloud listing, not which ones answered. AllDebrid is connected but left out.
    EXPECT_EQ(listed["providers"], Json::parse(R"(["Real-Debrid","TorBox","Premiumize"])"));
    std::vector<std::string> keys;
    for (const auto& item : listed["items"])
        keys.push_back(item["key"]);
    // 9 December comes first. The other two share 1 December 10:00, so the sort has to leave equal
    // dates in service order, Real-Debrid before TorBox.
    EXPECT_EQ(keys, (std::vector<std::string>{"torbox:4:1", "realdebrid:RDT1", "torbox:3:1"}));
    // Comparing the dumped text also fixes the order of the fields and that an unknown size is
    // sent as null rather than omitted.
    EXPECT_EQ(
        listed["items"][0].dump(),
        R"({"key":"torbox:4:1","name":"new.mkv","size":null,"provider":"TorBox","added":1796810400000})");
    // The part before the colon is the service's name and the rest is the error of list_service()
    // unchanged, which is why the name appears twice.
    EXPECT_EQ(listed["problems"], Json::parse(R"(["Premiumize: Premiumize didn't answer"])"));
    EXPECT_EQ(c.rig.alldebrid.log().size(), 0u);

    c.rig.reset();
    // Without accounts all three arrays are still present, so a reader needs no check for missing
    // fields.
    EXPECT_EQ(async::block_on(list_files(c.resolver)).dump(),
              R"({"providers":[],"items":[],"problems":[]})");
}

TEST(DebridCloud, FiveListingsRenewADueTokenOnce) {
    Cloud c;
    // The token has one second left on the rig's clock. That already counts as due, so a renewal
    // must come before the listing.
    c.rig.service->store_credential(
        Provider::RealDebrid,
        Credential{"OLD", "RDCLIENT", "RDSECRET", "REFRESH", rig_now + 1000, {}, true, 0});
    c.rig.realdebrid.script("POST /oauth/v2/token",
                            {{200, R"({"access_token":"NEW","expires_in":3600})"}});
    // The renewal answers once the other four listings wait for it.
    auto renewal = std::make_shared<test::Turns>();
    // The hold has to be in place before the tasks start. Otherwise the first renewal could finish
    // before the others arrive, and the test would pass without any contention.
    c.rig.realdebrid.hold("POST /oauth/v2/token", renewal);
    std::vector<async::TaskHandle<Json>> calls;
    // Each task captures its own shared_ptr, so the resolver lives as long as the slowest listing.
    for (int i = 0; i < 5; ++i)
        calls.push_back(
            async::spawn([r = c.resolver](async::CancelToken) { return list_files(r); }));
    // One call is now stuck inside the renewal request and four queue on the refresh lock. Only
    // then is the answer let through, so those four must notice the new token once they get the
    // lock.
    ASSERT_TRUE(renewal->await_waiting(1));
    ASSERT_TRUE(test::eventually([&] { return c.rig.service->refresh_lock().waiting() == 4; }));
    renewal->open();
    // There are two layers to unwrap: whether the task finished, and then the listing itself with
    // the one default torrent.
    for (auto& call : calls) {
        auto listed = async::block_on(call.join());
        ASSERT_TRUE(listed);
        EXPECT_EQ((*listed)["items"].size(), 1u);
    }
    EXPECT_EQ(c.rig.realdebrid.count("POST /oauth/v2/token"), 1u);
    // The token request is in the same log, so the path picks out the listings. None of them may
    // have gone out with "OLD".
    for (const auto& e : c.rig.realdebrid.log()) {
        if (e.path == "/rest/1.0/torrents") {
            EXPECT_EQ(e.authorization, "Bearer NEW");
        }
    }
}

TEST(DebridCloud, PlaysByKey) {
    Cloud c;
    for (Provider p : {Provider::RealDebrid, Provider::TorBox, Provider::Premiumize})
        c.connect(p);
    // The key's second and third parts are the torrent and file ids, here 55 and 0.
    EXPECT_EQ(c.play("torbox:55:0").dump(),
              R"({"ok":true,"url":"https://store.torbox.app/dl/55/0","title":"TorBox"})");
    EXPECT_EQ(c.rig.torbox.log().back().params.at("torrent_id"), "55");
    EXPECT_EQ(c.play("premiumize:PM1")["url"], "https://pm.example/dl/Film.mkv");
    EXPECT_EQ(c.rig.premiumize.log().back().params.at("id"), "PM1");
    // The largest selected video is the second; its link is the second.
    EXPECT_EQ(c.play("realdebrid:RDT1")["url"], "https://dl.real-debrid.com/U1/Show.S01E02.mkv");
    EXPECT_EQ(c.rig.realdebrid.log().back().params.at("link"), "https://real-debrid.com/d/L2");

    // Keys with too few or too many parts, a service without a cloud listing, and an empty key all
    // get the same message, as an outdated item would.
    const std::pair<std::string, std::string> refused[] = {
        {"torbox:55", "That item is no longer available."},
        {"premiumize:a:b", "That item is no longer available."},
        {"alldebrid:1", "That item is no longer available."},
        {"", "That item is no longer available."},
    };
    for (const auto& [key, message] : refused)
        EXPECT_EQ(c.play(key).dump(), Json({{"ok", false}, {"message", message}}).dump()) << key;

    // A subtitle and no links: there is nothing to unrestrict, so the answer comes from the file
    // list alone.
    c.rig.realdebrid.script(
        "GET /rest/1.0/torrents/info/RDT1",
        {{200, R"({"files":[{"id":1,"path":"/a.srt","selected":1}],"links":[]})"}});
    EXPECT_EQ(c.play("realdebrid:RDT1")["message"],
              "Real-Debrid has no playable file in this torrent.");
    // Still no video, but now there is one link. It is tried anyway, which shows in the message
    // coming from the unrestrict request and not from the file list.
    c.rig.realdebrid.script(
        "GET /rest/1.0/torrents/info/RDT1",
        {{200, R"({"files":[{"id":1,"path":"/a.srt","selected":1}],"links":["https://rd/x"]})"}});
    c.rig.realdebrid.script("POST /rest/1.0/unrestrict/link",
                            {{503, R"({"error":"hoster_unavailable","error_code":19})"}});
    EXPECT_EQ(c.play("realdebrid:RDT1")["message"], "hoster_unavailable");
    // A link that is not a web address counts as no link at all, even in a 200 answer.
    c.rig.torbox.script("GET /v1/api/torrents/requestdl", {{200, R"({"data":"ftp://x"})"}});
    EXPECT_EQ(c.play("torbox:55:0")["message"], "TorBox didn't give a link for this file.");
    c.rig.premiumize.script("GET /api/item/details", {{200, R"({"id":"PM1"})"}});
    EXPECT_EQ(c.play("premiumize:PM1")["message"], "Premiumize didn't give a link for this file.");

    // A key can outlive its account: the item was listed while signed in, and playing it later
    // names the service to sign in to.
    c.rig.service->store_credential(Provider::TorBox, std::nullopt);
    EXPECT_EQ(c.play("torbox:55:0")["message"], "Sign in to TorBox again in Settings › Debrid.");
    ::setenv("VANTREL_ENDPOINT_PREMIUMIZE", "http://127.0.0.1:1", 1);
    EXPECT_EQ(c.play("premiumize:PM1")["message"], "Premiumize didn't answer.");
    c.rig.reset();
}

} // namespace
} // namespace vt::debrid::cloud
