// The navigation model: stack, tabs and the two mini-player slots.
#include "features/collections/collection_route.h"
#include "features/details/details_route.h"
#include "features/downloads/downloads_routes.h"
#include "frame/feature_env.h"
#include "frame/route_registry.h"
#include "frame/screen_table.h"
#include "shell/nav.h"
#include "testing/qt_app.h"

#include <QFile>

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The live mini player's slot takes any route of the live kind; the live screen's own route
// comes with that screen.
class LiveTestRoute : public AppRoute {
  public:
    explicit LiveTestRoute(QString id) : id(std::move(id)) {}
    RouteKind::Kind kind() const override { return RouteKind::live; }
    QString identity() const override { return "live " + id + " null"; }
    QString id;
};

class NavTest : public ::testing::Test {
  protected:
    void SetUp() override { qtApp(); }
    PlayerRoute* player(const QString& video = "v", const QString& url = "http://x",
                        const QString& external = "") {
        external_ = external;
        return static_cast<PlayerRoute*>(
            nav.player({{"ok", true}, {"url", url}}, {{"id", "tt1"}}, video));
    }
    QStringList identities() const {
        QStringList out;
        for (AppRoute* r : nav.stack())
            out << r->identity();
        return out;
    }
    QString external_;
    Nav nav{[this] { return external_; }};
    QSignalSpy changed{&nav, &Nav::changed};
};

TEST_F(NavTest, PushSkipsTheSamePageOnTop) {
    nav.push(new DetailsRoute("movie", "tt1"));
    nav.push(new DetailsRoute("movie", "tt1"));
    EXPECT_EQ(identities(), (QStringList{"main", "details movie tt1"}));
    EXPECT_EQ(changed.count(), 1);
    nav.push(new CollectionRoute("c", "C"));
    nav.push(new DetailsRoute("movie", "tt1"));
    EXPECT_EQ(nav.stack().size(), 4);
    EXPECT_NE(nav.stack()[1]->seq(), nav.stack()[3]->seq());
}

TEST_F(NavTest, IdentitiesOfTheRouteKinds) {
    EXPECT_EQ(player("v", "u", "vlc")->identity(), "player v u vlc");
    EXPECT_EQ(player("v", "u", "vlc")->identity(), player("v", "u", "vlc")->identity());
    EXPECT_NE(player("v", "u", "vlc")->identity(), player("v", "u", "")->identity());
    EXPECT_EQ(StreamsRoute(MetaPreview(QJsonObject{{"id", "tt1"}}), "tt1:1:2").identity(),
              "streams tt1 tt1:1:2");
    EXPECT_EQ(AppTab::label(AppTab::games), "Voda Rada");
    EXPECT_EQ(AppTab::label(AppTab::live), "Live TV");
}

TEST_F(NavTest, PlayerRoutesFromPlayStarts) {
    EXPECT_EQ(nav.player({{"ok", true}}, {}, "v"), nullptr); // a start without an address
    external_ = "mpv";
    auto* r = static_cast<PlayerRoute*>(nav.player(
        {{"ok", true}, {"url", "u"}, {"headers", QJsonObject{{"A", "b"}}}, {"cached", true}}, {},
        "v"));
    EXPECT_EQ(r->external, "mpv");
    EXPECT_EQ(r->title, "");
    EXPECT_TRUE(r->cached);
    PlayerRoute* other = r->withPlayer("vlc", 5000);
    EXPECT_EQ(other->external, "vlc");
    EXPECT_EQ(other->startMs.toInt(), 5000);
    EXPECT_FALSE(other->cached);
    EXPECT_EQ(other->headers.value("A"), "b");
    EXPECT_NE(other->seq(), r->seq());
    delete other;
}

