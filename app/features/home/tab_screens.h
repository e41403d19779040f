#pragma once
// TabScreens: the browse tabs' screens for the main route, tab → the QML file that shows it
// (an empty address for a tab without one yet), and the one test of whether a tab is on
// screen that the browse view models follow.
//
// QML: Loader { source: TabScreens.url(tab) }

#include "nav.h"

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vt::browse {

class TabScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    using QObject::QObject;
    Q_INVOKABLE static QUrl url(int tab);
};

// Tells onScreen, now and after every change of the navigation, whether the tab is current
// with the main route on top; stops when owner goes.
void followTab(QObject* owner, AppTab::Tab tab, std::function<void(bool)> onScreen);

} // namespace vt::browse
