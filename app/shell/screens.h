#pragma once
// Screens: the screen table (frame/screen_table.h) for QML, route kind → the QML file that
// shows it. The application root loads what the table names for each page, and a kind
// without a row shows nothing.
//
// QML: Loader { source: Screens.url(route.kind) }

#include "frame/route_kind.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Screens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    // The screen of a route kind (a RouteKind value), or an empty address when no screen shows
    // it yet.
    Q_INVOKABLE static QUrl url(int kind);
};
