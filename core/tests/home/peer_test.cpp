// The home rows of a whole started core fed by a real add-on (the stremio-addon-sdk peer under
// node), installed twice: "home" arrives all loading and then filled, "home.rows" follows the
// layout, an install or a layout change rebuilds the rows and a library change does not; the
// slides are at most thirty, reshuffled, and kids-filtered on a kids profile.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/node_peer.h"
#include "support/started_core.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;

// The home peer under node, from the add-on peer's folder; it ends when its stdin closes.
class HomePeer : public vt::test::NodePeer {
  public:
    HomePeer() : NodePeer(vt::test::tree_path(VT_HOME_PEER_SCRIPT)) {}
    std::string manifest() const { return base() + "/manifest.json"; }
};

// One peer for the process; it ends with the process, which closes its stdin.
const HomePeer& home_peer() {
    static const HomePeer* peer = new HomePeer();
    return *peer;
}

std::size_t mark() {
    return Capture::instance().posted().size();
}

std::vector<Json> events(std::size_t from, const std::string& name) {
    std::vector<Json> out;
    auto texts = Capture::instance().texts();
    for (std::size_t i = from; i < texts.size(); ++i) {
        Json message = Json::parse(texts[i]);
        if (message["t"] == "e" && message["n"] == name) out.push_back(message["v"]);
    }
    return out;
}

// The first value of event `name` since `from` that satisfies wanted, waiting up to 15 s.
std::optional<Json> event(std::size_t from, const std::string& name,
                          const std::function<bool(const Json&)>& wanted) {
    for (int i = 0; i < 300; ++i) {
        for (const auto& v : events(from, name))
            if (wanted(v)) return v;
        std::this_thread::sleep_for(50ms);
    }
    return std::nullopt;
}

Json call(const std::string& name, const Json& args = Json::object()) {
    return test::submit_value(name, args, std::chrono::seconds(15));
}

bool loading(const Json& rows) {
    if (rows.empty()) return false;
    for (const auto& row : rows)
        if (row["loading"] != true) return false;
    return true;
}

bool filled(const Json& rows) {
    if (rows.empty()) return false;
    for (const auto& row : rows)
        if (row["loading"] != false) return false;
    return true;
}

std::vector<std::string> keys(const Json& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row["key"]);
    return out;
}

const std::string kPeer = "org.vantrel.hometest";

TEST(HomePeer, RowsFollowInstallsAndTheLayoutButNotTheLibrary) {
    const HomePeer& peer = home_peer();
    ASSERT_GT(peer.port(), 0) << "the home peer did not start";
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(dir / "data", dir / "cache", "0.3.12");
    // Cinemeta, the default add-on, is unreachable here: no rows.
    ASSERT_TRUE(event(0, "home", [](const Json& v) { return v == Json::array(); }));

    auto from = mark();
    call("addons.install", {{"url", peer.manifest()}});
    call("addons.install", {{"url", peer.manifest() + "?copy=2"}});
    auto laid = event(from, "home", [](const Json& v) { return loading(v) && v.size() == 12; });
    ASSERT_TRUE(laid);
    const std::vector<std::string> one = {kPeer + ":movie:top",      kPeer + ":series:top",
                                          kPeer + ":anime:trending", kPeer + ":movie:genres",
                                          kPeer + ":Channel:caps",   kPeer + ":movie:broken"};
    std::vector<std::string> twice = one;
    twice.insert(twice.end(), one.begin(), one.end());
    EXPECT_EQ(keys(*laid), twice);
    EXPECT_EQ((*laid)[2]["title"], "Trending · Anime");
    EXPECT_EQ((*laid)[0]["addonName"], "Vantrel Home Test");
    auto done = event(from, "home", [](const Json& v) { return filled(v) && v.size() == 12; });
    ASSERT_TRUE(done);
    for (std::size_t i : {0u, 6u})
        EXPECT_EQ((*done)[i]["items"].size(), 12u) << i;
    EXPECT_EQ((*done)[5]["items"], Json::array()); // the failing catalogue
    EXPECT_EQ((*done)[11]["items"], Json::array());

    // A layout change rebuilds: the rows in the new order, named and hidden as asked.
    from = mark();
    call("home.setLayout", {{"layout",
                             {{"order", {kPeer + ":movie:broken", kPeer + ":anime:trending"}},
                              {"hidden", {kPeer + ":series:top"}},
                              {"names", {{kPeer + ":anime:trending", "  Anime now "}}}}}});
    auto relaid = event(from, "home", [](const Json& v) { return loading(v); });
    ASSERT_TRUE(relaid);
    EXPECT_EQ(relaid->size(), 10u); // both copies of the hidden row go
    EXPECT_EQ(keys(*relaid)[0], kPeer + ":movie:broken");
    EXPECT_EQ((*relaid)[2]["title"], "Anime now");
    auto rows = call("home.rows");
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows[0]["key"], kPeer + ":movie:broken");
    EXPECT_EQ(rows[2]["defaultTitle"], "Trending · Anime");
    EXPECT_EQ(rows[5]["key"], kPeer + ":series:top");
    EXPECT_EQ(rows[5]["hidden"], true);
    ASSERT_TRUE(event(from, "home", [](const Json& v) { return filled(v) && v.size() == 10; }));

    // A library change posts "library" and leaves the rows alone.
    from = mark();
    call("library.add", {{"meta", {{"id", "tt0050083"}, {"name", "12 Angry Men"}}}});
    ASSERT_TRUE(event(from, "library", [](const Json& v) { return v.size() == 1; }));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(events(from, "home").empty());
    bridge::set_poster(nullptr);
}

TEST(HomePeer, SlidesAreAtMostThirtyReshuffledAndKidsFiltered) {
    // Runs after the first test in this process: the core and the peer's two installs stand.
    ASSERT_GT(home_peer().port(), 0) << "the home peer did not start";
    bridge::set_poster(&Capture::post);

    auto first = call("ambient.slides");
    ASSERT_TRUE(first.is_array());
    // The first three catalogues, ten titles each, every one with artwork by IMDb id.
    ASSERT_EQ(first.size(), 30u);
    std::set<std::string> ids;
    for (const auto& slide : first) {
        ids.insert(slide["id"]);
        EXPECT_LE(slide["genres"].size(), 3u);
    }
    EXPECT_EQ(ids.size(), 30u);
    EXPECT_TRUE(ids.count("movie:tt1000000"));
    EXPECT_TRUE(ids.count("anime:tt1000209"));
    EXPECT_FALSE(ids.count("movie:tt1000010")); // the eleventh of its catalogue
    bool reshuffled = false;
    for (int i = 0; i < 5 && !reshuffled; ++i)
        reshuffled = call("ambient.slides") != first;
    EXPECT_TRUE(reshuffled);

    // On a kids profile only the animated half is left (no TMDB key: the genres judge).
    call("profiles.add", {{"name", "Grown-up"}});
    call("profiles.setKids", {{"id", "default"}, {"kids", true}});
    auto kids = call("ambient.slides");
    ASSERT_EQ(kids.size(), 15u);
    for (const auto& slide : kids)
        EXPECT_EQ(slide["genres"][0], "Animation") << slide["id"];
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
