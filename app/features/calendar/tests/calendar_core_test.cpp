// The calendar tab on the real core under an X server of its own: the episodes add-on (the
// add-on SDK under node) serves a series, the Trakt fake its air times, a film's releases and
// the posters, every other web address is a closed loopback port. The tab fills with posters
// on their days and cards in the strip; the keys reach the toolbar, the days and the cards,
// and "Add to calendar" → "Calendar app" hands the file to the xdg-open first on PATH.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "shell/nav.h"
#include "testing/core_call.h"
#include "testing/gl_driver.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "support/core_rig.h"
#include "support/fake_lists.h"
#include "support/node_peer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vt {
namespace {

std::string png(QColor colour) {
    QImage img(QSize(200, 300), QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string day(int fromToday) {
    return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate).toStdString();
}

// Every command here is one the core must carry out.
QJsonValue callCore(const QString& name, const QJsonObject& args) {
    return vt::testing::callCore(name, args, vt::testing::MustSucceed::yes);
}

int count(QQuickItem* item, const std::function<bool(QQuickItem*)>& test) {
    int n = test(item) ? 1 : 0;
    for (QQuickItem* child : item->childItems())
        n += count(child, test);
    return n;
}

QString focused(QQuickWindow& window) {
    return window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString();
}

// Presses key until the focused item's name starts with prefix; false after max presses.
bool pressUntil(QQuickWindow& window, Qt::Key key, const QString& prefix, int max) {
    for (int i = 0; i <= max; ++i) {
        if (focused(window).startsWith(prefix)) return true;
        if (i == max) break;
        QTest::keyClick(&window, key);
        waitFor([] { return false; }, 40);
    }
    return false;
}

TEST(CalendarCoreTest, TheTabShowsTheRealCoresCalendarAndExportsIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    // The desktop's opener: records what it is handed.
    dir.mkpath("bin");
    dir.mkpath("tmp");
    {
        QFile opener(dir.filePath("bin/xdg-open"));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$VT_OPENED\"\n");
        opener.close();
        opener.setPermissions(QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
    }
    const QString record = dir.filePath("opened.txt");
    qputenv("VT_OPENED", record.toLocal8Bit());
    qputenv("PATH", dir.filePath("bin").toLocal8Bit() + ":" + qgetenv("PATH"));
    qputenv("TMPDIR", dir.filePath("tmp").toLocal8Bit());

    test::NodePeer peer(vt::test::tree_path(VT_EPISODES_PEER_SCRIPT));
    ASSERT_GT(peer.port(), 0) << "the episodes peer did not start";
    test::FakeLists trakt;
    trakt.answer("/shows/tt0100001/seasons/3?extended=full",
                 R"([{"season":3,"number":1,"title":"Return","first_aired":")" + day(-1) +
                     R"(T20:30:00.000Z"}])");
    trakt.answer("/movies/tt0200001/releases/us",
                 R"([{"country":"us","release_type":"digital","release_date":")" + day(2) +
                     R"("}])");
    trakt.answer("/posters/show.png", {{200, png(QColor("#3B7A6E")), "image/png"}});
    trakt.answer("/posters/film.png", {{200, png(QColor("#C2A274")), "image/png"}});
    test::keep_web_local(test::UpdateFeed::closed, {{"TRAKT", trakt.base()}});

    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), dir);
    vt::testing::startProgramInput();
    callCore(vt::names::cmd::addons_install,
             {{"url", QString::fromStdString(peer.base()) + "/manifest.json"}});
    const QString base = QString::fromStdString(trakt.base());
    callCore(vt::names::cmd::library_add,
             {{"meta", QJsonObject{{"id", "tt0100001"},
                                   {"type", "series"},
                                   {"name", "Peer Show"},
                                   {"poster", base + "/posters/show.png"}}}});
    callCore(vt::names::cmd::library_add,
             {{"meta", QJsonObject{{"id", "tt0200001"},
                                   {"type", "movie"},
                                   {"name", "Peer Film"},
                                   {"poster", base + "/posters/film.png"}}}});

    Nav::instance()->reset(AppTab::calendar);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "MainScreen");
    ASSERT_TRUE(window) << "the window didn't load or never became active";

    // The core's calendar on the tab: the series' and the film's posters on their days.
    QQuickItem* root = window->contentItem();
    auto poster = [](QQuickItem* i) {
        return i->objectName() == "stackPoster" && i->property("status").toInt() == 1;
    };
    ASSERT_TRUE(waitFor([&] { return count(root, poster) >= 2; }, 60000))
        << "posters drawn: " << count(root, poster);
    QQuickItem* summary = findItem(root, "calendarSummary");
    ASSERT_TRUE(summary);
    ASSERT_TRUE(waitFor(
        [&] { return summary->property("text").toString().endsWith("from 1 show and 1 movie"); },
        30000))
        << summary->property("text").toString().toStdString();
    waitFor([] { return false; }, 500);
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    window->grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/calendar-core.png"));

    // By keys: into the days, to yesterday's episode card and back, up to the toolbar.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "day ", 4)) << focused(*window).toStdString();
    const QString yesterday = "day " + QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    if (QDate::currentDate().day() > 1) {
        const Qt::Key way = focused(*window) < yesterday ? Qt::Key_Right : Qt::Key_Left;
        ASSERT_TRUE(pressUntil(*window, way, yesterday, 31)) << focused(*window).toStdString();
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitFor(
            [&] { return focused(*window) == "card episode tt0100001 tt0100001:3:1"; }, 5000))
            << focused(*window).toStdString();
        QTest::keyClick(window, Qt::Key_Up);
        EXPECT_EQ(focused(*window), yesterday);
    }
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Up, "calendarPrevious", 7));
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "calendarExport", 4));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "exportApp"; }, 5000))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem* status = findItem(root, "exportStatus");
    ASSERT_TRUE(status);
    ASSERT_TRUE(waitFor(
        [&] {
            return status->property("text").toString() ==
                   "Opened in your calendar app. Choose Import or Save there.";
        },
        5000))
        << status->property("text").toString().toStdString();

    // The stand-in got the file, in a private folder of its own under the temporary folder.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(record); }, 10000));
    QFile opened(record);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const QUrl url = QUrl::fromEncoded(opened.readAll().trimmed());
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    const QString path = url.toLocalFile();
    EXPECT_TRUE(path.startsWith(dir.filePath("tmp") + "/vantrel-calendar-"));
    EXPECT_TRUE(path.endsWith("/Vantrel episodes.ics"));
    QFile ics(path);
    ASSERT_TRUE(ics.open(QIODevice::ReadOnly));
    const QByteArray text = ics.readAll();
    EXPECT_TRUE(text.startsWith("BEGIN:VCALENDAR\r\n"));
    EXPECT_TRUE(text.contains("UID:tt0100001:3:1@vantrel\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("URL:vantrel://details/movie/tt0200001\r\n"));
    EXPECT_TRUE(text.contains("SUMMARY:Peer Film \xC2\xB7 Digital\r\n"));

    // Back closes the dialog.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return focused(*window) == "calendarExport"; }, 5000))
        << focused(*window).toStdString();
    vt::testing::keepGlDriversLoaded();
}

} // namespace
} // namespace vt