// A feature's player route takes the player from the host's "externalPlayer" setting, the
// integrated one ("") unless the setting is a text.
TEST_F(NavTest, PlayerRoutesOfFeaturesTakeTheChosenPlayer) {
    struct Host final : vt::FeatureHost {
        QJsonValue value = QJsonValue::Undefined;
        QJsonValue setting(const QString& key) const override {
            return key == "externalPlayer" ? value : QJsonValue(QJsonValue::Undefined);
        }
    } host;
    const QJsonObject start{{"ok", true}, {"url", "http://127.0.0.1:9/a.mkv"}, {"title", "A"}};
    const std::pair<QJsonValue, QString> cases[] = {
        {QJsonValue::Undefined, ""}, {"vlc", "vlc"}, {true, ""}, {QJsonValue::Null, ""}};
    for (const auto& [setting, external] : cases) {
        host.value = setting;
        std::unique_ptr<PlayerRoute> r(
            vt::player::route(host, start, {{"id", "tt1"}}, "tt1:1:2", "S1:E2", 42));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->external, external) << setting.toVariant().toString().toStdString();
        EXPECT_FALSE(r->external.isNull()); // QML compares it with ""
        EXPECT_EQ(r->identity(), "player tt1:1:2 http://127.0.0.1:9/a.mkv " + external);
        EXPECT_EQ(r->episodeLabel, "S1:E2");
        EXPECT_EQ(r->runtimeMinutes.toInt(), 42);
    }
    EXPECT_EQ(vt::player::route(host, {{"ok", true}}, {}, "v"), nullptr); // no address to play
}

// Every route kind has a screen: a row of the table whose file the module holds.
TEST_F(NavTest, EveryRouteKindHasAScreen) {
    const std::vector<RouteKind::Entry>& kinds = RouteKind::registry().entries();
    ASSERT_GT(kinds.size(), 10u);
    for (const RouteKind::Entry& kind : kinds) {
        const QUrl screen = vt::screens::url(kind.kind);
        EXPECT_TRUE(!screen.isEmpty() && QFile::exists(":" + screen.path()))
            << kind.name << " shows " << screen.toString().toStdString();
    }
}

// A kind is the number of its name; the registry keeps one name to a number and says why it left
// an entry out.
TEST(RouteKinds, TheRegistryRefusesATakenNameOrNumber) {
    // Two names with one number, found by search: a collision the registry must catch.
    static_assert(RouteKind::of("screen168724") == RouteKind::of("screen598200"));
    const RouteKind::Group menus = RouteKind::groupNamed("menus");
    RouteKind::Registry registry;
    ASSERT_TRUE(registry.add({"downloads", RouteKind::of("downloads"), menus}));
    ASSERT_TRUE(registry.add({"screen168724", RouteKind::of("screen168724")}));
    const struct {
        RouteKind::Entry entry;
        const char* refusal;
    } cases[] = {
        {{"downloads", RouteKind::of("downloads")},
         "The route kind downloads is registered twice."},
        {{"cloud", RouteKind::of("downloads")},
         "The route kind cloud is not the number of its name."},
        {{"screen598200", RouteKind::of("screen598200")},
         "The route kinds screen168724 and screen598200 have the same number."},
    };
    QStringList refusals;
    for (const auto& c : cases) {
        const auto added = registry.add(c.entry);
        ASSERT_FALSE(added) << c.refusal;
        EXPECT_EQ(added.error(), c.refusal);
        refusals << c.refusal;
    }
    EXPECT_EQ(registry.refusals(), refusals);
    ASSERT_EQ(registry.entries().size(), 2u);
    const RouteKind::Entry* first = registry.find(RouteKind::of("downloads"));
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->name, "downloads");
    EXPECT_EQ(first->group, menus);
    EXPECT_STREQ(registry.find(RouteKind::of("screen598200"))->name, "screen168724");
    EXPECT_EQ(registry.find(RouteKind::of("cloud")), nullptr);
}

// The features' kinds as the module registered them: none refused, each named for the log.
TEST(RouteKinds, ProgramRefusesNone) {
    EXPECT_TRUE(RouteKind::registry().refusals().isEmpty())
        << RouteKind::registry().refusals().join("\n").toStdString();
    EXPECT_EQ(RouteKind::name(RouteKind::main), "main");
    EXPECT_EQ(RouteKind::name(RouteKind::downloads), "downloads");
    EXPECT_EQ(RouteKind::name(RouteKind::of("nothing")), "");
    EXPECT_EQ(RouteKind::groupOf(RouteKind::downloads), RouteKind::noGroup);
}

