// Qt Quick Test runner for the watch party's dialogs and chat: the fake core (its "party.call"
// answers scripted by the tests, one per action), the window's keys through remote input, and
// `partyRoutes`, which makes the player route the party dialog starts a party with.

#include "features/streams/player_route.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class PartyRoutes : public QObject {
    Q_OBJECT
  public:
    Q_INVOKABLE QObject* make() {
        auto* route = new PlayerRoute(this);
        route->meta =
            MetaPreview(QJsonObject{{"id", "tt0113277"}, {"type", "movie"}, {"name", "Heat"}});
        route->videoId = "tt0113277";
        route->url = "http://10.0.0.2/heat.mp4";
        return route;
    }
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-party-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        if (!routes_) routes_ = new PartyRoutes;
        engine->rootContext()->setContextProperty(QStringLiteral("partyRoutes"), routes_);
    }

  private:
    PartyRoutes* routes_ = nullptr;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(party_quick, Setup)

#include "party_quick_main.moc"
