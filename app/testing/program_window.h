// For the tests that load the interface on a real core: the module's 1280×720 window around one
// root item (AppRoot, MainScreen), remote input following it, made active.
#pragma once

#include "testing/qt_app.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include <QByteArray>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace vt::testing {

// The window, or null when the module didn't load it or it never became active. The test's
// VT_DATA_DIR names the module's folder.
inline QQuickWindow* openProgramWindow(QQmlApplicationEngine& engine, const char* root) {
    prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
    engine.loadData(QByteArray("import QtQuick\nimport Vantrel\nWindow { width: 1280; height: 720; "
                               "visible: true; color: VT.bg\n UiScale { anchors.fill: parent; ") +
                    root + " { anchors.fill: parent } } }\n");
    if (engine.rootObjects().size() != 1) return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects()[0]);
    if (!window) return nullptr;
    watchWindow(window);
    window->requestActivate();
    return waitFor([&] { return window->isActive(); }, 5000) ? window : nullptr;
}

} // namespace vt::testing
