// Start-up without a window: placement, the remembered monitor, the command-line
// options, the clock and the interface scale.
#include "shell/launch_options.h"
#include "shell/main_screen.h"
#include "shell/monitors.h"
#include "shell/nav.h"
#include "shell/shell.h"
#include "shell/startup.h"
#include "testing/qt_app.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <type_traits>

using namespace vt::shell;

namespace {

// Leaving out the work area makes it equal to the frame, so a case that gives one rectangle
// describes a screen with nothing reserved on it.
Monitor monitor(qint64 id, const QString& name, QRectF frame, QRectF work = {}) {
    return Monitor{id, name, frame, work.isNull() ? frame : work, 1.0, false};
}

// QML makes its own object of a default-constructible singleton instead of calling create(), and
// the program's start-up signals would then reach nobody that C++ connected to.
static_assert(!std::is_default_constructible_v<Startup>);
static_assert(!std::is_default_constructible_v<Shell>);

// The window is 1440 by 860 where that fits, centred in the work area and offset by its origin. On
// 2560 by 1400 at x 1920, x is 1920 + (2560 - 1440) / 2 = 2480 and y is (1400 - 860) / 2 = 270. A
// work area of 1366 by 728 is smaller both ways, so the window takes all of it.
TEST(Placement, FitsAndCentresInTheWorkArea) {
    const struct {
        QRectF work;
        QRect window;
    } cases[] = {
        {{0, 0, 1366, 728}, {0, 0, 1366, 728}},
        {{1920, 0, 2560, 1400}, {2480, 270, 1440, 860}},
        {{0, 40, 1920, 1040}, {240, 130, 1440, 860}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(placeOn(monitor(1, "A", c.work)), c.window) << c.work.width();
}

// Passes the choice through a real window.json, beside an unrelated key that loading has to
// tolerate. The directory is deleted on return, so resolve() has to work from what load() kept in
// memory.
StartupMonitor chosen(const QJsonObject& choice) {
    QTemporaryDir dir;
    QFile f(dir.path() + "/window.json");
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"monitor", choice}, {"other", 1}}).toJson());
    f.close();
    StartupMonitor m;
    m.load(dir.path());
    return m;
}

// The first case gives id 12 with the position of monitor 11, so the id has to win over the
// position. With an unknown id, a name carried by one monitor wins even when the position belongs
// to another; an empty name leaves the position to decide.
TEST(StartupMonitorResolve, ByIdThenUniqueNameThenPosition) {
    const QList<Monitor> twins{monitor(11, "DELL", {0, 0, 1920, 1080}),
                               monitor(12, "DELL", {1920, 0, 1920, 1080})};
    const QList<Monitor> one{monitor(21, "LG", {0, 0, 1920, 1080}),
                             monitor(22, "DELL", {1920, 0, 2560, 1440})};
    const struct {
        QJsonObject choice;
        QList<Monitor> monitors;
        std::optional<qint64> expected;
    } cases[] = {
        {{{"id", 12}, {"name", "DELL"}, {"x", 0}, {"y", 0}}, twins, 12},
        {{{"id", 99}, {"name", "DELL"}, {"x", 1920}, {"y", 0}},
         twins,
         12}, // two of that name: position
        {{{"id", 99}, {"name", "DELL"}, {"x", 0}, {"y", 0}},
         one,
         22}, // one of that name: name wins
        {{{"id", 99}, {"name", ""}, {"x", 1920.0}, {"y", 0.0}}, one, 22},
        {{{"id", 99}, {"name", "HP"}, {"x", 5}, {"y", 5}}, one, std::nullopt}, // gone: centred
    };
    for (const auto& c : cases) {
        auto got = chosen(c.choice).resolve(c.monitors);
        EXPECT_EQ(got ? std::optional<qint64>(got->id) : std::nullopt, c.expected)
            << QJsonDocument(c.choice).toJson().constData();
    }
}

// Each text breaks at a different depth: no JSON, a root that isn't an object, a null monitor, a
// monitor that isn't an object. The last one is still on disk when set() is called.
TEST(StartupMonitorFile, MalformedFileMeansNoChoiceAndSetRewritesIt) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/window.json";
    for (const QByteArray& text :
         QList<QByteArray>{"not json", "[]", R"({"monitor": null})", R"({"monitor": 3})"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        StartupMonitor m;
        m.load(dir.path());
        EXPECT_FALSE(m.choice()) << text.constData();
    }
    StartupMonitor m;
    m.load(dir.path());
    m.set(monitor(7, "LG", {1920, 0, 2560, 1440}));
    // The file is read right after this, so work queued on the global pool has to finish first.
    QThreadPool::globalInstance()->waitForDone();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares the whole object: the position is stored, the size isn't, and no other key appears.
    EXPECT_EQ(
        QJsonDocument::fromJson(f.readAll()).object(),
        (QJsonObject{{"monitor", QJsonObject{{"id", 7}, {"name", "LG"}, {"x", 1920}, {"y", 0}}}}));
    // The same QFile is opened again below, and opening one that is already open fails.
    f.close();
    m.set(std::nullopt);
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A missing key would read as undefined, for which isNull() is false, so clearing the choice
    // has to write an explicit null.
    EXPECT_TRUE(QJsonDocument::fromJson(f.readAll()).object().value("monitor").isNull());
}

TEST(MonitorId, StableForNameAndSerial) {
    EXPECT_EQ(monitorId("DELL U2720Q", "ABC123"), monitorId("DELL U2720Q", "ABC123"));
    EXPECT_NE(monitorId("DELL U2720Q", "ABC123"), monitorId("DELL U2720Q", "ABC124"));
    EXPECT_GE(monitorId("x", ""), 0);
}

