// A started core with every web address on this machine: a real add-on (the stremio-addon-sdk
// peer under node), the fake TMDB and fakes of Trakt, MDBList and a file host. A pasted and a
// linked pack are stored, listed and opened with titles from all of them.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "rig.h"
#include "support/capture.h"
#include "support/node_peer.h"
#include "support/started_core.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

using namespace vt;

namespace {

// The add-on peer, run with node on 127.0.0.1; it ends when its stdin closes.
class AddonPeer : public vt::test::NodePeer {
  public:
    AddonPeer() : NodePeer(vt::test::tree_path(VT_COLLECTIONS_PEER)) {}
};

// One command sent the way vt_call sends it: {"ok", "v"} or {"ok": false, "e"}.
Json call(const std::string& name, const Json& args = Json::object()) {
    // The twenty seconds handed to submit_reply have to cover commands that fetch from several
    // peers before they answer, such as opening a folder with mixed sources.
    return test::submit_reply(name, args, std::chrono::seconds(20));
}

// Checks "ok" with EXPECT because ASSERT can't be used in a function that returns a value. A
// failed call is therefore reported here and gives null, the same as a success without a value, so
// a caller comparing with nullptr relies on this check to tell them apart.
Json value(const std::string& name, const Json& args = Json::object()) {
    Json reply = call(name, args);
    EXPECT_EQ(reply["ok"], true) << name << ": " << reply.dump();
    return reply.value("v", Json(nullptr));
}

// The folder has to be an object with an "items" array, since operator[] on a const Json can't add
// a missing key.
std::vector<std::string> names(const Json& folder) {
    std::vector<std::string> out;
    for (const auto& item : folder["items"])
        out.push_back(item["name"]);
    return out;
}

} // namespace

