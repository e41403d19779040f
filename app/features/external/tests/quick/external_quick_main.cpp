// Qt Quick Test runner for the outside players: the fake core (its "external.launch" answers
// scripted by the tests, "external" events posted through it), the window's keys through remote
// input, and `externalRoutes`, which makes the PlayerRoute an outside-player screen shows.

#include "features/streams/player_route.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class ExternalRoutes : public QObject {
    Q_OBJECT
  public:
    // A film (or, with an episode label, an episode) for the player, from startMs when it is 0
    // or more.
    Q_INVOKABLE QObject* make(const QString& player, const QString& name, const QString& videoId,
                              const QString& episodeLabel, double startMs) {
        auto* route = new PlayerRoute(this);
        route->external = player;
        route->meta =
            MetaPreview(QJsonObject{{"id", "tt0113277"}, {"type", "movie"}, {"name", name}});
        route->videoId = videoId;
        route->episodeLabel = episodeLabel;
        route->url = "http://10.0.0.2/heat.mp4";
        if (startMs >= 0) route->startMs = qint64(startMs);
        return route;
    }
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-external-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        if (!routes_) routes_ = new ExternalRoutes;
        engine->rootContext()->setContextProperty(QStringLiteral("externalRoutes"), routes_);
    }

  private:
    ExternalRoutes* routes_ = nullptr;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(external_quick, Setup)

#include "external_quick_main.moc"