TEST_F(NavTest, PopReplaceAndReset) {
    EXPECT_FALSE(nav.pop());
    EXPECT_EQ(changed.count(), 0);
    nav.replace(new DownloadsRoute);
    EXPECT_EQ(identities(), (QStringList{"main", "downloads"}));
    nav.replace(new CloudRoute);
    EXPECT_EQ(identities(), (QStringList{"main", "cloud"}));
    EXPECT_TRUE(nav.pop());
    changed.clear();
    nav.reset(AppTab::home);
    EXPECT_EQ(changed.count(), 0);
    nav.push(new CloudRoute);
    nav.reset(AppTab::home);
    EXPECT_EQ(identities(), QStringList{"main"});
    nav.setTab(AppTab::search);
    nav.setTab(AppTab::search);
    EXPECT_EQ(nav.tab(), AppTab::search);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(NavTest, EnterPipTakesTheSourceListsWithIt) {
    nav.push(new DetailsRoute("series", "tt1"));
    nav.push(new StreamsRoute(MetaPreview(), "a"));
    nav.push(new StreamsRoute(MetaPreview(), "b"));
    PlayerRoute* p = player();
    nav.push(p);
    nav.enterPip(p);
    EXPECT_EQ(identities(), (QStringList{"main", "details series tt1"}));
    EXPECT_EQ(nav.pip(), p);
    nav.exitPip();
    EXPECT_EQ(nav.top(), p);
    EXPECT_EQ(nav.pip(), nullptr);

    Nav plain([] { return QString(""); });
    auto* q = static_cast<PlayerRoute*>(plain.player({{"url", "u"}}, {}, "v"));
    plain.push(q);
    plain.enterPip(q);
    EXPECT_EQ(plain.stack().size(), 1);
    plain.enterPip(q); // not on the stack any more: nothing
    EXPECT_EQ(plain.pip(), q);
    plain.push(static_cast<PlayerRoute*>(plain.player({{"url", "u2"}}, {}, "v")));
    EXPECT_EQ(plain.pip(), nullptr); // a new player replaces the picture in picture
}

TEST_F(NavTest, LivePipClosesOnPushAndTabChangesButNotOnASkippedPush) {
    auto* live = new LiveTestRoute("ch");
    nav.setTab(AppTab::live);
    nav.push(live);
    nav.enterLivePip(live);
    EXPECT_EQ(nav.livePip(), live);
    EXPECT_EQ(nav.stack().size(), 1);
    nav.push(new MainRoute); // same identity as the top: nothing happens
    EXPECT_EQ(nav.livePip(), live);
    nav.reset(AppTab::live); // stays on live: the mini player stays
    EXPECT_EQ(nav.livePip(), live);
    nav.exitLivePip();
    nav.enterLivePip(live);
    QSignalSpy slot(&nav, &Nav::livePipChanged);
    changed.clear();
    nav.closeLivePip();
    EXPECT_EQ(nav.livePip(), nullptr);
    EXPECT_EQ(slot.count(), 1);
    EXPECT_EQ(changed.count(), 0); // Nav itself does not notify

    auto* again = new LiveTestRoute("ch2");
    nav.push(again);
    nav.enterLivePip(again);
    nav.push(new CloudRoute);
    EXPECT_EQ(nav.livePip(), nullptr);
    auto* third = new LiveTestRoute("ch3");
    nav.push(third);
    nav.enterLivePip(third);
    nav.setTab(AppTab::home);
    EXPECT_EQ(nav.livePip(), nullptr);
}

// A live session lives as long as the navigation holds its route, and is looked up again each
// time the routes or a corner change: on its way back from a corner to the stack the route is
// held at every signal, or OK on the corner would close the session and open the channel anew.
TEST_F(NavTest, ARouteLeavingACornerIsHeldAtEverySignal) {
    const auto held = [this](AppRoute* r) {
        return nav.stack().contains(r) || nav.pip() == r || nav.livePip() == r;
    };
    auto* live = new LiveTestRoute("ch");
    nav.setTab(AppTab::live);
    nav.push(live);
    nav.enterLivePip(live);
    auto* film = static_cast<PlayerRoute*>(nav.player({{"url", "u"}}, {}, "v"));
    AppRoute* watched = live;
    QStringList dropped;
    const auto check = [&](const char* signal) {
        if (!held(watched)) dropped << signal;
    };
    QObject::connect(&nav, &Nav::changed, &nav, [&] { check("changed"); });
    QObject::connect(&nav, &Nav::livePipChanged, &nav, [&] { check("livePipChanged"); });
    QObject::connect(&nav, &Nav::pipChanged, &nav, [&] { check("pipChanged"); });
    nav.exitLivePip();
    EXPECT_EQ(nav.top(), live);
    EXPECT_EQ(dropped.join(", ").toStdString(), "");

    nav.push(film);
    nav.enterPip(film);
    watched = film;
    nav.exitPip();
    EXPECT_EQ(nav.top(), film);
    EXPECT_EQ(dropped.join(", ").toStdString(), "");
}

} // namespace
