// Qt Quick Test runner for casting: the fake core (its "cast.discover" answers scripted by the
// tests), the window's keys through remote input, and `castRoutes`, which makes the CastRoute a
// cast screen shows (QML never makes one itself: the player's cast control does).

#include "features/cast/cast_route.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

class CastRoutes : public QObject {
    Q_OBJECT
  public:
    // A film or an episode cast to device, from startMs.
    Q_INVOKABLE QObject* make(const QJsonObject& device, const QString& name,
                              const QString& episodeLabel, qint64 startMs) {
        auto* player = new PlayerRoute;
        player->meta =
            MetaPreview(QJsonObject{{"id", "tt0113277"}, {"type", "movie"}, {"name", name}});
        player->videoId = episodeLabel.isEmpty() ? "tt0113277" : "tt0113277:1:2";
        player->episodeLabel = episodeLabel;
        player->url = "http://10.0.0.2/heat.mp4";
        return new CastRoute(player, device, startMs, this);
    }
};

class Setup : public QObject {
    Q_OBJECT
  public slots:
    void applicationAvailable() {
        vt::testing::startFakeCoreWithInput("vt-cast-quick-test",
                                            vt::testing::treePath(VT_FAKE_CORE_DIR));
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR),
                                   vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        if (!routes_) routes_ = new CastRoutes;
        engine->rootContext()->setContextProperty(QStringLiteral("castRoutes"), routes_);
    }

  private:
    CastRoutes* routes_ = nullptr;
};

VT_QUICK_TEST_MAIN_WITH_SETUP(cast_quick, Setup)

#include "cast_quick_main.moc"
