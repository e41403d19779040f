// The floor of the idle measures: a window with one static text, drawn once and then still.
// The idle test and the idle benchmark both measure the program against it.
#pragma once

#include <QQmlApplicationEngine>
#include <QString>

namespace vt::testing {

inline void loadStaticPage(QQmlApplicationEngine& engine, int width, int height) {
    engine.loadData(QStringLiteral("import QtQuick\nWindow { width: %1; height: %2; visible: true; "
                                   "color: \"#07080F\"; Text { anchors.centerIn: parent; "
                                   "color: \"white\"; font.pixelSize: 28; "
                                   "text: \"Nothing moves here\" } }")
                        .arg(width)
                        .arg(height)
                        .toUtf8());
}

} // namespace vt::testing
