// Casting end to end: the staged interface and the real core (build/stage) in this process, and
// the fake Cast receiver (Python's ssl, core/tests/cast/fake_receiver.py) on 127.0.0.1. The cast
// screen opens for a CastRoute, the core connects, launches and loads once with the Part's
// payload, the screen follows the receiver's states, and "Stop casting", reached with the
// remote's keys, ends the cast with the two STOP messages (request ids last + 1, last + 2).

// The receiver rig first: the core's bridge declares a function named emit, Qt's keyword macro.
#include "../../../../core/tests/cast/receiver_rig.h"
#include "testing/tree_path_qt.h"

#include "features/cast/cast_route.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/staged_core.h"

#include <QDir>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace vt {
namespace {

QQuickWindow* castWindow = nullptr;

QString textOf(const char* name) {
    return itemText(castWindow->contentItem(), name);
}

TEST(CastCore, CastsToTheReceiverAndStopsWithTheRemote) {
    qtApp();
    QTemporaryDir scratch;
    vt::testing::startStagedCore(QDir(scratch.path()));

    test::Receiver tv;
    const std::string address = tv.listen();
    const std::string playing =
        R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":4,"playerState":"PLAYING","currentTime":13.5,"media":{"duration":5400}}]})";
    tv.set_auto(
        {{"launch", test::with_media_app()},
         {"load",
          Json::array(
              {R"({"type":"MEDIA_STATUS","requestId":0,"status":[{"mediaSessionId":4,"playerState":"BUFFERING","currentTime":12.5}]})",
               playing})},
         {"poll", playing},
         {"pong", true}});

    QQmlApplicationEngine engine;
    castWindow = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(castWindow) << "the program's window opens and takes the focus";

    auto* player = new PlayerRoute;
    player->meta =
        MetaPreview(QJsonObject{{"id", "tt0113277"}, {"type", "movie"}, {"name", "Heat"}});
    player->videoId = "tt0113277";
    player->url = "http://10.0.0.2:8080/heat.mp4";
    const QJsonObject device{{"id", "tv-1"},
                             {"name", "Test TV"},
                             {"model", "Chromecast"},
                             {"address", QString::fromStdString(address)}};
    Nav::instance()->push(new CastRoute(player, device, 12'500));

    ASSERT_TRUE(waitFor([] { return textOf("castStatus") == "Playing on Test TV"; }, 20000))
        << "the screen follows the receiver: " << textOf("castStatus").toStdString();
    EXPECT_EQ(textOf("castTime"), "0:14 of 1:30:00");
    // The core wrote CONNECT and LAUNCH, then CONNECT and LOAD to the media application once.
    std::vector<std::string> types, texts;
    for (const Json& f : tv.frames()) {
        const Json p = Json::parse(f.value("payload", ""), nullptr, false);
        types.push_back(p.is_object() ? p.value("type", "") : "");
        texts.push_back(f.value("payload", ""));
    }
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 4),
              (std::vector<std::string>{"CONNECT", "LAUNCH", "CONNECT", "LOAD"}));
    EXPECT_EQ(std::count(types.begin(), types.end(), "LOAD"), 1);
    // The image is the title's background picture (the image service is local here).
    const std::string backdrop = player->meta.backdropUrl().toStdString();
    ASSERT_FALSE(backdrop.empty());
    EXPECT_EQ(
        texts[3],
        R"({"type":"LOAD","requestId":2,"autoplay":true,"currentTime":12.5,"media":{"contentId":"http://10.0.0.2:8080/heat.mp4","contentType":"video/mp4","streamType":"BUFFERED","metadata":{"metadataType":0,"title":"Heat","images":[{"url":")" +
            backdrop + R"("}]}}})");
    waitFor([] { return false; }, 400);
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    castWindow->grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/cast-core-playing.png"));

    // "Stop casting" with the arrows and Select.
    ASSERT_TRUE(waitFor(
        [] {
            return castWindow->activeFocusItem() &&
                   castWindow->activeFocusItem()->objectName() == "castPlay";
        },
        5000));
    for (int i = 0; i < 12; ++i) {
        QQuickItem* was = castWindow->activeFocusItem();
        if (was && was->objectName() == "castStop") break;
        QTest::keyClick(castWindow, Qt::Key_Right);
        if (castWindow->activeFocusItem() == was) QTest::keyClick(castWindow, Qt::Key_Down);
    }
    ASSERT_EQ(castWindow->activeFocusItem()->objectName(), "castStop");
    QTest::keyClick(castWindow, Qt::Key_Return);
    ASSERT_TRUE(waitFor([] { return Nav::instance()->top()->kind() == RouteKind::main; }, 5000))
        << "stopping leaves the screen";

    // The receiver saw the media STOP and then the receiver STOP, last + 1 and last + 2.
    Json frames;
    ASSERT_TRUE(waitFor(
        [&] {
            frames = tv.frames();
            return frames.size() >= 2 &&
                   Json::parse(frames.back().value("payload", "")).value("type", "") == "STOP" &&
                   Json::parse(frames[frames.size() - 2].value("payload", "")).value("type", "") ==
                       "STOP";
        },
        10000));
    const Json media_stop = Json::parse(frames[frames.size() - 2].value("payload", ""));
    const Json receiver_stop = Json::parse(frames.back().value("payload", ""));
    EXPECT_EQ(frames[frames.size() - 2].value("dst", ""), "web-7");
    EXPECT_EQ(media_stop["mediaSessionId"], 4);
    EXPECT_EQ(frames.back().value("dst", ""), "receiver-0");
    std::int64_t last = 0;
    for (std::size_t i = 0; i + 2 < frames.size(); ++i) {
        const Json p = Json::parse(frames[i].value("payload", ""), nullptr, false);
        if (p.is_object() && p.contains("requestId"))
            last = std::max(last, p["requestId"].get<std::int64_t>());
    }
    EXPECT_EQ(media_stop["requestId"], last + 1);
    EXPECT_EQ(receiver_stop["requestId"], last + 2);
}

} // namespace
} // namespace vt

int main(int argc, char** argv) {
    qtApp();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
