// Episode and download alerts through a fake notification server on a private session bus.

#include "features/alerts/desktop_notifier.h"
#include "features/alerts/episode_alerts.h"
#include "testing/input_fakes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vt::alerts {
namespace {

// org.freedesktop.Notifications as a desktop shows it: records every notification and can
// click one.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Shown {
        QString app, title, body;
        QStringList actions;
    };
    explicit FakeNotificationServer(QDBusConnection bus, QStringList capabilities = {})
        : bus_(bus), capabilities_(std::move(capabilities)) {}

    // Broadcasts the signal a desktop sends when the user activates a notification. The client has
    // to know the id already from the answer to Notify, so a test lets that answer arrive before
    // it clicks.
    void click(uint id) {
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << QString("default");
        bus_.send(signal);
    }

    // In order of arrival: the entry at index n was answered with id n + 101.
    std::vector<Shown> shown;
    int capabilityQuestions = 0;

  public slots:
    // ExportAllSlots publishes the slots under their own names, and their parameter types form the
    // D-Bus signature, so renaming one or changing a type breaks the calls that reach it.
    QStringList GetCapabilities() {
        ++capabilityQuestions;
        return capabilities_;
    }
    uint Notify(const QString& app, uint, const QString&, const QString& title, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        shown.push_back({app, title, body, actions});
        emit notified();
        // The entry is already stored, so the first notification gets 1 + 100 = 101 and the fourth
        // 104. The offset keeps an id from passing for an index into shown.
        return uint(shown.size()) + 100;
    }

  signals:
    void notified();

  private:
    QDBusConnection bus_;
    QStringList capabilities_;
};

// A session bus for one test, kept apart from the desktop's own. The daemon prints its address as
// its first output line; if nothing comes within 5 s, address stays empty.
class PrivateBus {
  public:
    PrivateBus() {
        // With --nofork the daemon stays the direct child of QProcess, so the destructor's
        // terminate() reaches it.
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForReadyRead(5000))
            address = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    ~PrivateBus() {
        daemon_.terminate(); // a killed bus leaves its socket in the temporary folder
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
    }
    QString address;

  private:
    QProcess daemon_;
};

// Records each action as a string in the order of the calls, so a test can compare whole click
// sequences; downloads() answers whatever the test put into list.
class FakeAlertActions final : public AlertActions {
  public:
    void bringToFront() override { done << "front"; }
    void pushSeriesDetails(const QString& id, const QJsonObject& preview) override {
        done << "series " + id + " " + preview.value("name").toString();
    }
    void pushDownloads() override { done << "downloads"; }
    QJsonArray downloads() const override { return list; }

    QStringList done;
    QJsonArray list;
};

TEST(EpisodeAlertsTest, NotificationsReachTheServerAndClicksOpenThePage) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // Qt keeps connections by name and returns the existing one for a known name. Service and
    // client therefore use different names, which makes their messages really cross the bus.
    QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "vt-service");
    FakeNotificationServer server(serviceBus);
    // The object is registered before the service name, so whoever sees the name on the bus finds
    // the object answering.
    ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &server,
                                          QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));

    input::test::FakeCore core;
    FakeAlertActions actions;
    // One entry for each path of the download handler: a plain name, a name with an episode label,
    // and an entry without meta, which shows nothing.
    actions.list = QJsonArray{QJsonObject{{"id", "m"}, {"meta", QJsonObject{{"name", "Film"}}}},
                              QJsonObject{{"id", "e"},
                                          {"meta", QJsonObject{{"name", "Show"}}},
                                          {"episodeLabel", "S1:E2"}},
                              QJsonObject{{"id", "broken"}}};
    DBusNotifier notifier(QDBusConnection::connectToBus(bus.address, "vt-client"));
    EpisodeAlerts alerts(core, notifier, actions);
    alerts.start();
    ASSERT_TRUE(alerts.active());

    QSignalSpy notified(&server, &FakeNotificationServer::notified);
    // No title, so the fallback title is expected; the next event has a title but neither body nor
    // series.
    core.emitEvent(
        "newEpisode",
        QJsonObject{{"body", "S2:E1"}, {"series", QJsonObject{{"id", "tt5"}, {"name", "Show"}}}});
    core.emitEvent("newEpisode", QJsonObject{{"title", "Show is back"}});
    core.emitEvent("downloadDone", QJsonObject{{"id", "m"}});
    core.emitEvent("downloadDone", QJsonObject{{"id", "e"}});
    core.emitEvent("downloadDone", QJsonObject{{"id", "broken"}});
    core.emitEvent("downloadDone", QJsonObject{{"id", "gone"}});
    // Six events give four notifications, since "broken" has no meta and "gone" is not in the
    // list. The macro runs the event loop while it waits, which the server needs because it lives
    // in this same thread.
    QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 4u, 5000);

    EXPECT_EQ(server.shown[0].app, "Vantrel");
    EXPECT_EQ(server.shown[0].title, "New episode");
    EXPECT_EQ(server.shown[0].body, "S2:E1");
    EXPECT_TRUE(server.shown[0].actions.contains("default"));
    EXPECT_EQ(server.shown[1].title, "Show is back");
    EXPECT_EQ(server.shown[2].title, "Downloaded");
    EXPECT_EQ(server.shown[2].body, "Film");
    EXPECT_EQ(server.shown[3].body, QString::fromUtf8("Show · S1:E2"));

    // Let the client read the identifiers the server answered before clicking.
    QTest::qWait(100);
    // Id 101 is the first notification, with series tt5: the click adds "front" and the series
    // entry, two in all.
    server.click(101);
    QTRY_COMPARE_WITH_TIMEOUT(actions.done.size(), 2, 5000);
    server.click(102); // no series: only the window comes up
    QTRY_COMPARE_WITH_TIMEOUT(actions.done.size(), 3, 5000);
    // Id 104 is the download of "e": "front" and "downloads" bring the count from three to five.
    server.click(104);
    QTRY_COMPARE_WITH_TIMEOUT(actions.done.size(), 5, 5000);
    EXPECT_EQ(actions.done,
              (QStringList{"front", "series tt5 Show", "front", "front", "downloads"}));
}

