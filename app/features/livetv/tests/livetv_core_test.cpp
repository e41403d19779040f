// The live tab on the real core under an X server of its own: a local provider serves an M3U
// playlist (guide ids, numbers, groups, countries, catch-up), its XMLTV guide written around
// the current time and a logo. By keys the welcome view adds the playlist, the tab turns into
// the guide with the provider's programmes on the rows, and the playlists dialog picks a
// country and removes the source, which brings the welcome view back.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "shell/nav.h"
#include "testing/core_call.h"
#include "testing/gl_driver.h"
#include "testing/key_focus.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "support/core_rig.h"
#include "support/fake_lists.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vt {
namespace {

// Encodes a solid 120 by 80 image in memory, so the provider serves a PNG that really decodes and
// the test needs no image file on disk.
std::string png() {
    QImage img(QSize(120, 80), QImage::Format_ARGB32);
    img.fill(QColor("#3B7A6E"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Writes a time the way the guide's start and stop attributes carry it. It is converted to UTC
// first because the offset is fixed text: 14:00 at two hours ahead of UTC comes out as 120000
// +0000.
std::string stamp(const QDateTime& t) {
    return t.toUTC().toString("yyyyMMddHHmmss").toStdString() + " +0000";
}

using vt::testing::callCore;

using vt::testing::focused;

// The live tab gives each press 40 ms.
bool pressUntil(QQuickWindow& window, Qt::Key key, const QString& prefix, int max) {
    return vt::testing::pressUntil(window, key, prefix, max, 40);
}

// Sends one key click per char to whatever holds the focus, so the caller must have reached the
// box first. The text has to be ASCII, since a longer UTF-8 sequence would be split into separate
// keys.
void typeText(QQuickWindow& window, const std::string& text) {
    for (char c : text)
        QTest::keyClick(&window, c);
}

// The condition is never true, so the wait is a plain pause of 400 ms before the window is
// grabbed. The folder is made first because saving an image doesn't create one.
void shoot(QQuickWindow& window, const char* name) {
    waitFor([] { return false; }, 400);
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    window.grabWindow().save(QString(vt::testing::treePath(VT_BINARY_DIR "/test-screens/")) + name +
                             ".png");
}

TEST(LiveTvCoreTest, AddAPlaylistByKeysThenPickACountryAndRemoveIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    // Declared before the provider and the engine, so it is destroyed after both and the folder
    // given to the core outlasts them.
    QTemporaryDir scratch;
    const QDir dir(scratch.path());

    test::FakeLists provider;
    const std::string base = provider.base();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Cut down to the full hour so that programme boundaries fall on it: at 14:25 this is 14:00,
    // and the programme from 14:00 to 15:00 is the one running.
    const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
    std::string m3u = "#EXTM3U\n";
    // The third name and every programme's description carry markup, drawn as it stands.
    const char* names[] = {"Harbour News", "Coast Sport", "<b>Valley</b> Films"};
    const char* countries[] = {"US", "GB", "US"};
    // Gives channels ch0 to ch2 the numbers 101 to 103. Only the second is in Sport and in GB, so
    // the groups and the countries each split the list two to one.
    for (int i = 0; i < 3; ++i) {
        m3u += "#EXTINF:-1 tvg-id=\"ch" + std::to_string(i) + "\" tvg-chno=\"" +
               std::to_string(101 + i) + "\" tvg-country=\"" + countries[i] + "\" tvg-logo=\"" +
               base + "/logo.png\" group-title=\"" + (i == 1 ? "Sport" : "General") +
               "\" catchup=\"default\" catchup-days=\"7\"," + names[i] + "\n" + base + "/stream/" +
               std::to_string(i) + ".ts\n";
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < 3; ++i)
        xml += "<channel id=\"ch" + std::to_string(i) + "\"><display-name>Channel " +
               std::to_string(i) + "</display-name></channel>\n";
    for (int i = 0; i < 3; ++i) {
        // Nine programmes of an hour for each channel, from four hours back to five hours ahead.
        // Titles count from h + 4, so Show 0.0 is the oldest, Show 0.4 is on now and Show 0.5 to
        // 0.8 are still to come.
        for (int h = -4; h < 5; ++h) {
            xml += "<programme start=\"" + stamp(hour.addSecs(h * 3600)) + "\" stop=\"" +
                   stamp(hour.addSecs((h + 1) * 3600)) + "\" channel=\"ch" + std::to_string(i) +
                   "\"><title>Show " + std::to_string(i) + "." + std::to_string(h + 4) +
                   "</title><desc>About &lt;i&gt;it&lt;/i&gt;</desc></programme>\n";
        }
    }
    xml += "</tv>\n";
    // The answers are in place before the core starts and before a link is typed, so a request
    // can't arrive ahead of its answer.
    provider.answer("/list.m3u", {{200, m3u, "audio/x-mpegurl"}});
    provider.answer("/guide.xml", {{200, xml, "application/xml"}});
    provider.answer("/logo.png", {{200, png(), "image/png"}});
    test::keep_web_local(test::UpdateFeed::closed);

    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), dir);
    vt::testing::startProgramInput();
    Nav::instance()->reset(AppTab::live);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "MainScreen");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();

    // No source: the welcome view and never the groups.
    ASSERT_TRUE(waitFor([&] { return findItem(root, "liveWelcome") != nullptr; }, 20000));
    // The groups exist while they are hidden, so this pointer is taken once and the later wait for
    // the guide only asks whether they have become visible.
    QQuickItem* groups = findItem(root, "liveGroups");
    ASSERT_TRUE(groups);
    EXPECT_FALSE(groups->isVisible());
    shoot(*window, "livetv-welcome");

    // By keys: to the playlist link, typed, then the guide link, where Enter adds.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "liveUrl", 6)) << focused(*window).toStdString();
    typeText(*window, base + "/list.m3u");
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "liveEpgUrl", 2))
        << focused(*window).toStdString();
    typeText(*window, base + "/guide.xml");
    QTest::keyClick(window, Qt::Key_Return);

    // The guide replaces the welcome view; the rows show the provider's programmes.
    ASSERT_TRUE(waitFor([&] { return groups->isVisible(); }, 30000)) << "still the welcome view";
    QQuickItem* block = nullptr;
    // The groups can show while the guide is still loading, so the first programme gets a longer
    // wait of its own. The lookup is repeated on each try because the item doesn't exist until
    // then.
    ASSERT_TRUE(waitFor(
        [&] {
            block = findItem(root, "liveBlock0_0");
            return block != nullptr;
        },
        60000))
        << "no programme on the first row";
    QQuickItem* rows = findItem(root, "liveRows");
    ASSERT_TRUE(rows);
    QQuickItem* summary = findItem(root, "liveSummary");
    // Only the start of the text is compared, so more may follow it. Three with a guide means that
    // each tvg-id of the playlist found its channel in the XMLTV file.
    ASSERT_TRUE(waitFor(
        [&] {
            return summary->property("text").toString().startsWith(
                "3 channels  \u00B7  3 with a guide");
        },
        30000))
        << summary->property("text").toString().toStdString();
    shoot(*window, "livetv-guide");
    // Names from the provider are plain text.
    int marked = 0, plain = 0;
    // Visits the whole visual tree from the window's content down. An item with no text property
    // gives an empty string and is passed over, so no type check is needed.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->property("text").toString().contains("<b>")) {
            ++marked;
            plain += item->property("textFormat").toInt() == 0; // Text.PlainText
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    // Without this the comparison below would also pass with 0 and 0, when no name with markup was
    // on screen.
    EXPECT_GT(marked, 0);
    EXPECT_EQ(plain, marked);

    // The focus comes to the groups; the arrows reach the header, a channel and its programmes.
    ASSERT_TRUE(waitFor([&] { return focused(*window).startsWith("liveGroup"); }, 5000))
        << focused(*window).toStdString();
    // Goes to the top group first, because the next step allows a single Right press to get to the
    // search box.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Up, "liveGroup0", 8)) << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "liveSearch", 1))
        << focused(*window).toStdString();
    // The prefix has no number, so any channel will do; the same holds for the programme block
    // reached next.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "liveChannel", 3))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "liveBlock", 2))
        << focused(*window).toStdString();

    // A programme still to come opens its dialog; Back closes it and the focus comes back.
    auto toCome = [&] {
        QQuickItem* item = window->activeFocusItem();
        const QVariantMap block = item ? item->property("block").toMap() : QVariantMap();
        return !block.isEmpty() && !block.value("live").toBool() && !block.value("past").toBool();
    };
    // The block entered first may be past or running, so this steps right up to four times. The 40
    // ms pause gives the focus time to move before it is read again.
    for (int i = 0; i < 4 && !toCome(); ++i) {
        QTest::keyClick(window, Qt::Key_Right);
        waitFor([] { return false; }, 40);
    }
    ASSERT_TRUE(toCome()) << focused(*window).toStdString();
    // Kept by name so that the wait after Escape proves the focus is back on this very programme
    // and not just on some block.
    const QString comingBlock = focused(*window);
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "liveProgramClose"; }, 5000))
        << focused(*window).toStdString();
    QQuickItem* times = findItem(root, "liveProgramTimes");
    ASSERT_TRUE(times);
    // Only the part with the countdown is checked, since the times before it depend on when the
    // test runs.
    EXPECT_TRUE(times->property("text").toString().contains(QString("  \u00B7  starts in ")))
        << times->property("text").toString().toStdString();
    shoot(*window, "livetv-programme");
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == comingBlock; }, 5000))
        << focused(*window).toStdString();

    // The playlists dialog: the source row, a country, then Remove.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Left, "liveBlock0_0", 4))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Up, "liveEarlier", 2))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "livePlaylists", 7))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "livePlaylistsDialog") != nullptr; }, 5000));
    // Two countries make three chips, number 0 standing for every country, so the one numbered 2
    // is the last. Waiting for it keeps the key presses below from running over an unfinished row.
    ASSERT_TRUE(waitFor([&] { return findItem(root, "liveCountry2") != nullptr; }, 10000));
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "liveSource0"; }, 5000))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "liveCountry", 2))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "liveCountry2", 3))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    // The core's state is checked before the screen, so a failure tells a pick that never reached
    // the core from a view that didn't follow it.
    ASSERT_TRUE(waitFor(
        [&] {
            auto state = callCore(vt::names::cmd::livetv_state, {}).toObject();
            return state.value("shownCountries").toArray().size() == 1;
        },
        10000));
    // Picking US leaves two channels and picking GB leaves one. Both are accepted, so the test
    // doesn't depend on the order of the chips.
    ASSERT_TRUE(waitFor(
        [&] {
            return summary->property("text").toString().startsWith("2 channels") ||
                   summary->property("text").toString().startsWith("1 channel");
        },
        20000))
        << summary->property("text").toString().toStdString();
    shoot(*window, "livetv-playlists");

    // Back on the source row, a single Enter removes the source, and the welcome view must then
    // return while the dialog is still open.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Up, "liveSource0", 4))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "liveWelcome") != nullptr; }, 20000))
        << "the source stayed";
    // Back closes the dialog over the welcome view.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "livePlaylistsDialog") == nullptr; }, 5000));
    shoot(*window, "livetv-welcome-again");
    // With the dialog gone the keys must reach the link box again, which shows that the focus went
    // back to the welcome view.
    EXPECT_TRUE(pressUntil(*window, Qt::Key_Down, "liveUrl", 6)) << focused(*window).toStdString();
    vt::testing::keepGlDriversLoaded();
}

} // namespace
} // namespace vt
