// The main of a test on real libmpv and the real core: Qt Quick on OpenGL, no sound device,
// the core kept on this machine, the core in build/stage (VT_STAGE_DIR) started once, and the
// run once the test media is made. The test links the core's table of outside services
// (core/src/http/endpoints.cpp).
#pragma once

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "http/endpoints.h"
#include "testing/gl_driver.h"
#include "testing/tree_path_qt.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace vt::player::test {

// Called before the application is made: the player's picture item draws with OpenGL.
inline void drawWithOpenGl() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}

// Called once the application is made: numbers read in C, no sound device, and the real core
// kept on this machine (every outside service on a closed loopback port, and a torrent engine
// without DHT, local discovery or outside trackers).
inline void playOnThisMachine() {
    std::setlocale(LC_NUMERIC, "C");
    qputenv("VANTREL_TEST_AO", "null");
    for (const auto& entry : vt::endpoints::table())
        qputenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:9");
    qputenv("VANTREL_TORRENT_QUIET", "1");
}

// The real core, started once for the process on a scratch folder of its own, through the
// interface's core link.
inline vt::bridge::CoreLink& stagedCore() {
    static std::unique_ptr<vt::bridge::CoreLink> link = [] {
        // Made before the link, so it goes after it, at the program's end.
        static QTemporaryDir folder;
        auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
        if (!loaded) ADD_FAILURE() << loaded.error().toStdString();
        auto started =
            CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                          folder.filePath("data"), folder.filePath("cache"));
        if (!started) ADD_FAILURE() << started.error().toStdString();
        return vt::bridge::coreAdapter();
    }();
    return *link;
}

// Runs the tests when the media was made, the GL drivers kept loaded to the end.
inline int runWithMedia(bool made) {
    if (!made) {
        std::fprintf(stderr, "ffmpeg couldn't make the test media\n");
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    vt::testing::keepGlDriversLoaded();
    return result;
}

} // namespace vt::player::test
