#pragma once
// Shared by the interface's tests that walk a window by keys: where the focus is, by name, and a
// key pressed until it gets somewhere. The keys go to the window, so the program's own input
// wiring (watching it) moves the focus.

#include "testing/qt_app.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace vt::testing {

// The focused item's name, or the name of the nearest named item around it (a text box's input
// sits inside its field); empty when nothing named has the focus.
inline QString focused(QQuickWindow& window) {
    for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

// Presses key, letting each press settle for settleMs, until the focused name starts with prefix;
// false when it still doesn't after max presses.
inline bool pressUntil(QQuickWindow& window, Qt::Key key, const QString& prefix, int max,
                       int settleMs = 60) {
    for (int i = 0; i <= max; ++i) {
        if (focused(window).startsWith(prefix)) return true;
        if (i == max) break;
        QTest::keyClick(&window, key);
        waitFor([] { return false; }, settleMs);
    }
    return false;
}

} // namespace vt::testing
