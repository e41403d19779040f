// New-episode alerts from end to end: the real core with the episodes add-on peer and the Trakt
// fake holds a followed series whose episode aired an hour ago; the app's alerts show it through
// dunst, the desktop's notification server, on a private session bus under Xvfb. The core's
// first check comes 90 s after its start, so this test waits that long on the wall clock.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/alerts/desktop_notifier.h"
#include "features/alerts/episode_alerts.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "http/endpoints.h"
#include "support/fake_lists.h"
#include "support/node_peer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::alerts {
namespace {

class NoActions final : public AlertActions {
  public:
    void bringToFront() override {}
    void pushSeriesDetails(const QString&, const QJsonObject&) override {}
    void pushDownloads() override {}
    QJsonArray downloads() const override { return {}; }
};

// A session bus of this test's own with dunst serving notifications on it.
class DunstOnPrivateBus {
  public:
    DunstOnPrivateBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForReadyRead(5000)) return;
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        QFile config(config_.filePath("dunstrc"));
        if (config.open(QIODevice::WriteOnly)) config.write("[global]\n    history_length = 50\n");
        config.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        dunst_.setProcessEnvironment(env);
        dunst_.start("dunst", {"-conf", config.fileName()});
        bus = QDBusConnection::connectToBus(address, "vt-alerts");
        waitFor(
            [&] {
                return bus.interface()
                    ->isServiceRegistered("org.freedesktop.Notifications")
                    .value();
            },
            10000);
    }
    ~DunstOnPrivateBus() {
        // Asked to end, not killed: a killed bus leaves its socket in the temporary folder.
        for (QProcess* p : {&dunst_, &daemon_}) {
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
        }
        QDBusConnection::disconnectFromBus("vt-alerts");
    }
    bool serving() const {
        return bus.isConnected() &&
               bus.interface()->isServiceRegistered("org.freedesktop.Notifications").value();
    }
    // Every notification dunst has shown, as "summary|body", after closing the open ones.
    QStringList shown() const {
        ctl({"close-all"});
        QStringList out;
        const QJsonObject history = QJsonDocument::fromJson(ctl({"history"})).object();
        for (const QJsonValue& group : history.value("data").toArray())
            for (const QJsonValue& entry : group.toArray()) {
                const QJsonObject n = entry.toObject();
                out << n["summary"].toObject()["data"].toString() + "|" +
                           n["body"].toObject()["data"].toString();
            }
        return out;
    }

    QString address;
    QDBusConnection bus{QString()};

  private:
    QByteArray ctl(const QStringList& args) const {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
        p.setProcessEnvironment(env);
        p.start("dunstctl", args);
        p.waitForFinished(5000);
        return p.readAllStandardOutput();
    }
    QTemporaryDir config_;
    QProcess daemon_, dunst_;
};

TEST(AlertsOnCore, DunstShowsTheEpisodeThatAiredAnHourAgoOnce) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (run under xvfb-run)";
    DunstOnPrivateBus desktop;
    ASSERT_TRUE(desktop.serving()) << "dunst did not take the notification service";

    for (const auto& entry : endpoints::table())
        ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1", 1);
    test::NodePeer peer(vt::test::tree_path(VT_EPISODES_PEER_SCRIPT));
    ASSERT_GT(peer.port(), 0) << "the episodes peer did not start";
    test::FakeLists trakt;
    const QString aired =
        QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODateWithMs);
    trakt.answer(
        "/shows/tt0100001/seasons/3?extended=full",
        QJsonDocument(
            QJsonArray{QJsonObject{
                {"season", 3}, {"number", 1}, {"title", "Return"}, {"first_aired", aired}}})
            .toJson(QJsonDocument::Compact)
            .toStdString());
    ::setenv("VANTREL_ENDPOINT_TRAKT", trakt.base().c_str(), 1);

    // An earlier run has checked already, so the first check of this one announces.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    QFile prefs(dir.filePath("data/prefs.json"));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    prefs.write(R"({"player":{"_alerted":[]}})");
    prefs.close();

    qtApp();
    auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                                  dir.filePath("cache"));
    auto core = bridge::coreAdapter();
    int announced = 0;
    core->on("newEpisode", [&](const QJsonValue&) { ++announced; });
    DBusNotifier notifier(desktop.bus);
    NoActions actions;
    EpisodeAlerts alerts(*core, notifier, actions);
    alerts.start();
    ASSERT_TRUE(alerts.active());

    const auto call = [&](const QString& name, const QJsonObject& args) {
        std::optional<bool> ok;
        core->call(name, args, [&](tl::expected<QJsonValue, QString> r) { ok = r.has_value(); });
        EXPECT_TRUE(waitFor([&] { return ok.has_value(); }, 20000)) << name.toStdString();
        EXPECT_TRUE(ok.value_or(false)) << name.toStdString();
    };
    call(vt::names::cmd::addons_install,
         {{"url", QString::fromStdString(peer.base() + "/manifest.json")}});
    call(vt::names::cmd::library_add,
         {{"meta", QJsonObject{{"id", "tt0100001"}, {"type", "series"}, {"name", "Peer Show"}}}});

    // The first check runs 90 s after the core's start. Its event is awaited first: asking
    // dunst runs dunstctl twice, too dear to repeat every few milliseconds for a minute and a half.
    ASSERT_TRUE(waitFor([&] { return announced > 0; }, 150000)) << "no event within 150 s";
    ASSERT_TRUE(waitFor([&] { return !desktop.shown().isEmpty(); }, 20000))
        << "no notification within 20 s of the event; events: " << announced;
    waitFor([] { return false; }, 1000); // a second notification would come with the first
    EXPECT_EQ(desktop.shown(),
              QStringList{QString::fromUtf8("New episode: Peer Show|S3:E1 · Return")});
    EXPECT_EQ(announced, 1);
    EXPECT_GE(trakt.count("/shows/tt0100001/seasons/3"), 1); // the air time came from Trakt
}

} // namespace
} // namespace vt::alerts
