/*
 * Lets QML reach the objects that InputWiring owns as singletons. Each create() fetches its object
 * from InputWiring, building the wiring if this is its first use, and marks it as owned by C++
 * before returning it.
 */
#pragma once
// The QML names of remote input's shared objects.

#include "shell/input_wiring.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

namespace vt::input {

struct RemoteInputForeign {
    Q_GADGET
    QML_FOREIGN(vt::input::RemoteInput)
    QML_NAMED_ELEMENT(RemoteInput)
    QML_SINGLETON
  public:
    static RemoteInput* create(QQmlEngine*, QJSEngine*) {
        RemoteInput* input = &InputWiring::instance()->input();
        // Without this the QML engine would take the singleton as its own and delete it on
        // shutdown, though InputWiring still holds and deletes it too.
        QJSEngine::setObjectOwnership(input, QJSEngine::CppOwnership);
        return input;
    }
};

struct UpdatesForeign {
    Q_GADGET
    QML_FOREIGN(vt::updates::UpdateModel)
    QML_NAMED_ELEMENT(Updates)
    QML_SINGLETON
  public:
    static updates::UpdateModel* create(QQmlEngine*, QJSEngine*) {
        updates::UpdateModel* updates = &InputWiring::instance()->updates();
        QJSEngine::setObjectOwnership(updates, QJSEngine::CppOwnership);
        return updates;
    }
};

struct InputDialogsForeign {
    Q_GADGET
    QML_FOREIGN(vt::input::InputDialogs)
    QML_NAMED_ELEMENT(InputDialogs)
    QML_SINGLETON
  public:
    static InputDialogs* create(QQmlEngine*, QJSEngine*) {
        InputDialogs* dialogs = &InputWiring::instance()->dialogs();
        QJSEngine::setObjectOwnership(dialogs, QJSEngine::CppOwnership);
        return dialogs;
    }
};

// The QML name is ProfileMenuState, which differs from the class name ProfileMenuModel.
struct ProfileMenuForeign {
    Q_GADGET
    QML_FOREIGN(vt::profiles::ProfileMenuModel)
    QML_NAMED_ELEMENT(ProfileMenuState)
    QML_SINGLETON
  public:
    static profiles::ProfileMenuModel* create(QQmlEngine*, QJSEngine*) {
        profiles::ProfileMenuModel* menu = &InputWiring::instance()->profileMenu();
        QJSEngine::setObjectOwnership(menu, QJSEngine::CppOwnership);
        return menu;
    }
};

} // namespace vt::input