// Flattens the options to "kind:value+value@delay", so one string comparison covers kinds, values,
// delays and order.
QString describe(const QList<LaunchOption>& options) {
    QStringList out;
    for (const auto& o : options)
        out << QString("%1:%2@%3").arg(o.kind).arg(o.values.join('+')).arg(o.delayMs);
    return out.join(' ');
}

// An option short of values is dropped: "--details" needs two and a trailing "--tab" has none. A
// repeated link or tab keeps its first value. The result isn't sorted by delay, as retroPlay at
// 6000 ms stands before remoteDialog at 4000.
TEST(LaunchOptions, FirstOccurrenceWithEnoughValues) {
    using K = LaunchOption;
    const struct {
        QStringList args;
        QList<LaunchOption> expected;
    } cases[] = {
        {{"--details", "movie"}, {}},
        {{"--games", "retro", "--tab"}, {{K::games, {"retro"}, 0}}},
        {{"vantrel://a", "vantrel://b", "--tab", "library", "--tab", "home"},
         {{K::link, {"vantrel://a"}, 2000}, {K::tab, {"library"}, 0}}},
        {{"--details", "series", "tt1", "--pick-episode", "tt2"},
         {{K::details, {"series", "tt1"}, 0}, {K::pickEpisode, {"tt2"}, 3000}}},
        {{"--retro-play", "mario", "--remote-dialog", "learn"},
         {{K::retroPlay, {"mario"}, 6000}, {K::remoteDialog, {"learn"}, 4000}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(launchOptions(c.args)), describe(c.expected))
            << c.args.join(' ').toStdString();
}

TEST(LaunchOptions, PickEpisodeAsksForThePickerOfTheSeriesAfterThreeSeconds) {
    qtApp();
    Startup startup(nullptr);
    QSignalSpy picks(&startup, &Startup::episodePickRequested);
    QElapsedTimer clock;
    clock.start();
    startup.runOptions({"--pick-episode", "tt42"});
    EXPECT_EQ(picks.count(), 0);
    ASSERT_TRUE(picks.wait(5000));
    // Leaves 100 ms of slack below the 3000 ms delay, because a timer may fire slightly early.
    EXPECT_GE(clock.elapsed(), 2900);
    EXPECT_EQ(picks.at(0).at(0).toMap(),
              (QVariantMap{{"id", "tt42"}, {"type", "series"}, {"name", "tt42"}}));
}

// The stack is checked without running the event loop, so an option with no delay has to act
// inside runOptions(). Nav is shared by the whole process, hence the reset to home at the end.
TEST(LaunchOptions, GamesOpensOnlyANamedSection) {
    qtApp();
    Startup startup(nullptr);
    Nav* nav = Nav::instance();
    nav->reset(AppTab::games);
    startup.runOptions({"--games", "pc"});
    EXPECT_EQ(nav->stack().size(), 1);
    startup.runOptions({"--games", "windows"});
    ASSERT_EQ(nav->stack().size(), 2);
    EXPECT_EQ(nav->top()->identity(), "games windows");
    startup.runOptions({"--games", "retro"});
    EXPECT_EQ(nav->top()->identity(), "games retro");
    nav->reset(AppTab::home);
}

// The list opens with a wait of 8000 ms, and each command is followed by a pause of 1500. "wait:2"
// becomes 2000 ms, while "wait:x", which has no readable number, becomes 1000.
TEST(LaunchOptions, RemoteKeySteps) {
    QStringList got;
    for (const auto& s : remoteKeySteps("wait:2,select,wait:x,back"))
        got << QString("%1/%2").arg(s.waitMs).arg(s.command);
    EXPECT_EQ(got.join(' '), "8000/ 2000/ 0/select 1500/ 1000/ 0/back 1500/");
}

TEST(MenuClock, TwelveHourDialWithoutSuffix) {
    const std::pair<QTime, const char*> cases[] = {{{12, 0}, "12:00"}, {{0, 0}, "12:00"},
                                                   {{9, 7}, "9:07"},   {{13, 5}, "1:05"},
                                                   {{0, 30}, "12:30"}, {{23, 59}, "11:59"}};
    for (auto [time, text] : cases)
        EXPECT_EQ(MenuClock::clockText(time), text) << text;
    // It wakes just past the next minute, wherever in the minute it was asked.
    EXPECT_EQ(MenuClock::msToNextMinute(QTime(9, 7)), 60050);
    // 29500 ms remain in the minute, plus the 50 ms margin that puts the wake-up past the
    // boundary.
    EXPECT_EQ(MenuClock::msToNextMinute(QTime(9, 7, 30, 500)), 29550);
    EXPECT_EQ(MenuClock::msToNextMinute(QTime(9, 7, 59, 999)), 51);
}

TEST(UiScale, FitsThe1280By720Canvas) {
    EXPECT_DOUBLE_EQ(Shell::uiScale(1920, 1080, 1.0), 1.5);
    EXPECT_DOUBLE_EQ(Shell::uiScale(3840, 2160, 1.8), 3.5);
    EXPECT_DOUBLE_EQ(Shell::uiScale(960, 560, 1.0), 0.75);
    EXPECT_DOUBLE_EQ(Shell::uiScale(1280, 720, 2.5), 1.8);
    EXPECT_DOUBLE_EQ(Shell::uiScale(640, 360, 0.5), 0.6);
}

} // namespace