// Names come from add-ons: a server that reads markup in bodies gets them escaped, one that
// doesn't gets them as they are.
TEST(EpisodeAlertsTest, BodiesAreEscapedForAServerThatReadsMarkup) {
    const QString name = "<b>Tom & Jerry</b> <img src='http://127.0.0.1:1/x'>";
    const std::pair<QStringList, QString> cases[] = {
        {{"body", "actions", "body-markup"}, name.toHtmlEscaped()},
        {{"body", "actions"}, name},
    };
    // Numbers the connection names, so the second case can't be handed the first one's connection
    // to another bus.
    int n = 0;
    for (const auto& [capabilities, expected] : cases) {
        PrivateBus bus;
        ASSERT_FALSE(bus.address.isEmpty());
        const QString tag = QString::number(++n);
        QDBusConnection serviceBus = QDBusConnection::connectToBus(bus.address, "vt-service" + tag);
        FakeNotificationServer server(serviceBus, capabilities);
        ASSERT_TRUE(serviceBus.registerObject("/org/freedesktop/Notifications", &server,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus.registerService("org.freedesktop.Notifications"));
        DBusNotifier notifier(QDBusConnection::connectToBus(bus.address, "vt-client" + tag));
        ASSERT_TRUE(notifier.setUp("Vantrel"));
        // setUp() asks for the capabilities without the test seeing the answer, so the test first
        // waits for the question to reach the server; show() has to come after the answer, or the
        // escaping would not yet follow it.
        QTRY_COMPARE_WITH_TIMEOUT(server.capabilityQuestions, 1, 5000);
        QTest::qWait(100); // the answer reaches the client
        notifier.show("New episode", name, {});
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 1u, 5000);
        EXPECT_EQ(server.shown[0].body, expected) << capabilities.join(',').toStdString();
        EXPECT_EQ(server.shown[0].title, "New episode");
        // Qt holds a named connection until it is disconnected by name, while this case's daemon
        // ends with the loop body.
        QDBusConnection::disconnectFromBus("vt-service" + tag);
        QDBusConnection::disconnectFromBus("vt-client" + tag);
    }
}

// Covers two ways for the setup to fail: nobody owns the notification service on the bus, and no
// bus exists at the address.
TEST(EpisodeAlertsTest, NoServerOrNoBusTurnsAlertsOff) {
    PrivateBus bus;
    input::test::FakeCore core;
    FakeAlertActions actions;
    DBusNotifier withoutServer(QDBusConnection::connectToBus(bus.address, "vt-empty"));
    EpisodeAlerts alerts(core, withoutServer, actions);
    alerts.start();
    EXPECT_FALSE(alerts.active());
    // start() returned before it subscribed, so this event finds no handler.
    core.emitEvent("newEpisode", QJsonObject{});

    DBusNotifier withoutBus(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "vt-none"));
    EXPECT_FALSE(withoutBus.setUp("Vantrel"));
}

} // namespace
} // namespace vt::alerts

#include "episode_alerts_test.moc"
