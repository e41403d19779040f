// The screensaver of the application root under an X server, with the real core in
// build/stage and a local add-on whose catalogue titles carry backdrops (every other web
// address on a closed loopback port): after the configured minute the slideshow shows the
// add-on's backdrops; the first key hides it and does nothing else; a player route and the
// trailer page keep it away.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/ambient/ambient_controller.h"
#include "features/ambient/ambient_slideshow_model.h"
#include "features/details/details_route.h"
#include "shell/input_wiring.h"
#include "shell/nav.h"
#include "shell/shell.h"
#include "testing/core_call.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "http/endpoints.h"
#include "support/fake_web.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <string>

namespace vt {
namespace {

template <typename Cond> bool waitFor(Cond cond, int ms) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside an event loop, what QML destroys waits for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void keepWebLocal() {
    for (const auto& entry : endpoints::table())
        ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1", 1);
}

std::string png(QColor color) {
    QImage image(320, 180, QImage::Format_RGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data().toStdString();
}

// An add-on with one catalogue of three films, each with a backdrop on this server.
class BackdropAddon {
  public:
    BackdropAddon() {
        server_.routes().Get("/manifest.json", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"id":"org.vantrel.ambient","version":"1.0.0","name":"Backdrops",)"
                          R"("types":["movie"],"idPrefixes":["tt"],"resources":["catalog"],)"
                          R"("catalogs":[{"type":"movie","id":"top","name":"Top"}]})",
                          std::string(test::kUncompressedJson));
        });
        server_.routes().Get(
            "/catalog/movie/top.json", [this](const httplib::Request&, httplib::Response& r) {
                std::string metas;
                for (int i = 0; i < 3; ++i) {
                    if (i) metas += ",";
                    metas += R"({"id":"tt000000)" + std::to_string(i) +
                             R"(","type":"movie","name":"Film )" + std::to_string(i) +
                             R"(","background":")" + base() + "/backdrop" + std::to_string(i) +
                             R"(.png","genres":["Drama","Mystery"]})";
                }
                r.set_content(R"({"metas":[)" + metas + "]}", std::string(test::kUncompressedJson));
            });
        server_.routes().Get(R"(/backdrop\d\.png)",
                             [](const httplib::Request&, httplib::Response& r) {
                                 r.set_content(png(QColor("#2A5C7D")), "image/png");
                             });
        server_.start();
    }
    std::string base() const { return server_.base(); }

  private:
    test::FakeServer server_;
};

// Every command here is one the core must carry out.
QJsonValue callCore(const QString& name, const QJsonObject& args) {
    return vt::testing::callCore(name, args, vt::testing::MustSucceed::yes);
}

template <typename T> T* findChild(QObject* root) {
    auto list = root->findChildren<T*>();
    return list.isEmpty() ? nullptr : list.first();
}

void key(QWindow* window, QEvent::Type type, int k) {
    QKeyEvent event(type, k, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

TEST(AmbientCoreTest, TheSlideshowAfterTheMinuteAndTheKeyThatWakesIt) {
    keepWebLocal();
    BackdropAddon addon;
    QTemporaryDir dir;
    auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                                  dir.filePath("cache"));
    callCore(vt::names::cmd::addons_install,
             {{"url", QString::fromStdString(addon.base()) + "/manifest.json"}});
    callCore(vt::names::cmd::ambient_set, {{"enabled", true}, {"timeoutMinutes", 1}});
    input::InputWiring::instance()->startInput();

    QQmlEngine engine;
    engine.addImportPath(vt::testing::treePath(VT_DATA_DIR));
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantrel\n"
                      "Window { width: 1280; height: 720; visible: true; color: 'black'\n"
                      "  AppRoot { anchors.fill: parent } }\n",
                      QUrl());
    std::unique_ptr<QObject> made(component.create());
    ASSERT_TRUE(made) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    input::InputWiring::instance()->watch(window);
    auto& ambient = ambient::AmbientController::of(programEnv());
    QElapsedTimer idle;
    idle.start();
    ambient.interacted();

    ASSERT_TRUE(waitFor([&] { return ambient.showing(); }, 100'000));
    EXPECT_GE(idle.elapsed(), 59'000);
    ambient::AmbientSlideshowModel* show = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            show = findChild<ambient::AmbientSlideshowModel>(window);
            return show && show->ready();
        },
        20'000));
    EXPECT_TRUE(show->backdropUrl().startsWith(QString::fromStdString(addon.base()) + "/backdrop"))
        << show->backdropUrl().toStdString();
    EXPECT_TRUE(show->title().startsWith("Film "));

    // Back while it shows: it only hides, and the route stays.
    Nav* nav = Nav::instance();
    nav->push(nav->route(RouteKind::details, {{"type", "movie"}, {"id", "tt0000001"}}));
    const int depth = int(nav->stack().size());
    waitFor([] { return false; }, 1500); // the title page is made
    ambient.dismiss();
    ASSERT_TRUE(ambient.show());
    key(window, QEvent::KeyPress, Qt::Key_Escape);
    EXPECT_FALSE(ambient.showing());
    key(window, QEvent::KeyRelease, Qt::Key_Escape);
    waitFor([] { return false; }, 300);
    EXPECT_EQ(int(nav->stack().size()), depth);
    EXPECT_FALSE(ambient.swallows(Qt::Key_Escape));
    nav->pop();

    // A player route keeps it away: the root's rule, and the idle check hides a shown one.
    nav->push(nav->player(QJsonObject{{"url", "http://127.0.0.1:1/film.mkv"}},
                          QJsonObject{{"id", "tt0000001"}, {"type", "movie"}, {"name", "Film"}},
                          "tt0000001"));
    ASSERT_EQ(nav->top()->kind(), RouteKind::player);
    EXPECT_FALSE(ambient.allowed());
    ambient.show();
    EXPECT_TRUE(waitFor([&] { return !ambient.showing(); }, 2500));
    nav->pop();
    EXPECT_TRUE(waitFor([&] { return ambient.allowed(); }, 2000));

    // So does the trailer page, which lies over the routes, not on them.
    QQmlComponent trailer(&engine);
    trailer.setData("import QtQuick\nimport Vantrel\n"
                    "TrailerScreen { trailerId: 'dQw4w9WgXcQ'; name: 'Film'\n"
                    "  viewComponent: Component { Item { property url url; "
                    "signal finished(bool ok) } } }\n",
                    QUrl());
    QObject* page = trailer.beginCreate(engine.rootContext());
    ASSERT_TRUE(page) << trailer.errorString().toStdString();
    qobject_cast<QQuickItem*>(page)->setParentItem(Shell::instance()->rootNode());
    QJSEngine::setObjectOwnership(page, QJSEngine::JavaScriptOwnership); // it destroys itself
    trailer.completeCreate();
    EXPECT_TRUE(ambient.blocked());
    ambient.show();
    EXPECT_TRUE(waitFor([&] { return !ambient.showing(); }, 2500));
    QMetaObject::invokeMethod(page, "close");
    EXPECT_TRUE(waitFor([&] { return !ambient.blocked(); }, 2000));
}

} // namespace
} // namespace vt