TEST(CollectionsCore, PastedAndLinkedPacksFromRealPeers) {
    AddonPeer peer;
    ASSERT_GT(peer.port(), 0) << "the add-on peer did not start";
    test::FakeTmdb tmdb;
    test::FakeLists trakt;
    test::FakeLists mdblist;
    test::FakeLists files;
    // List id 42 of the linked pack is asked for at this path. Heat carries an IMDb id, which
    // later also forms the folder's cover address.
    trakt.answer(
        "/lists/42/items",
        R"([{"type":"movie","movie":{"title":"Heat","year":1995,"ids":{"imdb":"tt0113277"}}}])");
    // Two entries starting from number 1, which come back as "Title 1" and "Title 2".
    mdblist.answer("/lists/u/best/json", test::mdblist_export(1, 2));
    tmdb.answer("/collection/10", R"({"parts":[{"id":5,"title":"Part","release_date":"2001-01-01",
                                      "backdrop_path":"/b5.jpg"}]})");
    tmdb.answer("/configuration", "{}");
    // The collection's part has only the TMDB id 5. This answer turns it into tt0000005, the id
    // the opened folder must show.
    tmdb.answer("/movie/5/external_ids", R"({"imdb_id":"tt0000005"})");
    // The MDBList slug is written as a full web address on the fake's base, so the core has to
    // reduce it to u/best before asking. The order of the three sources is the order in which
    // their titles are expected.
    files.answer("/picks.json",
                 R"({"name":"Linked","collections":[{"id":"lists","title":"Lists","folders":[
        {"id":"mixed","title":"Mixed","sources":[
            {"provider":"trakt","traktListId":"42"},
            {"provider":"mdblist","mdblistSlug":")" +
                     mdblist.base() + R"(/lists/u/best/json"},
            {"provider":"tmdb","tmdbSourceType":"COLLECTION","tmdbId":10}]}]}]})");

    test::ScratchDir dir;
    // Poster and port are set before the core starts, so what it posts from then on reaches
    // Capture.
    bridge::set_poster(&test::Capture::post);
    bridge::set_port(5);
    // ARTWORK can point at a port without a fake behind it, as the test only compares the picture
    // addresses built from it.
    test::start_core(dir / "data", dir / "cache", "0.3.12",
                     {{"TMDB", tmdb.api()},
                      {"TMDB_SITE", tmdb.base()},
                      {"TRAKT", trakt.base()},
                      {"MDBLIST_SITE", mdblist.base()},
                      {"ARTWORK", "http://127.0.0.1:9"}});
    ASSERT_EQ(value("addons.install", {{"url", peer.base() + "/manifest.json"}}), nullptr);
    // Needed for more than the TMDB source: without a key the built-in rails are left out of the
    // list, and the rail positions used below would shift.
    ASSERT_EQ(value("tmdb.setKey", {{"key", "k"}}), nullptr);

    // A single collection as the root, without a "collections" array. The first folder names no
    // add-on and asks for a genre; the second uses "catalogSources" and names the add-on. Both
    // read the catalog "picks", so the different titles they give show whether the genre was
    // passed on.
    const Json pasted = Json{
        {"title", "Add-on picks"},
        {"folders",
         Json::array({Json{{"id", "drama"},
                           {"title", "Drama"},
                           {"sources",
                            Json::array({Json{
                                {"type", "movie"}, {"catalogId", "picks"}, {"genre", "Drama"}}})}},
                      Json{{"id", "all"},
                           {"title", "All"},
                           {"catalogSources",
                            Json::array({Json{{"type", "movie"},
                                              {"catalogId", "picks"},
                                              {"addonId", "org.vantrel.collectionsaddon"}}})}}})}};
    EXPECT_EQ(value("collections.import", {{"input", pasted.dump()}}).dump(),
              R"({"name":"Add-on picks","folders":2})");
    // The same command and argument as the paste, but a web address as input makes the core fetch
    // the document first.
    EXPECT_EQ(value("collections.import", {{"input", files.base() + "/picks.json"}}).dump(),
              R"({"name":"Linked","folders":1})");

    const Json list = value("collections.list");
    // Must stop the test on a mismatch, since rails 2 and 3 are indexed right after.
    ASSERT_EQ(list["rails"].size(), 4u); // the two built-in rails, then the packs'
    const Json& addon_rail = list["rails"][2];
    const Json& linked_rail = list["rails"][3];
    EXPECT_EQ(addon_rail["title"], "Add-on picks");
    EXPECT_EQ(addon_rail["folders"][0]["cover"], nullptr); // the add-on gives no pictures
    // Made from the folder's first title: Heat, because the Trakt source comes first.
    EXPECT_EQ(linked_rail["folders"][0]["cover"],
              "http://127.0.0.1:9/background/medium/tt0113277/img");
    ASSERT_EQ(list["packs"].size(), 2u);
    EXPECT_EQ(list["packs"][1]["url"], files.base() + "/picks.json");

    // Folder ids are taken from the list, since their first part is the pack's generated id.
    EXPECT_EQ(names(value("collections.folder", {{"id", addon_rail["folders"][0]["id"]}})),
              (std::vector<std::string>{"Drama One", "Drama Two"}));
    EXPECT_EQ(names(value("collections.folder", {{"id", addon_rail["folders"][1]["id"]}})),
              (std::vector<std::string>{"Any Pick"}));
    const Json mixed = value("collections.folder", {{"id", linked_rail["folders"][0]["id"]}});
    EXPECT_EQ(names(mixed), (std::vector<std::string>{"Heat", "Title 1", "Title 2", "Part"}));
    EXPECT_EQ(mixed["items"][3]["id"], "tt0000005");

    // Uses call, not value, because the refusal is the expected result and value would fail the
    // test on it.
    const Json gone = call("collections.folder", {{"id", "p0-c0-f0"}});
    EXPECT_EQ(gone["e"], "That collection is gone.") << gone.dump();
    EXPECT_TRUE(test::first_update_check_ended());
}
