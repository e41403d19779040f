#pragma once
// TabScreens: the browse tabs' screens for the main route, tab → the QML file that shows it
// (an empty address for a tab without one yet).
//
// QML: Loader { source: TabScreens.url(tab) }

#include "frame/app_tab.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vt::home {

class TabScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(int tab);
};

} // namespace vt::home
